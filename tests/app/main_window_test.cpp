/*
 * Tests the main window on the in-memory platform through the MainWindow fixture below, which
 * binds the window to context; most tests then call onWindowCreated to run start-up before driving
 * controls through memory.ui. Each test checks what the fake UI, files, dialogs, system, HTTP and
 * library services recorded. Start-up takes a single-instance guard named after the executable,
 * and a second instance only shows a message and ends. Other tests cover the close confirmation,
 * the About caption shown during a sleep, the scheme buttons, and a machine-code box that reads
 * the same whether its spaces are line breaks or not.
 */
#include "app/main_window.h"

#include "app/copy_format_commands.h"
#include "tests/app/app_fixture.h"

namespace kovrel::app::testing {
namespace {

using platform::UiEvent;
using std::string;

// The expected caption is written as raw bytes so it does not depend on gbk(); VersionCaption
// compares the result with both this and the gbk()-built form.
const string kVersionCaption = "Kovrel" + string(50, ' ') +
                               "\xB0\xE6\xB1\xBE\xBA\xC5\xA3\xBA"
                               "3.2";

// Fixture that binds the window in its constructor, after clearing the disassembler input path so
// that any path seen later was set by start-up.
class MainWindow : public AppFixture {
protected:
    MainWindow() {
        // Cleared before binding so that StartUp's path check cannot pass on a value that was
        // already there.
        context.disassemblerInputPath.clear();
        bindMainWindow(context);
    }
    // True when any recorded editor message has this number; arguments and order are ignored, so
    // tests clear the log first when the message must come from one action.
    bool sent(unsigned message) const {
        for (const platform::EditorMessage& m : memory.ui.editorMessages()) {
            if (m.message == message) return true;
        }
        return false;
    }
};

TEST_F(MainWindow, VersionCaption) {
    EXPECT_EQ(versionCaption(), kVersionCaption);
    EXPECT_EQ(versionCaption(), "Kovrel" + string(50, ' ') + gbk("版本号：") + "3.2");
    const string credit = creditLine();
    // The credit line must hold something on both sides of a five-space gap: gap > 0 means text
    // before it, and gap + 5 < size means text after it.
    const size_t gap = credit.find("     ");
    ASSERT_NE(gap, string::npos) << "credit and contact are five spaces apart";
    EXPECT_GT(gap, 0u);
    EXPECT_LT(gap + 5, credit.size());
}

TEST_F(MainWindow, StartUp) {
    onWindowCreated(context);
    EXPECT_EQ(text(platform::kMainWindowName), kVersionCaption);
    EXPECT_EQ(memory.ui.width(), 1007);
    EXPECT_EQ(memory.ui.height(), 404);
    // Only the guard named after the executable is held; CopyUnderAnotherNameRunsBeside shows that
    // the name follows the executable path.
    EXPECT_EQ(memory.system.heldGuards(), std::set<string>{"Kovrel"});
    EXPECT_EQ(memory.files.read("/opt/kovrel/vev_uvi"), "disassembler image");
    // Start-up picks the input path, but no file exists under it afterwards.
    EXPECT_EQ(context.disassemblerInputPath, "/tmp/3e8.tmp");
    EXPECT_FALSE(memory.files.exists(context.disassemblerInputPath));
    const platform::FontChoice font = memory.ui.font("通用对话框1");
    EXPECT_EQ(font.name, "Fixedsys") << "no data.dsn: the font falls back";
    EXPECT_EQ(font.pointSize, 12);
    EXPECT_TRUE(sent(platform::scintilla::SCI_SETLEXER)) << "the code editor is set up";
    EXPECT_TRUE(memory.ui.checked(kDecimalRadio));
    EXPECT_EQ(text(kLineCountLabel), "");
    EXPECT_EQ(text(kByteCountLabel), "");
    EXPECT_EQ(memory.ui.rowCount(kListView), 0);
    EXPECT_TRUE(memory.dialogs.messages().empty());
    EXPECT_FALSE(memory.system.ended());
    EXPECT_EQ(memory.libraries.loadAttempts(), 0) << "the engine is loaded on first use";
}

// With the guard held elsewhere, start-up shows one message with style 64 and ends with code 0,
// and it leaves the caption, files, editor and window width at their empty defaults.
TEST_F(MainWindow, SecondInstanceEndsAfterItsMessage) {
    memory.system.holdElsewhere("Kovrel");
    onWindowCreated(context);
    const std::vector<platform::MessageRecord> expected{{gbk("程序已运行，请确定！"), 64, gbk("提示信息")}};
    EXPECT_EQ(memory.dialogs.messages(), expected);
    EXPECT_EQ(memory.system.endings(), std::vector<int>{0});
    EXPECT_EQ(text(platform::kMainWindowName), "");
    EXPECT_TRUE(memory.files.writeLog().empty());
    EXPECT_TRUE(memory.ui.editorMessages().empty());
    EXPECT_EQ(memory.ui.width(), 0);
}

// The guard takes the executable's file name, so a copy called Kovrel-copy holds its own guard and
// starts normally even though "Kovrel" is held elsewhere.
TEST_F(MainWindow, CopyUnderAnotherNameRunsBeside) {
    memory.system.holdElsewhere("Kovrel");
    memory.system.setExecutablePath("/opt/kovrel/Kovrel-copy");
    onWindowCreated(context);
    EXPECT_TRUE(memory.dialogs.messages().empty());
    EXPECT_FALSE(memory.system.ended());
    EXPECT_EQ(memory.system.heldGuards(), std::set<string>{"Kovrel-copy"});
}

// The scripted answer to the close question decides requestClose: Cancel keeps the window and OK
// closes it. In both cases the question is asked exactly once and nothing in the snapshot changes.
TEST_F(MainWindow, CloseAsksFirst) {
    struct Case {
        int answer;
        bool closes;
    } cases[] = {
        // clang-format off
        // answer        closes
        {platform::kMessageCancel, false},
        {platform::kMessageOk,     true},
        // clang-format on
    };
    onWindowCreated(context);
    // Both boxes get text so that a close which cleared or rewrote them would show in the snapshot
    // comparison.
    memory.ui.setText(kAssemblyBox, "nop");
    memory.ui.setText(kMachineCodeBox, "{144}");
    for (const Case& c : cases) {
        // Cleared each round so the expected list holds this round's single question only.
        memory.dialogs.clear();
        memory.dialogs.scriptAnswers({c.answer});
        const Snapshot before = snapshot();
        EXPECT_EQ(memory.ui.requestClose(), c.closes) << c.answer;
        const std::vector<platform::MessageRecord> expected{{gbk("确定关闭吗？"), 33, "Kovrel"}};
        EXPECT_EQ(memory.dialogs.messages(), expected) << c.answer;
        expectOnlyChanged(before, {}, "close");
    }
}

TEST_F(MainWindow, AboutShowsTheCreditForSixSeconds) {
    onWindowCreated(context);
    string captionWhileSleeping;
    std::vector<string> shownBeforeSleeping;
    // The hook runs inside About's sleep and captures the caption and the list of refreshed
    // captions at that moment.
    memory.system.onSleep([&] {
        captionWhileSleeping = text(platform::kMainWindowName);
        shownBeforeSleeping = memory.ui.refreshedCaptions();
    });
    memory.ui.click("关于");
    EXPECT_EQ(captionWhileSleeping, creditLine());
    // The caption has to reach the screen before the thread sleeps, or it is never seen.
    EXPECT_EQ(shownBeforeSleeping, std::vector<string>{creditLine()});
    // About sleeps exactly once, for 6000 ms, and afterwards the caption is back to the version
    // caption.
    EXPECT_EQ(memory.system.sleeps(), std::vector<int>{6000});
    EXPECT_EQ(text(platform::kMainWindowName), kVersionCaption);
}

TEST_F(MainWindow, EveryEventHasItsHandler) {
    struct Case {
        const char* control;
        UiEvent event;
    } cases[] = {
        // clang-format off
        // control            event
        {"编辑框1汇编",       UiEvent::TextChanged},
        {"编辑框1汇编",       UiEvent::RightMouseDown},
        {"编辑框2机器码",     UiEvent::TextChanged},
        {"按钮1汇编",         UiEvent::Clicked},
        {"按钮2反汇编",       UiEvent::Clicked},
        {"按钮1转换汉字",     UiEvent::Clicked},
        {"单选框1十进制",     UiEvent::Clicked},
        {"单选框2十六进制",   UiEvent::Clicked},
        {"按钮8",             UiEvent::Clicked},
        {"超级列表框",        UiEvent::RightMouseDown},
        {"寄存器",            UiEvent::ColourChosen},
        {"按钮1字体",         UiEvent::Clicked},
        {"按钮3保存色",       UiEvent::Clicked},
        {"按钮4默认",         UiEvent::Clicked},
        {"按钮5撤销",         UiEvent::Clicked},
        // clang-format on
    };
    for (const Case& c : cases) EXPECT_TRUE(memory.ui.hasHandler(c.control, c.event)) << c.control;
    // Every menu item that opens no submenu is chosen by its caption.
    for (const MenuItemDesign& item : menuItems()) {
        if (item.kind == MenuItemKind::Separator) continue;
        // A menu item has a click handler exactly when it opens no submenu, so parents of submenus
        // stay unbound and leaf items are bound.
        EXPECT_EQ(memory.ui.hasHandler(item.caption, UiEvent::Clicked), !opensSubmenu(item.menu, item.caption))
            << item.caption;
    }
}

// Long pasted lines of the machine-code box are cut at spaces; every reading of the box gives
// the same bytes with a line break where a space stood. The assembly box's lines stay whole.
TEST_F(MainWindow, MachineCodeReadsTheSameWithLineBreaksForSpaces) {
    // Only the machine-code box is registered to break pasted lines at spaces.
    EXPECT_EQ(memory.ui.pastesBrokenAtSpaces(), std::vector<string>{string(kMachineCodeBox)});
    const string texts[] = {
        "55 8B EC E8 10 00 00 00 5D C3",   "55 8b  ec e8 1 0 5D C3 ", "{85, 139, 236, 232, 16}",
        "{ 85 , 139 ,  +236, -24 , 1 6 }", "85, 139, 236, 232 16",    "{85,139,236} 55 8B",
    };
    for (const string& text : texts) {
        // Each lone space is replaced in turn by CRLF; for example "55 8B EC" gives "55\r\n8B EC"
        // and then "55 8B\r\nEC". Doubled, leading and trailing spaces are skipped.
        for (size_t at = text.find(' '); at != string::npos; at = text.find(' ', at + 1)) {
            // Only a space between two other characters: the box cuts nowhere else.
            if (at == 0 || text[at - 1] == ' ' || at + 1 == text.size()) continue;
            const string broken = text.substr(0, at) + "\r\n" + text.substr(at + 1);
            memory.ui.setText(kMachineCodeBox, text);
            const Bytes spaced = machineCodeBoxBytes(context);
            // Read after each write, so the label reflects the text just set; this test runs
            // without onWindowCreated, and the bindings alone keep the count up to date.
            const string count = memory.ui.text(kByteCountLabel);
            memory.ui.setText(kMachineCodeBox, broken);
            EXPECT_EQ(readMachineCode(broken), readMachineCode(text)) << broken;
            EXPECT_EQ(machineCodeBoxBytes(context), spaced) << broken;
            EXPECT_EQ(memory.ui.text(kByteCountLabel), count) << broken;
        }
    }
}

TEST_F(MainWindow, SchemeButtonsReachTheEditor) {
    onWindowCreated(context);
    memory.ui.clearEditorMessages();
    // The chosen colour is stored before the handler runs, and the handler reapplies the scheme to
    // the editor.
    memory.ui.chooseColour("寄存器", 0x123456);
    EXPECT_TRUE(sent(platform::scintilla::SCI_STYLESETFORE)) << "a colour choice reapplies the scheme";

    // No font is scripted, yet the click must still open exactly one font dialog.
    memory.ui.scriptFontDialog(std::nullopt);
    memory.ui.click("按钮1字体");
    EXPECT_EQ(memory.ui.fontDialogsOpened().size(), 1u);

    memory.ui.click("按钮3保存色");
    // Saving writes data.dsn, the file whose absence made start-up fall back to Fixedsys.
    EXPECT_TRUE(memory.files.exists("data.dsn"));

    memory.ui.clearEditorMessages();
    memory.ui.click("按钮4默认");
    EXPECT_EQ(memory.ui.colour("寄存器"), 65535u);
    EXPECT_TRUE(sent(platform::scintilla::SCI_STYLESETFORE));

    memory.ui.clearEditorMessages();
    // Undo restores the saved scheme, which holds the colour chosen before saving, not the default
    // that was applied later.
    memory.ui.click("按钮5撤销");
    EXPECT_EQ(memory.ui.colour("寄存器"), 0x123456u) << "the saved scheme comes back";
}

TEST_F(MainWindow, UpdateCheckRunsFromTheMenu) {
    onWindowCreated(context);
    // The update check makes exactly one HTTP request and leaves the version caption in place.
    memory.ui.click("检测升级");
    EXPECT_EQ(memory.http.requests().size(), 1u);
    EXPECT_EQ(text(platform::kMainWindowName), kVersionCaption);
}

TEST_F(MainWindow, ExitCleanUpReleasesThePathOnly) {
    onWindowCreated(context);
    // The whole file map is compared before and after, so exitCleanUp is shown to clear only the
    // path and to write or remove no file.
    const std::map<string, string> files = memory.files.files();
    exitCleanUp(context);
    EXPECT_EQ(context.disassemblerInputPath, "");
    EXPECT_EQ(memory.files.files(), files);
}

}  // namespace
}  // namespace kovrel::app::testing
