// The real window: start-up, assembling typed text, disassembling, the second start and the
// close confirmation, each on a fresh program in a fresh folder.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cctype>

#include "app/names.h"
#include "engine/engine_api.h"
#include "platform/encoding.h"
#include "tests/e2e/window_driver.h"
#include "window_design/control_names.h"

namespace kovrel::e2e {
namespace {

const fs::path kProgram = KOVREL_PROGRAM;
constexpr char kMainTitle[] = "^Kovrel";

// Each test gets a fresh temporary folder in root_, made in SetUp and removed in TearDown; every
// program started through start() is given that folder, and its .stderr files are checked for
// toolkit complaints before removal.
class KovrelWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion in SetUp skips the test body, so no test runs without a display.
        ASSERT_TRUE(testing::ensureDisplay()) << "no display";
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array; root_ then holds the created path.
        char pattern[] = "/tmp/kovrel-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        // The toolkit has nothing to complain about in any program the test ran: no control is
        // smaller than GTK lays it out, no call misuses it. Failed starts that were repeated
        // keep their output beside, under another name.
        for (const fs::directory_entry& entry : fs::directory_iterator(root_)) {
            // Only files ending in .stderr are read; other files in the folder are left unchecked.
            if (entry.path().extension() != ".stderr") continue;
            std::ifstream in(entry.path());
            std::stringstream errors;
            errors << in.rdbuf();
            // Each complaint is searched for on its own, and a failure prints the file name with
            // its whole output.
            for (const char* complaint : {"Gtk-CRITICAL", "Gtk-WARNING", "Gdk-CRITICAL", "GLib-GObject-CRITICAL"}) {
                EXPECT_EQ(errors.str().find(complaint), std::string::npos) << entry.path().filename() << ":\n"
                                                                           << errors.str();
            }
        }
        // Removal comes last because the files just checked live inside root_.
        fs::remove_all(root_);
    }

    // Starts the program and waits for its window.
    std::unique_ptr<KovrelProcess> start(unsigned long& window, const std::string& dump = "dump",
                                         const std::map<std::string, std::string>& environment = {}) {
        // startKovrel reports a missing window by leaving window at 0; the failure added here does
        // not stop the test, so callers assert the window themselves.
        auto process = startKovrel(root_, kProgram, window, dump, environment);
        if (window == 0) ADD_FAILURE() << "no main window; " << process->describe();
        return process;
    }

    // Starts the program where the system folder cannot be created and no engine library is
    // beside it, and assembles "nop".
    void assembleWithoutEngine(std::unique_ptr<KovrelProcess>& kovrel, unsigned long& window) {
        // /proc takes no new entries, so no folder under this XDG_DATA_HOME can be made.
        kovrel = start(window, "dump", {{"XDG_DATA_HOME", "/proc/kovrel-no-such-folder"}});
        // These assertions only return from this helper; the callers wrap it in
        // ASSERT_NO_FATAL_FAILURE so a failure here also ends the test.
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(kovrel->enter(window, design::kAssemblyBox, "nop"));
        kovrel->click(window, design::kAssembleButton);
    }

    fs::path root_;
};

// Name, fifty spaces, then the version text: the exact caption expected at start-up, after the
// About credit, and on the first instance during a second start.
std::string versionCaption() { return "Kovrel" + std::string(50, ' ') + "版本号：3.2"; }

// The engine's listing of bytes walked command by command, each at its offset, lower-cased.
std::string engineWalk(const std::vector<unsigned char>& bytes) {
    // RTLD_LOCAL keeps the engine's symbols out of the global namespace; a missing library or
    // symbol yields a marker string, so the comparison that uses it fails with a readable value.
    void* library = ::dlopen(KOVREL_ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) return "<no engine>";
    auto setOptions = reinterpret_cast<VB_SetOptionsFn>(::dlsym(library, "VB_SetOptions"));
    auto disasm = reinterpret_cast<DisasmFn>(::dlsym(library, "Disasm"));
    if (!setOptions || !disasm) return "<no Disasm>";
    std::string listing;
    for (size_t offset = 0; offset < bytes.size();) {
        // Options are set again before each command, with the same values each time.
        setOptions(0, 0, 0, 1);
        DisasmRecord record{};
        // The offset is also passed as the address, so the listing numbers commands from 0; the
        // return value is the length of the command just read.
        const int n = disasm(bytes.data() + offset, static_cast<unsigned>(bytes.size() - offset),
                             static_cast<unsigned>(offset), &record, DisasmModeListing);
        // A non-positive length would never advance the offset, so the walk stops and reports it.
        if (n <= 0) return listing + "<engine returned " + std::to_string(n) + ">";
        // Commands are joined with CRLF, the separator the assembly box holds, with none after the
        // last.
        if (!listing.empty()) listing += "\r\n";
        for (const char* c = record.commandText; *c; ++c)
            listing.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*c))));
        offset += static_cast<size_t>(n);
    }
    return listing;
}

