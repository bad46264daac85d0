// The colour scheme as a real wxStyledTextCtrl sees it: styles, margins and caret read back
// from the editor of the real window, words as the assembler lexer styles them, and the
// scheme file round trip in a temporary working directory. Starts a private display when there is none.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/stc/stc.h>
#include <wx/utils.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/code_editor.h"
#include "editor/colour_scheme.h"
#include "editor/colour_slots.h"
#include "platform/memory/memory_platform.h"
#include "platform/posix/posix_system.h"
#include "platform/scintilla_messages.h"
#include "platform/wx/plain_text_box.h"
#include "platform/wx/wx_ui.h"
#include "tests/support/test_display.h"
#include "tests/wx/wx_test_toolkit.h"

namespace kovrel::editor {
namespace {

using platform::FontChoice;

using namespace platform::scintilla;

// Name of the code editor control that ask() addresses through sendEditor; every style, margin and
// caret check reads back from it.
const char* const kEditor = "代码编辑框";
// Name of the font chooser whose FontChoice the scheme applies as the size of every lexer style,
// e.g. 13 points in SchemeReadsBackFromTheEditor.
const char* const kChooser = "通用对话框1";
// The twelve colour pickers in slot order: slot n is kPickers[n - 1], so slot 6, the background,
// is kPickers[5].
const std::vector<std::string> kPickers = {"寄存器",   "基础指令", "跳转指令", "标点符号", "数字常量", "背景颜色",
                                           "代码错误", "行号背景", "行号编号", "文本前景", "文本背景", "光标颜色"};
// A distinct test colour per slot, packed as 0xBBGGRR like the Scintilla getters return: slot 1
// gives 0x030201 + 0x204000 = 0x224201 and slot 6 gives 0x324C06. For slots 1 to 12 no byte
// carries into the next (the top byte reaches only 0x44 at slot 12), so no two slots share a
// colour.
uint32_t C(int slot) { return 0x030201u * static_cast<uint32_t>(slot) + 0x204000u; }

// One real window per test, wired into a Platform whose files are real POSIX files, with the
// initial editor settings applied but the scheme not yet set up.
class Window : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static so the name buffer stays valid for the whole suite, not only during this call.
        static char name[] = "scintilla_scheme_test";
        // The toolkit starts once per suite; each SetUp asserts that it did before building a
        // window.
        started_ = testing::startToolkit(name);
    }
    static void TearDownTestSuite() {
        if (started_) testing::endToolkit();
        started_ = false;
    }

    void SetUp() override {
        ASSERT_TRUE(testing::ensureDisplay()) << "no display";
        ASSERT_TRUE(started_) << "the window system did not start";
        ui_ = std::make_unique<platform::WxUi>();
        // files_ stands in for memory_.files, so the scheme file is written to disk in whatever
        // working directory the test has switched to.
        platform_ = std::make_unique<platform::Platform>(
            platform::Platform{*ui_, memory_.dialogs, memory_.clipboard, files_, memory_.processes, memory_.libraries,
                               memory_.system, memory_.http, memory_.feedDocument});
        // Only the initial settings: each test calls setUpCodeEditor itself after choosing colours
        // and font, so the scheme is built from the pickers as the test left them.
        applyInitialEditorSettings(*platform_);
    }
    void TearDown() override {
        // The Platform holds a reference to *ui_, so it is destroyed first.
        platform_.reset();
        if (ui_) ui_->frame()->Destroy();
        ui_.reset();
        // Destroying a top-level wx frame is deferred; processing pending events lets it finish
        // before the next test builds its own window.
        if (wxTheApp) wxTheApp->ProcessPendingEvents();
    }

    // Sends a raw Scintilla message to the code editor and returns its result; fore and back read
    // style colours through it.
    intptr_t ask(unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0) {
        return ui_->sendEditor(kEditor, message, wParam, lParam);
    }
    uint32_t fore(int style) { return static_cast<uint32_t>(ask(SCI_STYLEGETFORE, style)); }
    uint32_t back(int style) { return static_cast<uint32_t>(ask(SCI_STYLEGETBACK, style)); }
    // Gives every slot its C(slot) colour, so each expected value in the tables names the slot it
    // came from.
    void setColours() {
        for (int slot = 1; slot <= 12; ++slot) ui_->setColour(kPickers[slot - 1], C(slot));
    }

    static inline bool started_ = false;
    platform::MemoryPlatform memory_;
    platform::PosixFiles files_;
    std::unique_ptr<platform::WxUi> ui_;
    std::unique_ptr<platform::Platform> platform_;
};

