// The in-memory platform behaves like the real controls where commands depend on it.
#include "platform/memory/memory_platform.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kovrel::platform {
namespace {

using std::string;

// Every write fires TextChanged, including a write of identical text, and textChangedCount counts
// writes even to a name with no handler bound.
TEST(MemoryUi, SetTextFiresTextChangedLikeTheRealEditBox) {
    MemoryUi ui;
    int changes = 0;
    ui.bind("box", UiEvent::TextChanged, [&] { ++changes; });
    ui.setText("box", "a");
    ui.setText("box", "a");
    ui.setText("label", "b");
    EXPECT_EQ(changes, 2) << "every write fires, also an unchanged text";
    EXPECT_EQ(ui.text("box"), "a");
    EXPECT_EQ(ui.textChangedCount("label"), 1);
}

// SCI_ADDTEXT inserts at the caret and moves it past the inserted text. SETTEXT puts the caret at
// 0, so "12" then "3" give "123abc" with the caret at 3. APPENDTEXT adds at the end without moving
// the caret, so "4" still lands at 3. CLEARALL resets both text and caret.
TEST(MemoryUi, EditorTextModel) {
    struct Step {
        unsigned message;
        string text;
        string after;
    } steps[] = {
        // clang-format off
        // message         text argument    editor text after
        {SCI_SETTEXT,      "abc",           "abc"},
        {SCI_ADDTEXT,      "12",            "12abc"},   // at the caret, which SETTEXT put at 0
        {SCI_ADDTEXT,      "3",             "123abc"},
        {SCI_APPENDTEXT,   "!",             "123abc!"},
        {SCI_ADDTEXT,      "4",             "1234abc!"},
        {SCI_CLEARALL,     "",              ""},
        {SCI_ADDTEXT,      "x",             "x"},
        // clang-format on
    };
    MemoryUi ui;
    for (Step& s : steps) {
        // Only ADDTEXT and APPENDTEXT take a length in wParam. The log records the text for those
        // and for SETTEXT, and "" for CLEARALL.
        const bool counted = s.message == SCI_ADDTEXT || s.message == SCI_APPENDTEXT;
        ui.sendEditor("ed", s.message, counted ? s.text.size() : 0, reinterpret_cast<intptr_t>(s.text.c_str()));
        EXPECT_EQ(ui.text("ed"), s.after) << s.message << " " << s.text;
        EXPECT_EQ(ui.editorMessages().back().text, counted || s.message == SCI_SETTEXT ? s.text : "") << s.message;
    }
    // The length argument, not the NUL, ends the text: all three bytes go in at caret 1 after "x",
    // giving four bytes.
    ui.sendEditor("ed", SCI_ADDTEXT, 3, reinterpret_cast<intptr_t>("x\0y"));
    EXPECT_EQ(ui.text("ed"), string("xx\0y", 4));
    EXPECT_EQ(ui.sendEditor("ed", SCI_GETLENGTH, 0, 0), 4);
    char buffer[3];
    // GETTEXT copies at most size - 1 characters plus a terminator and returns the count copied,
    // here 2.
    EXPECT_EQ(ui.sendEditor("ed", SCI_GETTEXT, sizeof buffer, reinterpret_cast<intptr_t>(buffer)), 2);
    EXPECT_EQ(string(buffer), "xx");
}

TEST(MemoryUi, ListsPickersFontsAndEvents) {
    MemoryUi ui;
    ui.declare("list");
    // appendRow returns the new row's index starting at 0. A setCell on a missing row is dropped,
    // and reading a missing row or column gives "".
    EXPECT_EQ(ui.appendRow("list"), 0);
    EXPECT_EQ(ui.appendRow("list"), 1);
    ui.setCell("list", 1, 4, "cell");
    ui.setCell("list", 7, 0, "ignored");
    EXPECT_EQ(ui.cell("list", 1, 4), "cell");
    EXPECT_EQ(ui.cell("list", -1, 4), "");
    EXPECT_EQ(ui.cell("list", 1, 9), "");
    EXPECT_EQ(ui.rowCount("list"), 2);
    ui.selectRow("list", 1);
    EXPECT_EQ(ui.selectedRow("list"), 1);
    ui.clearRows("list");
    // Clearing the rows also resets the selection to -1.
    EXPECT_EQ(ui.selectedRow("list"), -1);
    EXPECT_EQ(ui.unknownNames(), std::vector<string>{});
    // Reading a name that was never declared or written records it in unknownNames.
    ui.text("typo");
    EXPECT_EQ(ui.unknownNames(), std::vector<string>{"typo"});

    uint32_t seen = 0;
    ui.bind("picker", UiEvent::ColourChosen, [&] { seen = ui.colour("picker"); });
    // The colour is set before the handler runs. click returns false for a name with no handler
    // bound.
    EXPECT_TRUE(ui.chooseColour("picker", 0xABCDEF));
    EXPECT_EQ(seen, 0xABCDEFu) << "the colour has changed when the handler runs";
    EXPECT_FALSE(ui.click("nothing bound"));

    ui.setFont("chooser", {"Fixedsys", 12});
    // Without a scripted choice the font dialog returns false and leaves the font as it was. Each
    // opening records the font current at that time, so the second entry still shows Fixedsys.
    EXPECT_FALSE(ui.chooseFont("chooser"));
    ui.scriptFontDialog(FontChoice{"Courier", 10});
    EXPECT_TRUE(ui.chooseFont("chooser"));
    EXPECT_EQ(ui.font("chooser").name, "Courier");
    ASSERT_EQ(ui.fontDialogsOpened().size(), 2u);
    EXPECT_EQ(ui.fontDialogsOpened()[1].name, "Fixedsys");

    ui.setRadioGroup({"r1", "r2"});
    ui.setChecked("r1", true);
    // Clicking one member of a radio group unchecks the others.
    ui.click("r2");
    EXPECT_FALSE(ui.checked("r1"));
    EXPECT_TRUE(ui.checked("r2"));

    // With no handler the window closes; once a handler is set, its result decides.
    EXPECT_TRUE(ui.requestClose()) << "no handler: the window closes";
    ui.onCloseRequest([] { return false; });
    EXPECT_FALSE(ui.requestClose());
}

// A processPendingEvents call made from inside the hook is counted but does not run the hook
// again, giving two runs and one hook call instead of endless recursion.
TEST(MemoryUi, PendingEventsRunTheirHookOnceAtATime) {
    MemoryUi ui;
    int hookRuns = 0;
    ui.onPendingEvents([&] {
        ++hookRuns;
        ui.processPendingEvents();
    });
    ui.processPendingEvents();
    EXPECT_EQ(hookRuns, 1);
    EXPECT_EQ(ui.pendingEventRuns(), 2);
}

TEST(MemoryServices, DialogsClipboardFilesProcesses) {
    MemoryDialogs dialogs;
    // Scripted answers are used in order; once they run out, messageBox returns kMessageOk. Timed
    // boxes go to a separate log.
    dialogs.scriptAnswers({kMessageCancel});
    EXPECT_EQ(dialogs.messageBox("a", 33, "t"), kMessageCancel);
    EXPECT_EQ(dialogs.messageBox("b", 0, "t"), kMessageOk);
    dialogs.timedMessageBox("c", "t", 3000);
    EXPECT_EQ(dialogs.messages(), (std::vector<MessageRecord>{{"a", 33, "t"}, {"b", 0, "t"}}));
    EXPECT_EQ(dialogs.timedMessages(), (std::vector<TimedMessageRecord>{{"c", "t", 3000}}));

    MemoryClipboard clipboard;
    EXPECT_EQ(clipboard.text(), std::nullopt);
    EXPECT_TRUE(clipboard.setText("x"));
    EXPECT_EQ(clipboard.text(), "x");
    // Once it cannot open, the clipboard makes reading give nullopt and writing return false.
    clipboard.setCanOpen(false);
    EXPECT_EQ(clipboard.text(), std::nullopt);
    EXPECT_FALSE(clipboard.setText("y"));

    MemoryFiles files;
    EXPECT_TRUE(files.write("/a/f", "1"));
    EXPECT_TRUE(files.createDirectory("/a/d"));
    // Writing to a directory path fails, and makeReadOnly blocks writes to any path beneath it.
    // Removing the same file twice fails the second time.
    EXPECT_FALSE(files.write("/a/d", "x")) << "a folder is not a file";
    files.makeReadOnly("/ro");
    EXPECT_FALSE(files.write("/ro/f", "x"));
    EXPECT_TRUE(files.exists("/a/d"));
    EXPECT_TRUE(files.isDirectory("/a/d"));
    EXPECT_EQ(files.read("/a/f"), "1");
    EXPECT_TRUE(files.remove("/a/f"));
    EXPECT_FALSE(files.remove("/a/f"));
    EXPECT_EQ(files.read("/a/f"), std::nullopt);

    MemoryProcesses processes(files);
    // A scripted command line yields its output only when output is requested. An unscripted one
    // reports it was not started, and runConsoleToolToFile then skips the wait callback. runs()
    // counts all five calls, failed ones included.
    processes.script("tool -x", "out");
    EXPECT_EQ(processes.runConsoleTool("tool -x", true).output, "out");
    EXPECT_EQ(processes.runConsoleTool("tool -x", false).output, "");
    EXPECT_FALSE(processes.runConsoleTool("other", true).started);
    int waits = 0;
    EXPECT_TRUE(processes.runConsoleToolToFile("tool -x", "/a/out", [&] { ++waits; }));
    EXPECT_EQ(waits, 1);
    EXPECT_FALSE(processes.runConsoleToolToFile("other", "/a/other", [&] { ++waits; }));
    EXPECT_EQ(processes.runs().size(), 5u);
    // map returns its own copy of the bytes, which survives removing the file; a path never
    // written gives nullptr.
    const auto mapped = files.map("/a/out");
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->bytes(), "out");
    EXPECT_TRUE(files.remove("/a/out"));
    EXPECT_EQ(mapped->bytes(), "out") << "a mapping outlives its file";
    EXPECT_EQ(files.map("/a/other"), nullptr);
}

