/*
 * Tests for the colour scheme code: how textToInteger reads numbers, how a packed scheme image is
 * parsed into the twelve colour pickers and the font chooser, and how saving, undoing, restoring
 * the default and start-up move a scheme between the pickers, the file and the editor, all on the
 * in-memory platform. The scheme text is a line of comma-separated colours, CRLF, then a
 * "name,size" font line. Before every case the fixture puts known colours and a known font in
 * place. A failed load can then be checked as a load that changed nothing.
 */
#include "editor/colour_scheme.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "editor/code_editor.h"
#include "platform/memory/memory_platform.h"

namespace kovrel::editor {
namespace {

using platform::EditorMessage;
using platform::FontChoice;
using platform::MemoryPlatform;

// The control whose font the scheme loads and saves; every font check reads it.
const char* const kChooser = "通用对话框1";
// The file name that save, undo and start-up use in the in-memory file store.
const char* const kFile = "data.dsn";
// Field i of the scheme's colour line goes to kPickers[i], so this order must match the order of
// the colours in kDefaultText.
const std::array<std::string, 12> kPickers = {"寄存器",   "基础指令", "跳转指令", "标点符号", "数字常量", "背景颜色",
                                              "代码错误", "行号背景", "行号编号", "文本前景", "文本背景", "光标颜色"};
using Colours = std::array<uint32_t, 12>;
// The colours kDefaultText spells out, in picker order.
const Colours kDefaults = {65535, 65280,   33023,   8429696,  16711935, 2499614,
                           255,   2499614, 8421504, 16777215, 16744576, 16776960};
// Distinct values, so any picker that a load leaves alone still shows its own value.
const Colours kBefore = {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112};
const std::string kDefaultText =
    "65535,65280,33023,8429696,16711935,2499614,255,2499614,8421504,16777215,16744576,16776960\r\nFixedsys,12";
const std::string kSong = "\xCB\xCE\xCC\xE5";  // 宋体 in GBK

// TearDown fails the test when the code under test used a UI name that was not declared here, so
// every control the scheme code touches must be declared in SetUp.
struct SchemeFixture : ::testing::Test {
    MemoryPlatform memory;
    void SetUp() override {
        for (const std::string& p : kPickers) memory.ui.declare(p);
        memory.ui.declare(kChooser);
        // Declared as well, so that calls naming it are not reported as unknown.
        memory.ui.declare("代码编辑框");
        // This starting state is what the failing cases compare against.
        setColours(kBefore);
        memory.ui.setFont(kChooser, FontChoice{"Before", 5});
    }
    // The streamed front() is only evaluated when the expectation fails, so it is never called on
    // an empty list.
    void TearDown() override { EXPECT_TRUE(memory.ui.unknownNames().empty()) << memory.ui.unknownNames().front(); }
    void setColours(const Colours& colours) {
        for (size_t i = 0; i < 12; ++i) memory.ui.setColour(kPickers[i], colours[i]);
    }
    Colours colours() {
        Colours out{};
        for (size_t i = 0; i < 12; ++i) out[i] = memory.ui.colour(kPickers[i]);
        return out;
    }
    // The scheme was pushed into the editor: its last message sets style 32's background.
    bool applied() {
        // Only the last message counts. SCI_STYLESETBACK for style 32 must be the final step of
        // applying, and it must carry the background picker's colour.
        const auto& log = memory.ui.editorMessages();
        return !log.empty() && log.back().message == SCI_STYLESETBACK && log.back().wParam == 32 &&
               log.back().lParam == static_cast<intptr_t>(memory.ui.colour("背景颜色"));
    }
};

// Renders all twelve values, for example "101 102 ... 112 ", so a failed EXPECT_EQ prints the
// whole set.
std::string show(const Colours& c) {
    std::string s;
    for (uint32_t v : c) s += std::to_string(v) + " ";
    return s;
}

// Lays the given values over kBefore from slot one on. For example, mix({1, 2}) gives {1, 2, 103,
// ..., 112}, which is what a load of only two colour fields leaves in place.
Colours mix(std::initializer_list<uint32_t> first) {
    Colours out = kBefore;
    size_t i = 0;
    for (uint32_t v : first) out[i++] = v;
    return out;
}

// The cases pin the reading rules: leading blanks are skipped and a sign is taken, then digits are
// read until the first non-digit. " - 3" gives 0 because a blank follows the sign. "1 2" gives 1,
// and a value past 32 bits wraps.
TEST(TextToInteger, Readings) {
    struct Case {
        const char* text;
        int32_t value;
    };
    const std::vector<Case> cases = {
        // clang-format off
        // text                                 value
        {"123",                                 123},
        {"0",                                   0},
        {"  42",                                42},
        {"\t\r\n 8",                            8},
        {"-5",                                  -5},
        {"+7",                                  7},
        {"12ab",                                12},
        {"abc",                                 0},
        {"",                                    0},
        {"-",                                   0},
        {" - 3",                                0},
        {"1 2",                                 1},
        {"\xA3\xB1\xA3\xB2\xA3\xB3",            123},    // full-width digits
        {"\xA3\xAD\xA3\xB5",                    -5},     // full-width minus
        {"\xA3\xAB" "9",                        9},      // full-width plus
        {"\xA1\xA1" "77",                       77},     // full-width blank
        {"\xA3\xB1" "2",                        12},
        {"1\xBA\xBA" "2",                       1},      // a Chinese character ends the number
        {"\xBA\xBA" "2",                        0},
        {"\xA3",                                0},      // a lead byte alone
        {"2147483647",                          2147483647},
        {"4294967295",                          -1},     // wraps, no range check
        {"4294967296",                          0},
        {"-2147483648",                         INT32_MIN},
        {"16777215",                            16777215},
        // clang-format on
    };
    // The quoted text names the failing case.
    for (const Case& c : cases) EXPECT_EQ(textToInteger(c.text), c.value) << "\"" << c.text << "\"";
}

using LoadColourScheme = SchemeFixture;

// A load either applies the colours and the font, or changes nothing. "lone line feeds" shows that
// only CRLF splits lines: "1\n2" reads as the single field 1, because textToInteger stops at the
// LF, so the pickers get 1 and 3. In "Lucida, Sans,9" the size is read from " Sans", which gives
// 0. Font names keep their leading blanks, while numbers skip theirs.
TEST_F(LoadColourScheme, Texts) {
    struct Case {
        const char* name;
        std::string text;
        bool loaded;
        Colours colours;
        std::string font;
        int size;
    };
    const std::vector<Case> cases = {
        // clang-format off
        // name                         scheme text                                      loaded colours after                         font      size
        {"default",                     kDefaultText,                                    true,  kDefaults,                              "Fixedsys", 12},
        {"five colours",                "1,2,3,4,5\r\nArial,10",                         true,  mix({1, 2, 3, 4, 5}),                   "Arial",   10},
        {"font line starts with comma", "1\r\n,14",                                      true,  mix({1}),                               "",        14},
        {"leading blanks",              "  77,   88\r\n  Arial,  9",                     true,  mix({77, 88}),                          "  Arial", 9},
        {"no digits",                   "x,,abc\r\nA,b",                                 true,  mix({0, 0, 0}),                         "A",       0},
        {"full-width digits",           "\xA3\xB1\xA3\xB0,\xA3\xAD\xA3\xB1\r\nA,\xA3\xB9", true, mix({10, 0xFFFFFFFF}),                "A",       9},
        {"negative colour",             "-1,-16777216\r\nA,1",                           true,  mix({0xFFFFFFFF, 0xFF000000}),          "A",       1},
        {"twelve and a trailing comma", "1,2,3,4,5,6,7,8,9,10,11,12,\r\nA,1",            true,  {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "A",      1},
        {"trailing comma on few",       "1,2,\r\nA,1",                                   true,  mix({1, 2}),                            "A",       1},
        {"empty field in the middle",   "1,,3\r\nA,1",                                   true,  mix({1, 0, 3}),                         "A",       1},
        {"empty colour line",           "\r\nA,3",                                       true,  kBefore,                                "A",       3},
        {"third line ignored",          "1\r\nA,3\r\nB,4",                               true,  mix({1}),                               "A",       3},
        {"font line of three fields",   "1\r\nA,3,4",                                    true,  mix({1}),                               "A",       3},
        {"font name cut at a comma",    "1\r\nLucida, Sans,9",                           true,  mix({1}),                               "Lucida",  0},
        {"gbk font name",               "1\r\n" + kSong + ",9",                          true,  mix({1}),                               kSong,     9},
        {"lone line feeds",             "1\n2,3\r\nA,1",                                 true,  mix({1, 3}),                            "A",       1},
        {"text ends at a zero byte",    std::string("1\r\nA,2\0tail", 10),               true,  mix({1}),                               "A",       2},
        // Malformed: nothing changes.
        {"nothing packed",              "",                                              false, kBefore,                                "Before",  5},
        {"one line",                    "1,2,3",                                         false, kBefore,                                "Before",  5},
        {"one line and a line break",   "1,2\r\n",                                       false, kBefore,                                "Before",  5},
        {"zero byte before line two",   std::string("1,2\0\r\nA,3", 10),                 false, kBefore,                                "Before",  5},
        {"thirteen colours",            "1,2,3,4,5,6,7,8,9,10,11,12,13\r\nA,1",          false, kBefore,                                "Before",  5},
        {"font line of one field",      "1\r\nFixedsys",                                 false, kBefore,                                "Before",  5},
        {"font line of one and comma",  "1\r\nFixedsys,",                                false, kBefore,                                "Before",  5},
        {"empty font line",             "1\r\n\r\n",                                     false, kBefore,                                "Before",  5},
        {"empty font line then more",   "1\r\n\r\nA,2",                                  false, kBefore,                                "Before",  5},
        // clang-format on
    };
    for (const Case& c : cases) {
        // Each case starts from the same state, so one case's load cannot leak into the next.
        setColours(kBefore);
        memory.ui.setFont(kChooser, FontChoice{"Before", 5});
        // packData turns the plain scheme text into the packed image that loadColourScheme takes.
        EXPECT_EQ(loadColourScheme(memory, packData(c.text)), c.loaded) << c.name;
        EXPECT_EQ(show(colours()), show(c.colours)) << c.name;
        EXPECT_EQ(memory.ui.font(kChooser).name, c.font) << c.name;
        EXPECT_EQ(memory.ui.font(kChooser).pointSize, c.size) << c.name;
    }
    // No case sent anything to the editor, so loading alone never applies the scheme.
    EXPECT_TRUE(memory.ui.editorMessages().empty()) << "loading must not apply the scheme";
}

// The in-memory window, with every font the chooser is given recorded in order.
class FontRecordingUi final : public platform::Ui {
public:
    // Passes every call through to the in-memory UI; only setFont also leaves a record.
    explicit FontRecordingUi(platform::MemoryUi& inner) : inner_(inner) {}
    // Every font given to setFont, in call order.
    std::vector<FontChoice> fontsSet;

    std::string text(std::string_view c) const override { return inner_.text(c); }
    void readText(std::string_view c, const std::function<void(std::string_view)>& piece) const override {
        inner_.readText(c, piece);
    }
    void setText(std::string_view c, std::string_view t) override { inner_.setText(c, t); }
    bool checked(std::string_view c) const override { return inner_.checked(c); }
    void setChecked(std::string_view c, bool on) override { inner_.setChecked(c, on); }
    std::string selectedText(std::string_view c) const override { return inner_.selectedText(c); }
    int width() const override { return inner_.width(); }
    int height() const override { return inner_.height(); }
    void setSize(int w, int h) override { inner_.setSize(w, h); }
    void clearRows(std::string_view l) override { inner_.clearRows(l); }
    void setRowSource(std::string_view l, std::shared_ptr<const platform::RowSource> r) override {
        inner_.setRowSource(l, std::move(r));
    }
    int appendRow(std::string_view l) override { return inner_.appendRow(l); }
    void setCell(std::string_view l, int r, int c, std::string_view t) override { inner_.setCell(l, r, c, t); }
    std::string cell(std::string_view l, int r, int c) const override { return inner_.cell(l, r, c); }
    int rowCount(std::string_view l) const override { return inner_.rowCount(l); }
    int selectedRow(std::string_view l) const override { return inner_.selectedRow(l); }
    uint32_t colour(std::string_view p) const override { return inner_.colour(p); }
    void setColour(std::string_view p, uint32_t c) override { inner_.setColour(p, c); }
    FontChoice font(std::string_view c) const override { return inner_.font(c); }
    void setFont(std::string_view c, const FontChoice& f) override {
        fontsSet.push_back(f);
        inner_.setFont(c, f);
    }
    bool chooseFont(std::string_view c) override { return inner_.chooseFont(c); }
    intptr_t sendEditor(std::string_view e, unsigned m, uintptr_t w, intptr_t l) override {
        return inner_.sendEditor(e, m, w, l);
    }
    void popupMenu(std::string_view m) override { inner_.popupMenu(m); }
    void processPendingEvents() override { inner_.processPendingEvents(); }
    void refreshDisplay() override { inner_.refreshDisplay(); }
    void bind(std::string_view c, platform::UiEvent e, std::function<void()> h) override {
        inner_.bind(c, e, std::move(h));
    }
    void onCloseRequest(std::function<bool()> h) override { inner_.onCloseRequest(std::move(h)); }
    void breakPastedLinesAtSpaces(std::string_view box) override { inner_.breakPastedLinesAtSpaces(box); }

private:
    platform::MemoryUi& inner_;
};

// A successful load sets the font twice: first the chooser's current name with the new size, then
// the new name with that size. For the default text that is Before,12 and then Fixedsys,12. A
// malformed text sets no font at all.
TEST_F(LoadColourScheme, FontSizeIsSetBeforeTheName) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<std::string, int>> fontsSet;  // name, size, in the order given
    };
    const std::vector<Case> cases = {
        // clang-format off
        // name              scheme text          fonts given to the chooser
        {"default",          kDefaultText,        {{"Before", 12}, {"Fixedsys", 12}}},
        {"empty name",       "1\r\n,14",          {{"Before", 14}, {"", 14}}},
        {"malformed",        "1\r\nFixedsys",     {}},
        // clang-format on
    };
    for (const Case& c : cases) {
        // The previous case changed the chooser through the inner UI, so it is reset here before a
        // new recorder is made.
        memory.ui.setFont(kChooser, FontChoice{"Before", 5});
        FontRecordingUi ui(memory.ui);
        // The same in-memory services, with the recording UI in place of memory.ui, so
        // loadColourScheme's font calls pass through the recorder.
        platform::Platform bundle{ui,
                                  memory.dialogs,
                                  memory.clipboard,
                                  memory.files,
                                  memory.processes,
                                  memory.libraries,
                                  memory.system,
                                  memory.http,
                                  memory.feedDocument};
        // The result is not checked here; only the fonts recorded for this call are compared.
        loadColourScheme(bundle, packData(c.text));
        std::vector<std::pair<std::string, int>> got;
        for (const FontChoice& f : ui.fontsSet) got.emplace_back(f.name, f.pointSize);
        EXPECT_EQ(got, c.fontsSet) << c.name;
    }
}

// Bytes that do not unpack make the load return false and leave the pickers and font as they were.
// This includes plain scheme text that was never packed, and the built-in image when it is damaged
// or cut short.
TEST_F(LoadColourScheme, ImagesThatDoNotUnpackChangeNothing) {
    std::string damaged(defaultColourScheme());
    // XOR with 0xFF flips every bit of byte 40, so the image differs from the built-in one in
    // exactly that byte.
    damaged[40] = static_cast<char>(damaged[40] ^ 0xFF);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        // clang-format off
        // name                  bytes
        {"no bytes",             ""},
        {"plain text",           kDefaultText},
        {"header only",          std::string(defaultColourScheme().substr(0, 8))},
        {"damaged stream",       damaged},
        {"truncated",            std::string(defaultColourScheme().substr(0, 60))},
        // clang-format on
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(loadColourScheme(memory, c.bytes)) << c.name;
        EXPECT_EQ(show(colours()), show(kBefore)) << c.name;
        EXPECT_EQ(memory.ui.font(kChooser).name, "Before") << c.name;
    }
}