// Checked before any scheme is loaded or set up: the pickers start with the slot defaults.
TEST_F(Window, PickersAreCreatedWithTheSlotDefaults) {
    for (int slot = 1; slot <= 12; ++slot)
        EXPECT_EQ(ui_->colour(kPickers[slot - 1]), slotDefaultColour(slot)) << kPickers[slot - 1];
}

// Read straight after applyInitialEditorSettings: margin 1 has width 0 here and width 8 once
// setUpCodeEditor has run.
TEST_F(Window, InitialSettingsReadBack) {
    struct Case {
        const char* name;
        unsigned getter;
        uintptr_t wParam;
        intptr_t value;
    };
    const std::vector<Case> cases = {
        // clang-format off
        // name                     getter                    wParam  value
        {"symbol margin width",     SCI_GETMARGINWIDTHN,      1,      0       },
        {"read-only",               SCI_GETREADONLY,          0,      0       },
        {"horizontal scroll bar",   SCI_GETHSCROLLBAR,        0,      0       },
        {"vertical scroll bar",     SCI_GETVSCROLLBAR,        0,      0       },
        {"visible whitespace",      SCI_GETVIEWWS,            0,      0       },
        {"mouse cursor",            SCI_GETCURSOR,            0,      -1      },
        {"line-end mode",           SCI_GETEOLMODE,           0,      0       },
        {"visible line ends",       SCI_GETVIEWEOL,           0,      0       },
        {"caret colour",            SCI_GETCARETFORE,         0,      0xFFFFFF},
        {"current-line highlight",  SCI_GETCARETLINEVISIBLE,  0,      0       },
        {"current-line colour",     SCI_GETCARETLINEBACK,     0,      0x474438},
        {"indentation guides",      SCI_GETINDENTATIONGUIDES, 0,      0       },
        {"wrapping",                SCI_GETWRAPMODE,          0,      0       },
        {"caret period",            SCI_GETCARETPERIOD,       0,      500     },
        {"caret width",             SCI_GETCARETWIDTH,        0,      1       },
        {"code page",               SCI_GETCODEPAGE,          0,      0       },
        // clang-format on
    };
    for (const Case& c : cases) EXPECT_EQ(ask(c.getter, c.wParam), c.value) << c.name;
}

TEST_F(Window, SchemeReadsBackFromTheEditor) {
    setColours();
    ui_->setFont(kChooser, FontChoice{"Monospace", 13});
    setUpCodeEditor(*platform_);

    EXPECT_EQ(ask(SCI_GETLEXER), 34);
    struct Case {
        int style;
        uint32_t fore;
        uint32_t back;
    };
    // Style 0 draws its text in slot 6, the background colour, so characters that start no token
    // stay invisible; style 8 has a fixed 0xFFFF00 foreground that no slot controls; style 33
    // takes slot 9 on slot 8, the line-number colours.
    const std::vector<Case> cases = {
        // clang-format off
        // style  foreground  background
        {  8,     0xFFFF00,   C(6) },
        {  7,     C(1),       C(6) },
        {  0,     C(6),       C(6) },
        {  2,     C(5),       C(6) },
        {  4,     C(4),       C(6) },
        {  5,     C(7),       C(6) },
        {  6,     C(2),       C(6) },
        { 10,     C(3),       C(6) },
        { 33,     C(9),       C(8) },
        // clang-format on
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fore(c.style), c.fore) << "style " << c.style;
        EXPECT_EQ(back(c.style), c.back) << "style " << c.style;
        // The chooser's 13 points reach every listed style, not only the default one.
        EXPECT_EQ(ask(SCI_STYLEGETSIZE, c.style), 13) << "style " << c.style;
    }
    // Style 32 has only its background checked, and it follows slot 6 like the rest.
    EXPECT_EQ(back(32), C(6));
    // Margin 0 shows line numbers (type 1) at a fixed 32 wide; margin 1 becomes a symbol margin 8
    // wide.
    EXPECT_EQ(ask(SCI_GETMARGINTYPEN, 0), 1);
    EXPECT_EQ(ask(SCI_GETMARGINWIDTHN, 0), 32);
    EXPECT_EQ(ask(SCI_GETMARGINTYPEN, 1), 0);
    EXPECT_EQ(ask(SCI_GETMARGINWIDTHN, 1), 8);
    // Slot 12 colours the caret, replacing the 0xFFFFFF the initial settings gave it.
    EXPECT_EQ(static_cast<uint32_t>(ask(SCI_GETCARETFORE)), C(12));
}