// Gives a real function address to register as a library symbol.
void stand_in() {}

TEST(MemoryServices, LibrariesSystemNetwork) {
    MemoryLibraries libraries;
    EXPECT_EQ(libraries.load("lib.so"), nullptr);
    libraries.provide("lib.so", {{"f", reinterpret_cast<void*>(&stand_in)}});
    bool present = false;
    libraries.setPresence([&](const string&) { return present; });
    // A provided library still fails to load while the presence check says no. loadAttempts counts
    // all three loads and successfulLoads only the last one.
    EXPECT_EQ(libraries.load("lib.so"), nullptr);
    present = true;
    void* lib = libraries.load("lib.so");
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(libraries.symbol(lib, "f"), reinterpret_cast<void*>(&stand_in));
    EXPECT_EQ(libraries.symbol(lib, "g"), nullptr);
    EXPECT_EQ(libraries.loadAttempts(), 3);
    EXPECT_EQ(libraries.successfulLoads(), 1);

    MemorySystem system;
    // The first read gives 10, and each later read adds 5. sleep(100) adds 100, so the read after
    // 15 gives 15 + 100 + 5 = 120.
    system.setTicks(10, 5);
    EXPECT_EQ(system.tickCount(), 10u);
    EXPECT_EQ(system.tickCount(), 15u);
    system.sleep(100);
    EXPECT_EQ(system.tickCount(), 120u);
    EXPECT_EQ(system.executableDirectory(), "/opt/kovrel");
    // A guard is granted once per name, and holdElsewhere makes the name unobtainable from the
    // start.
    EXPECT_TRUE(system.acquireSingleInstance("K"));
    EXPECT_FALSE(system.acquireSingleInstance("K"));
    system.holdElsewhere("L");
    EXPECT_FALSE(system.acquireSingleInstance("L"));
    system.endProgram(0);
    EXPECT_EQ(system.endings(), std::vector<int>{0});

    MemoryHttp http;
    http.script("http://h/a", "body");
    int waits = 0;
    // A scripted URL returns its body and calls the wait callback once. An unscripted URL gives
    // nullopt without calling it, and an empty callback is accepted.
    EXPECT_EQ(http.get("http://h/a", [&] { ++waits; }), "body");
    EXPECT_EQ(http.get("http://h/b", {}), std::nullopt);
    EXPECT_EQ(waits, 1);

    MemoryXml xml;
    // Scripted attributes are answered whatever text was loaded; an unscripted attribute gives "",
    // and every loaded text is logged.
    xml.scriptAttribute("r/e", "a", "v");
    xml.load("<r/>");
    EXPECT_EQ(xml.attribute("r/e", "a"), "v");
    EXPECT_EQ(xml.attribute("r/e", "b"), "");
    EXPECT_EQ(xml.loads(), std::vector<string>{"<r/>"});
}

TEST(MemoryPlatformBundle, HandsOutItsOwnParts) {
    MemoryPlatform memory;
    Platform& p = memory;
    p.ui.setText("x", "1");
    p.files.write("/f", "2");
    EXPECT_EQ(memory.ui.text("x"), "1");
    EXPECT_EQ(memory.files.read("/f"), "2");
    // The base reference reaches the bundle's own members, compared here by address, so a write
    // through Platform shows up in memory.
    EXPECT_EQ(&p.feedDocument, static_cast<XmlDocument*>(&memory.feedDocument));
}

}  // namespace
}  // namespace kovrel::platform