using SchemeFile = SchemeFixture;

// The default colours and font, once saved, must give the built-in image byte for byte.
// currentSchemeText must give exactly kDefaultText, and saving must not message the editor.
TEST_F(SchemeFile, SavingTheDefaultSchemeWritesTheBuiltInImage) {
    setColours(kDefaults);
    memory.ui.setFont(kChooser, FontChoice{"Fixedsys", 12});
    EXPECT_EQ(currentSchemeText(memory), kDefaultText);
    saveColourScheme(memory);
    ASSERT_EQ(memory.files.files().count(kFile), 1u);
    EXPECT_EQ(memory.files.files().at(kFile), std::string(defaultColourScheme()));
    EXPECT_TRUE(memory.ui.editorMessages().empty());
}

// Colours are written as signed 32-bit numbers: 0xFFFFFFFF becomes -1 and 0x80000000 becomes
// -2147483648. The GBK font name is written with its bytes unchanged.
TEST_F(SchemeFile, SaveWritesSignedColoursAndTheFontAsStored) {
    setColours({0xFFFFFFFF, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0x80000000});
    memory.ui.setFont(kChooser, FontChoice{kSong, 9});
    saveColourScheme(memory);
    // unpackData undoes packData, so the file's plain text can be compared directly.
    EXPECT_EQ(unpackData(memory.files.files().at(kFile)), "-1,0,3,4,5,6,7,8,9,10,11,-2147483648\r\n" + kSong + ",9");
}