TEST_F(Window, WordsTakeTheirSlotColours) {
    setColours();
    ui_->setFont(kChooser, FontChoice{"Monospace", 10});
    // Styles the scheme never sets, as the editor starts with them.
    const int untouched[] = {1, 3, 12, 13};
    // Captured before setUpCodeEditor, so the loop below proves the scheme leaves these four
    // styles exactly as the editor set them.
    std::vector<std::pair<uint32_t, uint32_t>> initial;
    for (int style : untouched) initial.emplace_back(fore(style), back(style));
    setUpCodeEditor(*platform_);
    for (size_t i = 0; i < std::size(untouched); ++i) {
        EXPECT_EQ(fore(untouched[i]), initial[i].first) << "style " << untouched[i];
        EXPECT_EQ(back(untouched[i]), initial[i].second) << "style " << untouched[i];
    }

    struct Case {
        const char* word;  // found on its own line of the listing below
        int style;
        uint32_t colour;
    };
    // Each word goes on its own line, so the style at that line's first byte is the style of the
    // whole word.
    const std::
        vector<Case>
            cases =
                {
                    // clang-format off
        // word         style  colour
        {"mov",         6,     C(2)     },
        {"MOV",         6,     C(2)     },  // the lexer lowers words before the look-up
        {"Eax",         7,     C(1)     },
        {"EAX",         7,     C(1)     },
        {"ds",          7,     C(1)     },  // in sets 1 and 2: set 1 wins
        {"ss",          8,     0xFFFF00 },
        {"fs",          8,     0xFFFF00 },
        {"dword",       8,     0xFFFF00 },
        {"es",          5,     C(7)     },  // in no set
        {"gs",          5,     C(7)     },
        {"call",        10,    C(3)     },
        {"jnz",         10,    C(3)     },
        {"loop",        6,     C(2)     },
        {"int",         6,     C(2)     },
        {"scas",        6,     C(2)     },  // the word after the double space
        {"sbb",         6,     C(2)     },
        {"shl",         6,     C(2)     },  // the last word of set 0
        {"1234",        2,     C(5)     },
        {"+",           4,     C(4)     },
        {"{",           0,     C(6)     },  // starts no token: drawn in the background colour
        {"#",           0,     C(6)     },
        {"\xB0\xA1",    0,     C(6)     },  // a GBK character
                    // clang-format on
                };
    // Offsets of the line starts: "mov\r\n" starts at 0, "MOV" at 5 and "Eax" at 10.
    std::string text;
    std::vector<size_t> at;
    for (const Case& c : cases) {
        at.push_back(text.size());
        text += c.word;
        text += "\r\n";
    }
    // Comments, strings and characters keep the editor's own styles.
    struct Kept {
        const char* line;
        int style;
    };
    const std::vector<Kept> kept = {
        // clang-format off
        // line                 style
        {"; a comment",         1 },
        {"\"a string\"",        3 },
        {"'c'",                 12},
        {"\"unterminated",      13},
        // clang-format on
    };
    std::vector<size_t> keptAt;
    for (const Kept& k : kept) {
        keptAt.push_back(text.size());
        text += k.line;
        text += "\r\n";
    }
    setEditorText(*platform_, text);
    // Lexes the whole document (end -1) at once, so SCI_GETSTYLEAT reads final styles without
    // waiting for a paint.
    ask(SCI_COLOURISE, 0, -1);
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(ask(SCI_GETSTYLEAT, keptAt[i]), kept[i].style) << kept[i].line;
        // The byte two further in checks the inside of the token too, not just its opening quote
        // or semicolon.
        EXPECT_EQ(ask(SCI_GETSTYLEAT, keptAt[i] + 2), kept[i].style) << kept[i].line;
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const int style = static_cast<int>(ask(SCI_GETSTYLEAT, at[i]));
        EXPECT_EQ(style, c.style) << c.word;
        EXPECT_EQ(fore(style), c.colour) << c.word;
        // Every word sits on the slot 6 background, whatever its foreground.
        EXPECT_EQ(back(style), C(6)) << c.word;
    }
}