// ndisasm's command column for bytes that form one command.
std::string toolText(const fs::path& folder, const std::vector<unsigned char>& bytes) {
    // Every call overwrites the same file in folder.
    const fs::path file = folder / "tool-input.bin";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // ndisasm prints offset, hex and command separated by runs of spaces, as in "00000000  C3
    // ret"; the text after the last double space is the command, here "ret".
    std::string line = run("ndisasm -b 32 " + file.string());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const size_t gap = line.rfind("  ");
    // Without a double space the whole trimmed line is returned.
    return gap == std::string::npos ? line : line.substr(gap + 2);
}

TEST_F(KovrelWindowTest, StartsCentredAtItsFinalSizeWithCompanionFile) {
    unsigned long window = 0;
    auto kovrel = start(window);
    ASSERT_NE(window, 0u);
    const WindowState s = kovrel->state();
    EXPECT_EQ(s.caption, versionCaption());
    EXPECT_EQ(s.width, 1007);
    EXPECT_EQ(s.height, 404);
    // The geometry comes from the X server, so this checks the size actually mapped as well as the
    // size the program reports.
    EXPECT_EQ(kovrel->geometry(window), "1007x404");
    EXPECT_TRUE(s.isChecked(design::kDecimalRadio));
    EXPECT_FALSE(s.isChecked(design::kHexRadio));
    EXPECT_EQ(s.text(design::kLineCountLabel), "");
    EXPECT_EQ(s.text(design::kByteCountLabel), "");
    EXPECT_EQ(s.rowCount, 0);
    EXPECT_EQ(s.font(design::kFontChooser), "Fixedsys 12") << "no data.dsn in the working folder";
    EXPECT_TRUE(s.messages.empty());
    // The disassembler is put beside the program on a first start.
    const fs::path tool = root_ / "app" / "vev_uvi";
    EXPECT_TRUE(fs::is_regular_file(tool));
    // X_OK checks the execute permission for the user running the test.
    EXPECT_EQ(::access(tool.c_str(), X_OK), 0) << "vev_uvi is not executable";
}

// typed text        radio clicked after assembling   machine code box               byte count label
struct AssembleCase {
    const char* typed;
    std::string_view radio;
    const char* expected;
    const char* byteCount;
};
// An empty radio leaves decimal, the start-up default, in effect, so the box shows the braced
// decimal form; with the hex radio the same seven bytes read C7 C0 01 00 00 00 C3.
const AssembleCase kAssembleCases[] = {
    // clang-format off
    {"mov eax,1|ret", "",                "{199,192,1,0,0,0,195}", "共：7 字节"},
    {"mov eax,1|ret", design::kHexRadio, "C7 C0 01 00 00 00 C3",  "共：7 字节"},
    {"nop",           "",                "{144}",                 "共：1 字节"},
    // clang-format on
};

TEST_F(KovrelWindowTest, AssemblesTypedTextAndWritesTheEngineLibraryWhenMissing) {
    for (const AssembleCase& c : kAssembleCases) {
        SCOPED_TRACE(std::string(c.typed) + " / " + std::string(c.radio));
        // The system folder is emptied before each case, so every case checks that the library is
        // written again; all cases share one root_.
        fs::remove_all(root_ / "data");
        unsigned long window = 0;
        auto kovrel = start(window);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(kovrel->enter(window, design::kAssemblyBox, c.typed)) << "typing did not reach the assembly box";
        kovrel->click(window, design::kAssembleButton);
        if (!c.radio.empty()) {
            // The radio is clicked only after the assembly result appears, so it converts bytes
            // rather than an empty box.
            kovrel->waitState([](const WindowState& s) { return !s.text(design::kMachineCodeBox).empty(); });
            kovrel->click(window, c.radio);
        }
        EXPECT_TRUE(kovrel->waitState([&](const WindowState& s) {
            return s.text(design::kMachineCodeBox) == c.expected;
        })) << "machine code box holds: "
            << kovrel->state().text(design::kMachineCodeBox);
        const WindowState s = kovrel->state();
        EXPECT_EQ(s.text(design::kByteCountLabel), c.byteCount);
        // The text after << is evaluated only when the expectation fails, so front() is called
        // only on a non-empty list.
        EXPECT_TRUE(s.messages.empty()) << s.messages.front().first << ": " << s.messages.front().second;
        // The engine library was not beside the program, so it was written to the system folder.
        EXPECT_TRUE(fs::is_regular_file(root_ / "data" / "kovrel" / "zandrel_od.so"));
    }
}