// Undo reloads the saved file over later changes and then applies it to the editor. The colours go
// back to kBefore, which SetUp put in place before the save.
TEST_F(SchemeFile, SaveChangeUndoRoundTrip) {
    memory.ui.setFont(kChooser, FontChoice{kSong, 9});
    saveColourScheme(memory);
    setColours(kDefaults);
    memory.ui.setFont(kChooser, FontChoice{"Other", 30});
    undoSchemeChanges(memory);
    EXPECT_EQ(show(colours()), show(kBefore));
    EXPECT_EQ(memory.ui.font(kChooser).name, kSong);
    EXPECT_EQ(memory.ui.font(kChooser).pointSize, 9);
    EXPECT_TRUE(applied());
}

// Undo falls back to the default scheme and applies it when the file is absent, empty, does not
// unpack, or holds malformed text. In every case it writes no file.
TEST_F(SchemeFile, UndoFallsBackToTheDefaultScheme) {
    struct Case {
        const char* name;
        bool present;
        std::string file;
    };
    const std::vector<Case> cases = {
        // clang-format off
        // name            present  file
        {"no file",        false,   ""},
        {"empty file",     true,    ""},
        {"garbage",        true,    "not a scheme"},
        {"malformed text", true,    packData("1,2,3")},
        // clang-format on
    };
    for (const Case& c : cases) {
        // A fresh platform per case, so the file and the editor log cannot carry over between
        // cases.
        MemoryPlatform fresh;
        if (c.present) fresh.files.put(kFile, c.file);
        // Every picker starts at 1, so the check below shows each slot being reset to its default.
        for (const std::string& p : kPickers) fresh.ui.setColour(p, 1);
        undoSchemeChanges(fresh);
        for (size_t i = 0; i < 12; ++i)
            EXPECT_EQ(fresh.ui.colour(kPickers[i]), kDefaults[i]) << c.name << " slot " << i + 1;
        EXPECT_EQ(fresh.ui.font(kChooser).name, "Fixedsys") << c.name;
        EXPECT_EQ(fresh.ui.font(kChooser).pointSize, 12) << c.name;
        EXPECT_FALSE(fresh.ui.editorMessages().empty()) << c.name << ": scheme not applied";
        EXPECT_TRUE(fresh.files.writeLog().empty()) << c.name;
    }
}