// Firing ColourChosen on a picker restyles the editor at once, without another setUpCodeEditor.
TEST_F(Window, APickerRestylesAtOnce) {
    setColours();
    setUpCodeEditor(*platform_);
    struct Case {
        int slot;
        int style;
    };
    const std::vector<Case> cases = {
        // clang-format off
        // slot  style whose foreground follows it
        {  1,    7  },
        {  2,    6  },
        {  3,    10 },
        {  4,    4  },
        {  5,    2  },
        {  7,    5  },
        {  9,    33 },
        // clang-format on
    };
    for (const Case& c : cases) {
        ui_->setColour(kPickers[c.slot - 1], 0x123456);
        // ASSERT, so the test stops at the first slot whose event fire does not accept rather than
        // checking a stale colour.
        ASSERT_TRUE(ui_->fire(kPickers[c.slot - 1], platform::UiEvent::ColourChosen)) << "slot " << c.slot;
        EXPECT_EQ(fore(c.style), 0x123456u) << "slot " << c.slot;
        // Put back so the next row, and the background checks after the loop, start from the full
        // C scheme.
        ui_->setColour(kPickers[c.slot - 1], C(c.slot));
    }
    // One pick of slot 6 recolours the background of every lexer style and style 32, and the
    // foreground of style 0 with it.
    ui_->setColour(kPickers[5], 0x654321);
    ui_->fire(kPickers[5], platform::UiEvent::ColourChosen);
    for (int style : {0, 2, 4, 5, 6, 7, 8, 10, 32}) EXPECT_EQ(back(style), 0x654321u) << "style " << style;
    EXPECT_EQ(fore(0), 0x654321u);
    // Slots 8 and 12 each drive one thing: the background of style 33 and the caret.
    ui_->setColour(kPickers[7], 0x111111);
    ui_->fire(kPickers[7], platform::UiEvent::ColourChosen);
    EXPECT_EQ(back(33), 0x111111u);
    ui_->setColour(kPickers[11], 0x222222);
    ui_->fire(kPickers[11], platform::UiEvent::ColourChosen);
    EXPECT_EQ(static_cast<uint32_t>(ask(SCI_GETCARETFORE)), 0x222222u);
}

TEST_F(Window, NoScrollBarsWhateverTheText) {
    setUpCodeEditor(*platform_);
    std::string text;
    // 500 lines of 311 characters each, far wider and taller than the window, before the ret line
    // is appended.
    for (int i = 0; i < 500; ++i) text += std::string(300, 'a') + " mov eax,1\r\n";
    setEditorText(*platform_, text);
    appendEditorText(*platform_, "ret\r\n");
    EXPECT_EQ(ask(SCI_GETHSCROLLBAR), 0);
    EXPECT_EQ(ask(SCI_GETVSCROLLBAR), 0);
    // With three-digit line numbers (over 500 lines) the margin still keeps its fixed 32.
    EXPECT_EQ(ask(SCI_GETMARGINWIDTHN, 0), 32) << "the line-number margin keeps its width";
}

// The code editor; the window's edit boxes are Scintilla controls too.
wxStyledTextCtrl* findEditor(wxWindow* window) {
    // A Scintilla control that is not a PlainTextBox is the code editor; the search goes depth
    // first and returns the first match.
    auto* editor = dynamic_cast<wxStyledTextCtrl*>(window);
    if (editor && !dynamic_cast<kovrel::platform::PlainTextBox*>(window)) return editor;
    for (wxWindow* child : window->GetChildren())
        if (wxStyledTextCtrl* editor = findEditor(child)) return editor;
    return nullptr;
}