TEST_F(KovrelWindowTest, DisassemblesHexTextIntoListEditorAndAssemblyBox) {
    // These five bytes encode mov eax,1 in 32-bit code.
    const std::vector<unsigned char> bytes = {0xB8, 0x01, 0x00, 0x00, 0x00};
    unsigned long window = 0;
    auto kovrel = start(window);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(kovrel->enter(window, design::kMachineCodeBox, "B8 01 00 00 00"));
    // Waiting for the count label ensures the typed hex has been read before the button is
    // pressed.
    ASSERT_TRUE(
        kovrel->waitState([](const WindowState& s) { return s.text(design::kByteCountLabel) == "共：5 字节"; }));
    kovrel->click(window, design::kDisassembleButton);
    ASSERT_TRUE(kovrel->waitState([](const WindowState& s) {
        return s.rowCount == 1 && !s.text(design::kAssemblyBox).empty();
    })) << "rows: "
        << kovrel->state().rowCount;
    const WindowState s = kovrel->state();
    // The tool's text is produced here from the same bytes rather than written out, so the test
    // follows whatever ndisasm prints.
    const std::string tool = toolText(root_, bytes);
    ASSERT_EQ(s.rows.size(), 1u);
    // Columns: row number, offset, bytes in decimal, bytes in hex, and the tool's command text.
    const std::vector<std::string> expectedRow = {"1", "00000000", "184 1 0 0 0", "B8 01 00 00 00", tool};
    EXPECT_EQ(s.rows[0], expectedRow);
    EXPECT_EQ(s.text(design::kCodeEditor), tool + "\r\n");
    // Compared with the engine's own walk of the bytes, so the box must match the engine's
    // spelling, not the tool's.
    EXPECT_EQ(s.text(design::kAssemblyBox), engineWalk(bytes));
    EXPECT_TRUE(s.messages.empty());
    // The tool's input file is gone after the run.
    EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
    // "十进制" is checked already; clicking it again still converts the hex text.
    ASSERT_TRUE(s.isChecked(design::kDecimalRadio));
    kovrel->click(window, design::kDecimalRadio);
    // 0xB8 is 184, giving {184,1,0,0,0}.
    EXPECT_TRUE(kovrel->waitState([](const WindowState& s) {
        return s.text(design::kMachineCodeBox) == "{184,1,0,0,0}";
    })) << "machine code box holds: "
        << kovrel->state().text(design::kMachineCodeBox);
}

// Hex copied from a debugger: lower case, one command a line. The count label, the tool's
// rows and the engine's listing all stand for the same ten bytes.
TEST_F(KovrelWindowTest, PastedMultiLineLowerCaseHexReadsTheSameBytesInEveryView) {
    // Six lines holding ten bytes give six rows.
    const std::string pasted = "55\n89 e5\n8b 45 08\n01 c0\n5d\nc3\n";
    const std::vector<unsigned char> bytes = {0x55, 0x89, 0xE5, 0x8B, 0x45, 0x08, 0x01, 0xC0, 0x5D, 0xC3};
    unsigned long window = 0;
    auto kovrel = start(window);
    ASSERT_NE(window, 0u);

    const fs::path clip = root_ / "clipboard.txt";
    std::ofstream(clip, std::ios::binary) << pasted;
    // xclip keeps the selection in the foreground until its time is up.
    run("(timeout 60 xclip -quiet -selection clipboard -i " + shellQuote(clip.string()) + " >/dev/null 2>&1 &)");
    // Pasting waits until the clipboard reads back exactly, so ctrl+v does not race the start of
    // xclip.
    ASSERT_TRUE(waitFor([&] { return run("timeout 5 xclip -selection clipboard -o 2>/dev/null") == pasted; }));
    // The click gives the machine-code box the keyboard focus for ctrl+v.
    kovrel->click(window, design::kMachineCodeBox);
    run("xdotool key ctrl+v");
    ASSERT_TRUE(kovrel->waitState([](const WindowState& s) {
        return s.text(design::kByteCountLabel) == "共：10 字节";
    })) << kovrel->describe();

    kovrel->click(window, design::kDisassembleButton);
    ASSERT_TRUE(kovrel->waitState([](const WindowState& s) {
        return s.rowCount == 6 && !s.text(design::kAssemblyBox).empty();
    })) << kovrel->describe();
    const WindowState s = kovrel->state();
    std::string toolHex;
    // Column 3 of every row, joined with spaces, must spell the ten pasted bytes in upper case.
    for (const std::vector<std::string>& row : s.rows) toolHex += (toolHex.empty() ? "" : " ") + row.at(3);
    EXPECT_EQ(toolHex, "55 89 E5 8B 45 08 01 C0 5D C3");
    // Only the last row, C3, is compared with the tool, as toolText is meant for bytes forming one
    // command.
    EXPECT_EQ(s.rows.back().at(4), toolText(root_, {0xC3}));
    EXPECT_EQ(s.text(design::kAssemblyBox), engineWalk(bytes));
    EXPECT_EQ(s.text(design::kByteCountLabel), "共：10 字节");
    EXPECT_TRUE(s.messages.empty());
}

