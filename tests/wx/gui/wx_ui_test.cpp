// The real window's pieces that large listings lean on: a list whose rows come from a source,
// a box's text read in pieces, the boxes' own paste, and a close that waits for a running
// handler. Starts a private display when there is none.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "platform/wx/plain_text_box.h"
#include "platform/wx/wx_ui.h"
#include "tests/support/test_display.h"
#include "tests/wx/wx_test_toolkit.h"
#include "window_design/control_names.h"

namespace kovrel::platform {
namespace {

using design::kAssemblyBox;
using design::kDisassembleButton;
using design::kListView;

// "r<row>c<column>" for `rows` rows of five cells.
class NumberedRows final : public RowSource {
public:
    explicit NumberedRows(size_t rows) : rows_(rows) {}
    size_t rowCount() const override { return rows_; }
    size_t columnCount() const override { return 5; }
    std::string cell(size_t row, size_t column) const override {
        return row < rows_ && column < 5 ? "r" + std::to_string(row) + "c" + std::to_string(column) : "";
    }

private:
    size_t rows_;
};

class WxUiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static char name[] = "wx_ui_test";
        started_ = testing::startToolkit(name);
    }
    static void TearDownTestSuite() {
        if (started_) testing::endToolkit();
        started_ = false;
    }
    void SetUp() override {
        ASSERT_TRUE(testing::ensureDisplay()) << "no display";
        ASSERT_TRUE(started_) << "the window system did not start";
        ui_ = std::make_unique<WxUi>();
    }
    void TearDown() override {
        if (ui_ && !closed_) ui_->frame()->Destroy();
        ui_.reset();
        if (wxTheApp) wxTheApp->ProcessPendingEvents();
    }

    static inline bool started_ = false;
    std::unique_ptr<WxUi> ui_;
    bool closed_ = false;
};

TEST_F(WxUiTest, ListRowsComeFromTheSourceThenTheAppendedOnes) {
    auto source = std::make_shared<NumberedRows>(500000);
    std::weak_ptr<NumberedRows> watch = source;
    ui_->setRowSource(kListView, std::move(source));
    const int appended = ui_->appendRow(kListView);
    ui_->setCell(kListView, appended, 4, "own");
    ui_->setCell(kListView, 7, 1, "ignored");  // a source's cells are its own
    EXPECT_EQ(appended, 500000);
    EXPECT_EQ(ui_->rowCount(kListView), 500001);
    EXPECT_EQ(ui_->cell(kListView, 0, 0), "r0c0");
    EXPECT_EQ(ui_->cell(kListView, 7, 1), "r7c1");
    EXPECT_EQ(ui_->cell(kListView, 499999, 4), "r499999c4");
    EXPECT_EQ(ui_->cell(kListView, 500000, 4), "own");
    EXPECT_EQ(ui_->cell(kListView, 500000, 0), "");
    EXPECT_EQ(ui_->cell(kListView, 500001, 0), "") << "out of range";
    EXPECT_EQ(ui_->cell(kListView, -1, 0), "");
    EXPECT_EQ(ui_->selectedRow(kListView), -1);

    ui_->setRowSource(kListView, std::make_shared<NumberedRows>(2));
    EXPECT_EQ(ui_->rowCount(kListView), 2) << "a new source replaces every row, appended ones too";
    EXPECT_TRUE(watch.expired()) << "the old source is let go";
    ui_->clearRows(kListView);
    EXPECT_EQ(ui_->rowCount(kListView), 0);
}

TEST_F(WxUiTest, TextIsReadInPiecesThatMakeTheWholeText) {
    std::string listing;
    while (listing.size() < (size_t{3} << 20)) listing += "mov eax,[ebp+0x8]\r\n";
    struct Case {
        std::string text;
        bool severalPieces;
    } cases[] = {
        {listing, true}, {"", false}, {"nop\r\n\xBB\xE3\xB1\xE0\r\n", false},  // GBK: comes whole
    };
    for (const Case& c : cases) {
        ui_->setText(kAssemblyBox, c.text);
        std::vector<std::string> pieces;
        ui_->readText(kAssemblyBox, [&](std::string_view piece) { pieces.emplace_back(piece); });
        std::string joined;
        for (const std::string& piece : pieces) joined += piece;
        EXPECT_EQ(joined, ui_->text(kAssemblyBox)) << c.text.substr(0, 20);
        EXPECT_EQ(joined, c.text);
        EXPECT_EQ(pieces.size() > 1, c.severalPieces) << pieces.size();
    }
}

// The box the window keeps for a control of the design.
PlainTextBox* boxHolding(WxUi& ui, std::string_view control, const std::string& marker) {
    ui.setText(control, marker);
    for (wxWindow* child : ui.frame()->GetChildren().front()->GetChildren()) {
        if (auto* plain = dynamic_cast<PlainTextBox*>(child); plain && plain->gbkText() == marker) return plain;
    }
    return nullptr;
}

// Ctrl+V as the box gets it; the clipboard is this program's own, so no other is needed.
void pasteInto(PlainTextBox& box, const std::string& utf8) {
    {
        wxClipboardLocker clipboard;
        ASSERT_TRUE(!!clipboard);
        wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(utf8)));
    }
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = 'V';
    key.SetControlDown(true);
    key.SetEventObject(&box);
    box.GetEventHandler()->ProcessEvent(key);
}

TEST_F(WxUiTest, PasteTakesTheClipboardsTextWithCrLfLineEnds) {
    int changes = 0;
    ui_->bind(kAssemblyBox, UiEvent::TextChanged, [&] { ++changes; });
    PlainTextBox* plain = boxHolding(*ui_, kAssemblyBox, "ab");
    ASSERT_NE(plain, nullptr);
    changes = 0;
    plain->SetSelection(1, 1);
    pasteInto(*plain, "x\ny\r\nz\r汇");
    EXPECT_EQ(ui_->text(kAssemblyBox),
              "ax\r\ny\r\nz\r\n\xBB\xE3"
              "b");
    EXPECT_GE(changes, 1);
}