// Selected text is drawn in slots 10 and 11, as the screen shows it.
TEST_F(Window, SelectionIsDrawnInItsSlotColours) {
    // Colours far apart, so that no blend at a glyph's edge matches one of them exactly.
    setColours();
    ui_->setColour(kPickers[9], 0x00FF00);   // selection foreground
    ui_->setColour(kPickers[10], 0xFF0000);  // selection background
    ui_->setColour(kPickers[7], 0x0000FF);   // line-number margin
    ui_->setFont(kChooser, FontChoice{"Monospace", 14});
    setUpCodeEditor(*platform_);
    setEditorText(*platform_, "mov eax,ebx\r\npush ebp\r\nWWWW MMMM\r\n");
    // Selects everything, so every glyph is drawn in the selection colours.
    ask(SCI_SELECTALL);
    ui_->show();
    wxStyledTextCtrl* editor = findEditor(ui_->frame());
    ASSERT_NE(editor, nullptr);
    editor->Refresh();
    editor->Update();
    // Twenty yields 10 ms apart give the window system time to map and paint the window before the
    // screen is read.
    for (int i = 0; i < 20; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    // The client area in screen coordinates, since the pixels are copied from the screen, not from
    // the control.
    const wxRect area(editor->GetScreenPosition(), editor->GetClientSize());
    wxBitmap shot(area.width, area.height, 24);
    {
        // The inner scope ends both DCs before the bitmap is converted: a bitmap still selected
        // into a wxMemoryDC cannot be used elsewhere.
        wxScreenDC screen;
        wxMemoryDC memoryDc(shot);
        memoryDc.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
    }
    const wxImage image = shot.ConvertToImage();
    // Counts pixels that exactly match a colour read as 0xBBGGRR, so 0xFF0000 counts pure blue
    // pixels and 0x0000FF pure red ones.
    auto count = [&](uint32_t colour) {
        int n = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (image.GetRed(x, y) == (colour & 0xFF) && image.GetGreen(x, y) == ((colour >> 8) & 0xFF) &&
                    image.GetBlue(x, y) == ((colour >> 16) & 0xFF))
                    ++n;
        return n;
    };
    const int selectionBack = count(0xFF0000), selectionFore = count(0x00FF00), margin = count(0x0000FF);
    // Filled areas give well over 1000 pixels; the selection foreground only colours glyph
    // strokes, so 20 is enough there.
    EXPECT_GT(selectionBack, 1000) << "selection background";
    EXPECT_GT(selectionFore, 20) << "selection foreground";
    EXPECT_GT(margin, 1000) << "line-number margin";
}

// Makes a fresh directory under /tmp the working directory for its lifetime, so data.dsn, used by
// relative name, lands there; the destructor restores the old working directory before removing
// the directory and its content.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        // mkdtemp replaces the six X's in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/kovrel-scheme-XXXXXX";
        path_ = mkdtemp(pattern);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~TemporaryDirectory() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(path_);
    }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

TEST_F(Window, SaveRestoreUndoRoundTripThroughTheFile) {
    TemporaryDirectory cwd;
    // The fresh directory has no data.dsn, so loading falls back to the default scheme with
    // Fixedsys at 12 points.
    loadSchemeAtStartup(*platform_);
    EXPECT_EQ(ui_->font(kChooser).name, "Fixedsys");
    EXPECT_EQ(ui_->font(kChooser).pointSize, 12);
    setUpCodeEditor(*platform_);

    // Save the default scheme: the built-in image.
    saveColourScheme(*platform_);
    // Saving the untouched defaults writes exactly the built-in scheme text.
    EXPECT_EQ(files_.read("data.dsn").value_or(""), std::string(defaultColourScheme()));

    // Change, save, change again, undo: back to what was saved.
    setColours();
    ui_->setFont(kChooser, FontChoice{"Monospace", 15});
    saveColourScheme(*platform_);
    // The customised scheme as saved: slots C(1) to C(12) and Monospace 15, which undo and restore
    // are checked against below.
    const std::string saved = files_.read("data.dsn").value_or("");
    ui_->setColour(kPickers[1], 0x000001);
    ui_->fire(kPickers[1], platform::UiEvent::ColourChosen);
    EXPECT_EQ(fore(6), 0x000001u);
    // Undo reloads the file saved above: the picker, the foreground of style 6 and the 15-point
    // size all come back.
    undoSchemeChanges(*platform_);
    EXPECT_EQ(ui_->colour(kPickers[1]), C(2));
    EXPECT_EQ(fore(6), C(2));
    EXPECT_EQ(ask(SCI_STYLEGETSIZE, 6), 15);

    // Restore the default: applied at once, the file untouched.
    restoreDefaultScheme(*platform_);
    // Restore resets the pickers and the editor, back to 12 points, but writes nothing: the file
    // still holds the customised scheme.
    for (int slot = 1; slot <= 12; ++slot) EXPECT_EQ(ui_->colour(kPickers[slot - 1]), slotDefaultColour(slot));
    EXPECT_EQ(fore(6), slotDefaultColour(2));
    EXPECT_EQ(back(32), slotDefaultColour(6));
    EXPECT_EQ(ask(SCI_STYLEGETSIZE, 6), 12);
    EXPECT_EQ(files_.read("data.dsn").value_or(""), saved);

    // Undo with the file gone: the default scheme.
    std::filesystem::remove("data.dsn");
    // The C colours are set only to show that undo drops them: with no file to read it falls back
    // to the defaults.
    setColours();
    undoSchemeChanges(*platform_);
    EXPECT_EQ(ui_->colour(kPickers[0]), slotDefaultColour(1));
    EXPECT_EQ(fore(7), slotDefaultColour(1));
}

}  // namespace
}  // namespace kovrel::editor