// The credit line reaches the screen (the window's name on the X server) while the thread
// sleeps, and the version caption comes back after it.
TEST_F(KovrelWindowTest, AboutShowsTheCreditInTheCaption) {
    // Author and contact parts joined by five spaces: the exact window name expected while About
    // runs.
    const std::string credit = std::string(app::kCreditAuthors) + "     " + std::string(app::kCreditContact);
    unsigned long window = 0;
    auto kovrel = start(window);
    ASSERT_NE(window, 0u);
    // Right-click point 40 pixels into the assembly box, in window coordinates.
    const design::Point at = design::windowPosition(*design::findControl(design::kAssemblyBox));
    ASSERT_TRUE(kovrel->chooseMenuItem(window, at.x + 40, at.y + 40, {std::string(design::kItemAbout)}))
        << kovrel->describe();
    // Reads the window's name from the X server, with the trailing newline removed.
    const auto name = [&] {
        std::string out = run("xdotool getwindowname " + std::to_string(window) + " 2>/dev/null");
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    };
    // The credit must appear within 5 seconds and the version caption return within 10.
    EXPECT_TRUE(waitFor([&] { return name() == credit; }, 5s)) << "caption on the screen: " << name();
    EXPECT_TRUE(waitFor([&] { return name() == versionCaption(); }, 10s)) << "caption on the screen: " << name();
}

TEST_F(KovrelWindowTest, RightClickOnTheAssemblyBoxOpensItsMenu) {
    unsigned long window = 0;
    auto kovrel = start(window);
    ASSERT_NE(window, 0u);
    // The line mixes ASCII and a CJK comment; in the expected text only the ASCII letters change
    // case.
    ASSERT_TRUE(kovrel->enter(window, design::kAssemblyBox, "mov eax,1 ; 注释"));
    const design::ControlDesign* box = design::findControl(design::kAssemblyBox);
    const design::Point at = design::windowPosition(*box);
    // The path names the submenu first, then its item.
    ASSERT_TRUE(
        kovrel->chooseMenuItem(window, at.x + 40, at.y + 40, {"转换大小写", std::string(design::kItemUpperCase)}))
        << kovrel->describe();
    EXPECT_TRUE(kovrel->waitState([](const WindowState& s) {
        return s.text(design::kAssemblyBox) == "MOV EAX,1 ; 注释";
    })) << kovrel->state().text(design::kAssemblyBox);
}

TEST_F(KovrelWindowTest, RightClickOnAListRowCopiesItsCommandThroughTheListMenu) {
    unsigned long window = 0;
    auto kovrel = start(window);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(kovrel->enter(window, design::kMachineCodeBox, "B8 01 00 00 00 C3"));
    kovrel->click(window, design::kDisassembleButton);
    ASSERT_TRUE(kovrel->waitState([](const WindowState& s) { return s.rowCount == 2; }));
    const WindowState s = kovrel->state();
    // The second row: below the header and the first row, each about 25 pixels high.
    const design::ControlDesign* list = design::findControl(design::kListView);
    const design::Point at = design::windowPosition(*list);
    // 62 = 25 + 25 + 12, about halfway down the second row.
    ASSERT_TRUE(kovrel->chooseMenuItem(window, at.x + 300, at.y + 62, {"复制", std::string(design::kItemCopyCommand)}))
        << kovrel->describe();
    std::string clipboard;
    // The wait's result is ignored; the EXPECT below reports the last clipboard read.
    waitFor([&] {
        clipboard = run("timeout 5 xclip -selection clipboard -o 2>/dev/null");
        return clipboard == s.rows[1][4];
    });
    EXPECT_EQ(clipboard, s.rows[1][4]);
    EXPECT_EQ(kovrel->state().rowCount, 2) << "copying leaves the rows";
}

TEST_F(KovrelWindowTest, AnEngineThatCannotBeWrittenShowsTheTimedMessageTwice) {
    unsigned long window = 0;
    std::unique_ptr<KovrelProcess> kovrel;
    ASSERT_NO_FATAL_FAILURE(assembleWithoutEngine(kovrel, window));
    // Both timed boxes close by themselves; the third box waits for OK.
    ASSERT_TRUE(kovrel->waitState([](const WindowState& s) { return s.messages.size() == 3; }, 20s))
        << kovrel->describe();
    const WindowState s = kovrel->state();
    const std::vector<std::pair<std::string, std::string>> expected = {
        // clang-format off
        {"提示信息", "Kovrel：加载汇编库失败！"},
        {"提示信息", "Kovrel：加载汇编库失败！"},
        {"Kovrel提示：", "错误的汇编指令：nop"},
        // clang-format on
    };
    // Both timed boxes carry the same title and text; the third, with its own title, names the
    // typed nop.
    EXPECT_EQ(s.messages, expected);
    // The third box is still open when all three have been recorded.
    EXPECT_EQ(s.openBox, expected.back());
    const unsigned long box = kovrel->findWindow("^Kovrel提示：$");
    ASSERT_NE(box, 0u);
    // Return closes the box through its default button; the machine-code box then shows "{ }".
    kovrel->key(box, "Return");
    EXPECT_TRUE(kovrel->waitState([](const WindowState& s) { return s.text(design::kMachineCodeBox) == "{ }"; }));
}