// Restoring the default applies it to the pickers, the font and the editor, but leaves the saved
// file's bytes and the write log untouched.
TEST_F(SchemeFile, RestoreDefaultAppliesWithoutTouchingTheFile) {
    const std::string saved = packData("1,2\r\nA,3");
    memory.files.put(kFile, saved);
    restoreDefaultScheme(memory);
    EXPECT_EQ(show(colours()), show(kDefaults));
    EXPECT_EQ(memory.ui.font(kChooser).name, "Fixedsys");
    EXPECT_EQ(memory.ui.font(kChooser).pointSize, 12);
    EXPECT_TRUE(applied());
    EXPECT_EQ(memory.files.files().at(kFile), saved);
    EXPECT_TRUE(memory.files.writeLog().empty());
}

// At start-up only a file that loads changes the colours. When there is no file, an empty one or a
// malformed one, the colours stay as they were but the font becomes Fixedsys 12. Start-up never
// sends anything to the editor.
TEST_F(SchemeFile, StartUp) {
    struct Case {
        const char* name;
        bool present;
        std::string file;
        Colours colours;
        std::string font;
        int size;
    };
    const std::vector<Case> cases = {
        // clang-format off
        // name               present  file                             colours after          font        size
        {"no file",           false,   "",                              kBefore,               "Fixedsys", 12},
        {"empty file",        true,    "",                              kBefore,               "Fixedsys", 12},
        {"malformed",         true,    packData("1,2\r\nNoSize"),       kBefore,               "Fixedsys", 12},
        {"saved scheme",      true,    packData("1,2\r\nArial,10"),     mix({1, 2}),           "Arial",    10},
        {"default image",     true,    std::string(defaultColourScheme()), kDefaults,          "Fixedsys", 12},
        // clang-format on
    };
    for (const Case& c : cases) {
        MemoryPlatform fresh;
        // A fresh platform is not the fixture's, so these names need no declaring and TearDown
        // does not check them.
        for (size_t i = 0; i < 12; ++i) fresh.ui.setColour(kPickers[i], kBefore[i]);
        fresh.ui.setFont(kChooser, FontChoice{"Before", 5});
        if (c.present) fresh.files.put(kFile, c.file);
        // Whatever the file holds, the expectations below cover the colours, the font and the
        // editor log.
        loadSchemeAtStartup(fresh);
        Colours after{};
        for (size_t i = 0; i < 12; ++i) after[i] = fresh.ui.colour(kPickers[i]);
        EXPECT_EQ(show(after), show(c.colours)) << c.name;
        EXPECT_EQ(fresh.ui.font(kChooser).name, c.font) << c.name;
        EXPECT_EQ(fresh.ui.font(kChooser).pointSize, c.size) << c.name;
        EXPECT_TRUE(fresh.ui.editorMessages().empty()) << c.name;
    }
}

}  // namespace
}  // namespace kovrel::editor