// A text the program puts in can be undone, back to the text before, when both are up to
// 1 MiB; the undo is a change like the user's own. Larger texts leave nothing to undo.
TEST_F(WxUiTest, UndoBringsBackTheTextBeforeAReplacementUpToOneMebibyte) {
    const std::string atLimit(size_t{1} << 20, '9');
    const std::string overLimit((size_t{1} << 20) + 1, '9');
    struct Case {
        std::string before, after;
        bool undoable;
    } cases[] = {
        // clang-format off
        // before                 after                  undoable
        {"90 C3",                 "",                    true},
        {"nop\r\n\xBB\xE3",       "{144}",               true},   // GBK comes back as it was
        {atLimit,                 "90",                  true},
        {"90",                    atLimit,               true},
        {overLimit,               "90",                  false},
        {"90",                    overLimit,             false},
        // clang-format on
    };
    PlainTextBox* box = boxHolding(*ui_, kAssemblyBox, "marker");
    ASSERT_NE(box, nullptr);
    int changes = 0;
    ui_->bind(kAssemblyBox, UiEvent::TextChanged, [&] { ++changes; });
    for (const Case& c : cases) {
        ui_->setText(kAssemblyBox, c.before);
        ui_->setText(kAssemblyBox, c.after);
        changes = 0;
        EXPECT_EQ(box->CanUndo(), c.undoable) << c.before.size() << " -> " << c.after.size();
        box->Undo();
        EXPECT_EQ(ui_->text(kAssemblyBox) == c.before, c.undoable) << c.before.size() << " -> " << c.after.size();
        if (c.undoable) EXPECT_GE(changes, 1) << "the undo is told as a change";
        else EXPECT_EQ(ui_->text(kAssemblyBox), c.after);
    }
}

// A box asked to cut long pasted lines holds a long line of hex in lines it shows unwrapped,
// with the same text but for spaces that became line breaks; a short line, and any line in
// another box, stays as pasted.
TEST_F(WxUiTest, LongPastedLinesComeInLinesOfTheBoxsWidth) {
    const auto hexOf = [](size_t size) {
        std::string hex;
        for (int i = 0; hex.size() < size; ++i) {
            if (i > 0) hex += ' ';
            hex += i % 3 ? "8B" : "E9";
        }
        return hex;
    };
    const auto spaced = [](const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            const bool lineBreak = text.compare(i, 2, "\r\n") == 0;
            out.push_back(lineBreak ? ' ' : text[i]);
            if (lineBreak) ++i;
        }
        return out;
    };
    ui_->breakPastedLinesAtSpaces(design::kMachineCodeBox);
    PlainTextBox* machineCode = boxHolding(*ui_, design::kMachineCodeBox, "marker");
    PlainTextBox* assembly = boxHolding(*ui_, kAssemblyBox, "marker");
    ASSERT_TRUE(machineCode && assembly);
    struct Case {
        PlainTextBox* box;
        std::string pasted;
        bool cut;
    } cases[] = {
        {machineCode, hexOf(20000), true},
        {machineCode, hexOf(3000), false},
        {assembly, hexOf(20000), false},
        {machineCode, hexOf(size_t{3} << 20), true},  // goes in in pieces
    };
    for (const Case& c : cases) {
        c.box->SetText("before");
        c.box->EmptyUndoBuffer();
        c.box->SelectAll();
        pasteInto(*c.box, c.pasted);
        const std::string text = c.box->gbkText();
        EXPECT_EQ(c.box->GetLineCount() > 1, c.cut) << c.pasted.size();
        EXPECT_EQ(c.cut ? spaced(text) : text, c.pasted) << c.pasted.size();
        for (int line = 0; c.cut && line < std::min(c.box->GetLineCount(), 2000); ++line) {
            ASSERT_EQ(c.box->WrapCount(line), 1) << line;
        }
        // One step undoes the whole paste.
        c.box->Undo();
        EXPECT_EQ(c.box->gbkText(), "before") << c.pasted.size();
    }
}

TEST_F(WxUiTest, CloseAskedWhileAHandlerRunsWaitsForIt) {
    bool closeAsked = false;
    bool handlerEnded = false;
    bool windowAliveAtEnd = false;
    ui_->onCloseRequest([&] {
        closeAsked = true;
        return true;
    });
    ui_->bind(kDisassembleButton, UiEvent::Clicked, [&] {
        // A handler that lets events through, as a long one does, meets the user's close.
        ui_->frame()->Close();
        for (int i = 0; i < 20; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
        }
        windowAliveAtEnd = !closeAsked && ui_->frame()->IsShown();
        handlerEnded = true;
    });
    ui_->show();
    wxCommandEvent click(wxEVT_BUTTON);
    wxButton* button = nullptr;
    for (wxWindow* child : ui_->frame()->GetChildren().front()->GetChildren()) {
        auto* b = dynamic_cast<wxButton*>(child);
        if (b && b->GetLabelText() == wxString::FromUTF8("<< 反汇编")) button = b;
    }
    ASSERT_NE(button, nullptr);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(handlerEnded);
    EXPECT_TRUE(windowAliveAtEnd) << "the close was not carried out inside the handler";
    for (int i = 0; i < 50 && !closeAsked; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
    EXPECT_TRUE(closeAsked) << "the close came once the handler was done";
    closed_ = closeAsked;  // the frame destroyed itself
}

}  // namespace
}  // namespace kovrel::platform