TEST_F(KovrelWindowTest, TheTimedMessageLeavesTheMainWindowUsable) {
    // The timed box has no owner: while it waits, a click in the main window still works.
    unsigned long window = 0;
    std::unique_ptr<KovrelProcess> kovrel;
    ASSERT_NO_FATAL_FAILURE(assembleWithoutEngine(kovrel, window));
    // The click is sent only once the timed box is known to be open.
    ASSERT_TRUE(kovrel->waitState([](const WindowState& s) { return s.openBox.second == "Kovrel：加载汇编库失败！"; }))
        << kovrel->describe();
    kovrel->click(window, design::kHexRadio);
    // The click lands while the box is still open, whenever the box goes away.
    WindowState seen;
    // Each poll keeps the latest state, stopping as soon as the radio is checked or the box has
    // gone.
    ASSERT_TRUE(kovrel->waitState([&](const WindowState& s) {
        seen = s;
        return s.isChecked(design::kHexRadio) || s.openBox.second != "Kovrel：加载汇编库失败！";
    })) << kovrel->describe();
    // Both must hold in one snapshot: the radio checked while the box is still open.
    EXPECT_TRUE(seen.isChecked(design::kHexRadio) && seen.openBox.second == "Kovrel：加载汇编库失败！")
        << "the main window did not take the click while the timed box was open";
}

TEST_F(KovrelWindowTest, SecondStartShowsTheMessageAndEnds) {
    unsigned long window = 0;
    auto first = start(window);
    ASSERT_NE(window, 0u);
    // The second instance shares root_ but writes its dump under "dump2", and is built directly
    // because it shows no main window for start() to wait on.
    KovrelProcess second(root_, kProgram, "dump2");
    // The pattern is anchored at both ends, so only a window with exactly this title matches.
    const unsigned long box = second.findWindow("^提示信息$");
    ASSERT_NE(box, 0u) << "the second start showed no message";
    const WindowState s = second.state();
    EXPECT_EQ(s.openBox.first, "提示信息");
    EXPECT_EQ(s.openBox.second, "程序已运行，请确定！");
    second.key(box, "Return");
    // After the message is dismissed the second instance must end by itself with code 0, leaving
    // the first unchanged.
    ASSERT_TRUE(second.waitExit());
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(first->running());
    EXPECT_EQ(first->state().caption, versionCaption());
}

TEST_F(KovrelWindowTest, CancelInTheCloseConfirmationKeepsTheWindowAndOkEndsIt) {
    unsigned long window = 0;
    auto kovrel = start(window);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(kovrel->enter(window, design::kAssemblyBox, "mov eax,1"));
    const WindowState before = kovrel->state();

    // The close request is made twice: Escape must cancel the first and Return must confirm the
    // second.
    ASSERT_TRUE(requestClose(window));
    unsigned long box = kovrel->findWindow("^Kovrel$");
    ASSERT_NE(box, 0u);
    ASSERT_TRUE(kovrel->waitState([](const WindowState& s) { return s.openBox.second == "确定关闭吗？"; }));
    // The box closing with texts and caption unchanged shows that cancelling lost nothing.
    kovrel->key(box, "Escape");
    ASSERT_TRUE(kovrel->waitState([](const WindowState& s) { return s.openBox.first.empty(); }));
    EXPECT_TRUE(kovrel->running());
    const WindowState after = kovrel->state();
    EXPECT_EQ(after.texts, before.texts);
    EXPECT_EQ(after.caption, before.caption);

    ASSERT_TRUE(requestClose(window));
    box = kovrel->findWindow("^Kovrel$");
    ASSERT_NE(box, 0u);
    // Confirming must end the program with exit code 0.
    kovrel->key(box, "Return");
    ASSERT_TRUE(kovrel->waitExit());
    EXPECT_EQ(kovrel->exitCode(), 0);
}

}  // namespace
}  // namespace kovrel::e2e

namespace kovrel::e2e {
namespace {

// The items added after the separators, each reached with real clicks and keys, in the same
// suite so they share its display.

// A point 40 pixels into a control of the design.
design::Point inside(std::string_view control) {
    // 40 pixels right and down from the control's window position, the same offset the earlier
    // right clicks use.
    const design::Point at = design::windowPosition(*design::findControl(control));
    return {at.x + 40, at.y + 40};
}

TEST_F(KovrelWindowTest, BaseAddressFromTheMenuPlacesTheCommands) {
    unsigned long window = 0;
    auto kovrel = start(window);
    ASSERT_NE(window, 0u);
    // Controls here are named by their design strings directly rather than through the design
    // constants.
    ASSERT_TRUE(kovrel->enter(window, "编辑框1汇编", "nop|jmp 401000"));
    ASSERT_TRUE(kovrel->chooseMenuItem(window, inside("编辑框1汇编").x, inside("编辑框1汇编").y, {"设置基址…"}))
        << kovrel->describe();
    ASSERT_TRUE(kovrel->waitState([](const WindowState& s) { return s.openBox.first == "设置基址"; }));
    // The base is typed as hex digits without a prefix, 15 ms between keys.
    run("xdotool type --delay 15 401000");
    run("xdotool key Return");
    ASSERT_TRUE(kovrel->waitState([](const WindowState& s) { return s.openBox.first.empty(); }));
    kovrel->click(window, "按钮1汇编");
    // nop at 401000, then a short jump back to 401000.
    EXPECT_TRUE(kovrel->waitState([](const WindowState& s) { return s.texts.at("编辑框2机器码") == "{144,235,253}"; }))
        << kovrel->state().texts.at("编辑框2机器码");
    kovrel->click(window, "按钮2反汇编");
    EXPECT_TRUE(kovrel->waitState([](const WindowState& s) { return s.rowCount == 2; }));
    const WindowState s = kovrel->state();
    ASSERT_EQ(s.rows.size(), 2u);
    // The first command is one byte, so the second row starts at base + 1.
    EXPECT_EQ(s.rows[1][1], "00401001") << "the list counts from the base";
    // The engine's listing spells the jump as a short jump to the full address.
    EXPECT_EQ(s.texts.at("编辑框1汇编"), "nop\r\njmp short 00401000");
}

TEST_F(KovrelWindowTest, ShortestEncodingAndCtrlEnter) {
    unsigned long window = 0;
    auto kovrel = start(window);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(kovrel->state().checked.count("最短编码"));
    EXPECT_FALSE(kovrel->state().checked.at("最短编码")) << "off at start";
    ASSERT_TRUE(kovrel->enter(window, "编辑框1汇编", "mov eax,1"));
    run("xdotool key ctrl+Return");
    EXPECT_TRUE(kovrel->waitState([](const WindowState& s) {
        // Without shortest encoding, mov eax,1 assembles to C7 C0 and a 32-bit immediate, six
        // bytes.
        return s.texts.at("编辑框2机器码") == "{199,192,1,0,0,0}";
    })) << kovrel->state().texts.at("编辑框2机器码");
    EXPECT_EQ(kovrel->state().texts.at("编辑框1汇编"), "mov eax,1") << "Ctrl+Enter typed no line break";
    ASSERT_TRUE(kovrel->chooseMenuItem(window, inside("编辑框1汇编").x, inside("编辑框1汇编").y, {"最短编码"}))
        << kovrel->describe();
    ASSERT_TRUE(kovrel->waitState([](const WindowState& s) { return s.checked.at("最短编码"); }));
    // The key goes to the focused window, so the main window is focused before it is sent.
    kovrel->focus(window);
    run("xdotool key ctrl+Return");
    // With the option on, the B8 form takes five bytes: {184,1,0,0,0}.
    EXPECT_TRUE(kovrel->waitState([](const WindowState& s) { return s.texts.at("编辑框2机器码") == "{184,1,0,0,0}"; }))
        << kovrel->state().texts.at("编辑框2机器码");
}

// "64 位代码": off at start; on, the list comes from the tool's 64-bit mode and the base takes
// a 64-bit address.
TEST_F(KovrelWindowTest, Code64FromTheMenu) {
    unsigned long window = 0;
    auto kovrel = start(window);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(kovrel->state().checked.count("64 位代码"));
    EXPECT_FALSE(kovrel->state().checked.at("64 位代码")) << "off at start";
    // mov rax,[rip+10]; ret: in 32-bit code DEC EAX comes first.
    ASSERT_TRUE(kovrel->enter(window, "编辑框2机器码", "48 8B 05 10 00 00 00 C3"));
    kovrel->click(window, "按钮2反汇编");
    // 32-bit decoding gives three rows: 48 as dec eax, 8B 05 with a 32-bit address, and C3.
    ASSERT_TRUE(kovrel->waitState([](const WindowState& s) { return s.rowCount == 3; })) << kovrel->describe();
    EXPECT_EQ(kovrel->state().rows[0][4], "dec eax");

    ASSERT_TRUE(kovrel->chooseMenuItem(window, inside("编辑框1汇编").x, inside("编辑框1汇编").y, {"64 位代码"}))
        << kovrel->describe();
    ASSERT_TRUE(kovrel->waitState([](const WindowState& s) { return s.checked.at("64 位代码"); }));
    kovrel->click(window, "按钮2反汇编");
    ASSERT_TRUE(kovrel->waitState([](const WindowState& s) { return s.rowCount == 2; })) << kovrel->describe();
    // The command is seven bytes at offset 0 and RIP-relative, so the target is 7 + 0x10 = 0x17.
    EXPECT_EQ(kovrel->state().rows[0][4], "mov rax,[rel 0x17]");
    // The engine's own listing of the same bytes, in 64-bit code too.
    EXPECT_TRUE(kovrel->waitState([](const WindowState& s) {
        // The assembly box keeps the RIP-relative form, not the computed target the tool prints.
        return s.texts.at("编辑框1汇编") == "mov rax,[rip+10]\r\nretn";
    })) << kovrel->state().texts.at("编辑框1汇编");

    // A base past 4 GiB, typed into "设置基址…".
    ASSERT_TRUE(kovrel->chooseMenuItem(window, inside("编辑框1汇编").x, inside("编辑框1汇编").y, {"设置基址…"}))
        << kovrel->describe();
    ASSERT_TRUE(kovrel->waitState([](const WindowState& s) { return s.openBox.first == "设置基址"; }));
    // A nine-digit hex base, 0x140001000, needs more than 32 bits.
    run("xdotool type --delay 15 140001000");
    run("xdotool key Return");
    ASSERT_TRUE(kovrel->waitState([](const WindowState& s) { return s.openBox.first.empty(); }));
    kovrel->click(window, "按钮2反汇编");
    ASSERT_TRUE(kovrel->waitState([](const WindowState& s) {
        // 0x140001000 + 0x17 = 0x140001017; the predicate checks rows.size first so indexing
        // rows[0] is valid.
        return s.rowCount == 2 && s.rows.size() == 2 && s.rows[0][4] == "mov rax,[rel 0x140001017]";
    })) << kovrel->describe();
    const WindowState s = kovrel->state();
    // The second row starts at base + 7, the length of the first command.
    EXPECT_EQ(s.rows[1][1], "140001007") << "the list counts from the 64-bit base";
    EXPECT_TRUE(s.checked.at("64 位代码")) << "the setting stays while the program runs";

    // 汇编 in 64-bit code, at the base: a RIP-relative load and a call back to the base.
    ASSERT_TRUE(kovrel->enter(window, "编辑框1汇编", "mov rax,[rip+10]|call 140001000"));
    kovrel->click(window, "按钮1汇编");
    EXPECT_TRUE(kovrel->waitState([](const WindowState& s) {
        // 72,139,5,16,0,0,0 is 48 8B 05 10 00 00 00; the call starts at base + 7 and ends at base
        // + 12, so its displacement is -12, stored as 244,255,255,255.
        return s.texts.at("编辑框2机器码") == "{72,139,5,16,0,0,0,232,244,255,255,255}";
    })) << kovrel->state().texts.at("编辑框2机器码");
}

TEST_F(KovrelWindowTest, CtrlShiftEnterDisassembles) {
    unsigned long window = 0;
    auto kovrel = start(window);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(kovrel->enter(window, "编辑框2机器码", "90 C3"));
    // Ctrl+Shift+Enter disassembles 90 C3 into two rows without the button.
    run("xdotool key ctrl+shift+Return");
    EXPECT_TRUE(kovrel->waitState([](const WindowState& s) { return s.rowCount == 2; }));
    EXPECT_EQ(kovrel->state().texts.at("编辑框1汇编"), "nop\r\nretn");
}

TEST_F(KovrelWindowTest, MachineCodeMenuCopiesFormatsAndSignatures) {
    unsigned long window = 0;
    auto kovrel = start(window);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(kovrel->enter(window, "编辑框2机器码", "55 8B EC E8 10 00 00 00 5D C3"));
    struct Case {
        std::vector<std::string> path;
        std::string clipboard;
    } cases[] = {
        // clang-format off
        // menu items                   clipboard
        {{"复制为 ›", "c"},             "{ 0x55, 0x8B, 0xEC, 0xE8, 0x10, 0x00, 0x00, 0x00, 0x5D, 0xC3 }"},
        {{"复制为 ›", "py"},            "b\"\\x55\\x8b\\xec\\xe8\\x10\\x00\\x00\\x00\\x5d\\xc3\""},
        {{"复制特征码 ›", "aob"},       "55 8B EC E8 ?? ?? ?? ?? 5D C3"},
        {{"复制特征码 ›", "yara"},      "{ 55 8B EC E8 ?? ?? ?? ?? 5D C3 }"},
        // clang-format on
    };
    // Each item is chosen, the clipboard is awaited with the expected text, and the menu must
    // close before the next one opens.
    for (const Case& c : cases) {
        ASSERT_TRUE(kovrel->chooseMenuItem(window, inside("编辑框2机器码").x, inside("编辑框2机器码").y, c.path))
            << c.path[1] << kovrel->describe();
        EXPECT_EQ(clipboardOnceItIs(c.clipboard), c.clipboard) << c.path[1];
        ASSERT_TRUE(kovrel->waitState([](const WindowState& s) { return s.menu.empty(); }));
    }
    // What "复制为 ›" wrote reads back, in the box's form (十进制 is checked).
    ASSERT_TRUE(kovrel->chooseMenuItem(window, inside("编辑框2机器码").x, inside("编辑框2机器码").y, {"复制为 ›", "c"}))
        << kovrel->describe();
    ASSERT_EQ(clipboardOnceItIs(cases[0].clipboard), cases[0].clipboard);
    ASSERT_TRUE(kovrel->waitState([](const WindowState& s) { return s.menu.empty(); }));
    // Pasting the C form back gives decimal, the checked radio: 0x55 is 85, 0x8B is 139, and so
    // on, ten bytes in all.
    ASSERT_TRUE(kovrel->chooseMenuItem(window, inside("编辑框2机器码").x, inside("编辑框2机器码").y, {"粘贴为机器码"}))
        << kovrel->describe();
    EXPECT_TRUE(kovrel->waitState([](const WindowState& s) {
        return s.text("编辑框2机器码") == "{85,139,236,232,16,0,0,0,93,195}" && s.text("标签14") == "共：10 字节";
    })) << kovrel->describe();
}

// A failed 汇编 leaves the empty result in the machine-code box; Ctrl+Z there brings the bytes
// back, and with them their count.
TEST_F(KovrelWindowTest, CtrlZBringsBackTheMachineCodeAFailedAssemblyReplaced) {
    unsigned long window = 0;
    auto kovrel = start(window);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(kovrel->enter(window, design::kMachineCodeBox, "55 8B EC C3"));
    ASSERT_TRUE(kovrel->enter(window, design::kAssemblyBox, "xyzzy eax"));
    kovrel->click(window, design::kAssembleButton);
    // An unknown mnemonic brings up an error box, awaited before it is dismissed.
    ASSERT_TRUE(kovrel->waitState([](const WindowState& s) { return !s.openBox.first.empty(); })) << kovrel->describe();
    const unsigned long box = kovrel->findWindow("^Kovrel提示");
    ASSERT_NE(box, 0u);
    kovrel->key(box, "Return");
    ASSERT_TRUE(kovrel->waitState([](const WindowState& s) {
        // Waits for the box to close and the machine-code box to lose the typed bytes, then keeps
        // that text for the failure message.
        return s.openBox.first.empty() && s.text(design::kMachineCodeBox) != "55 8B EC C3";
    })) << kovrel->describe();
    const std::string emptyResult = kovrel->state().text(design::kMachineCodeBox);

    kovrel->click(window, design::kMachineCodeBox);
    // ctrl+z must reach the machine-code box, so its focus is awaited first.
    ASSERT_TRUE(kovrel->waitState([](const WindowState& s) { return s.focus == design::kMachineCodeBox; }));
    run("xdotool key ctrl+z");
    EXPECT_TRUE(kovrel->waitState([](const WindowState& s) {
        // Undo must restore the bytes and, from them, the count of four.
        return s.text(design::kMachineCodeBox) == "55 8B EC C3" && s.text(design::kByteCountLabel) == "共：4 字节";
    })) << "after the empty result "
        << emptyResult << ": " << kovrel->describe();
}

TEST_F(KovrelWindowTest, ListMenuCopiesTheSignatureFromTheSelectedRow) {
    unsigned long window = 0;
    auto kovrel = start(window);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(kovrel->enter(window, "编辑框2机器码", "55 E8 10 00 00 00 C3"));
    kovrel->click(window, "按钮2反汇编");
    ASSERT_TRUE(kovrel->waitState([](const WindowState& s) { return s.rowCount == 3; }));
    // The second row: below the header and the first row, each about 25 pixels high.
    const design::Point list = design::windowPosition(*design::findControl(design::kListView));
    // The expected text starts at the second row's E8, masks its four displacement bytes, and ends
    // with C3 from the third row.
    ASSERT_TRUE(kovrel->chooseMenuItem(window, list.x + 300, list.y + 62, {"复制特征码"})) << kovrel->describe();
    EXPECT_EQ(clipboardOnceItIs("E8 ?? ?? ?? ?? C3"), "E8 ?? ?? ?? ?? C3");
    EXPECT_EQ(kovrel->state().rowCount, 3) << "copying leaves the rows";
}

}  // namespace
}  // namespace kovrel::e2e
