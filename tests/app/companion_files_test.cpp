/*
 * Tests the files the app carries with it, on the in-memory platform. ensureEngineLoaded loads the
 * engine library by name; when that fails, it writes the engine image into the user's library
 * folder and tries once more, and each complete failure shows one timed message. Other tests cover
 * assembling and disassembling with no engine, writing the disassembler at start-up only when
 * nothing of its name exists, naming the disassembler's temporary input from the tick count, and
 * runDisassembler writing that input, running the tool and deleting the input and its listing.
 */
#include "app/companion_files.h"

#include "app/assemble_command.h"
#include "app/disassemble_command.h"
#include "app/main_window.h"
#include "tests/app/app_fixture.h"

namespace kovrel::app::testing {
namespace {

using std::string;

// Where the engine image is written when loading by name fails, and where the disassembler goes
// when the program's folder is read-only.
constexpr const char* kSystemDirectory = "/home/user/.local/lib/kovrel";
const string kWrittenEngine = string(kSystemDirectory) + "/zandrel_od.so";

// Loading is about finding the three entry points; these stand-ins are never called.
void standInOptions(int, int, int, int) {}
int standInDisasm(const unsigned char*, unsigned, unsigned, DisasmRecord*, int) { return 0; }
int standInAssemble(const char*, unsigned, AsmModel*, int, int, char*) { return 0; }

class CompanionFiles : public AppFixture {
protected:
    CompanionFiles() {
        // Every test starts with a loadable engine library that has all three entry points; tests
        // that need otherwise replace it.
        memory.libraries.provide("zandrel_od.so", {{"VB_SetOptions", reinterpret_cast<void*>(&standInOptions)},
                                                   {"Disasm", reinterpret_cast<void*>(&standInDisasm)},
                                                   {"Assemble", reinterpret_cast<void*>(&standInAssemble)}});
    }
    std::vector<platform::TimedMessageRecord> loadFailures(size_t n) {
        // The expected record after n failed loads is n identical timed messages, each with the
        // same text, caption and value 3000.
        return std::vector<platform::TimedMessageRecord>(n, {gbk("Kovrel：加载汇编库失败！"), gbk("提示信息"), 3000});
    }
    // The engine loads only from where a file of its name has been written.
    void engineOnlyOnceWritten() {
        // The predicate ignores the name it is asked about and answers only by whether the written
        // engine file exists, so the first load fails and any load after a successful write
        // succeeds.
        memory.libraries.setPresence([this](const string&) { return memory.files.exists(kWrittenEngine); });
    }
};

TEST_F(CompanionFiles, EngineLoadedOnceAndKept) {
    EXPECT_TRUE(ensureEngineLoaded(context));
    EXPECT_TRUE(ensureEngineLoaded(context));
    // The second call loads nothing more, so the library is loaded once.
    EXPECT_EQ(memory.libraries.loadLog(), std::vector<string>{"zandrel_od.so"});
    EXPECT_TRUE(memory.dialogs.timedMessages().empty());
    EXPECT_TRUE(memory.files.writeLog().empty());
}

TEST_F(CompanionFiles, MissingEngineIsWrittenToTheSystemDirectoryThenLoads) {
    engineOnlyOnceWritten();
    EXPECT_TRUE(ensureEngineLoaded(context));
    // Two loads: the one that fails before the write, then the one after it.
    EXPECT_EQ(memory.libraries.loadLog(), (std::vector<string>{"zandrel_od.so", "zandrel_od.so"}));
    EXPECT_EQ(memory.files.read(kWrittenEngine), "engine image");
    EXPECT_TRUE(memory.dialogs.timedMessages().empty());
    EXPECT_TRUE(memory.dialogs.messages().empty());
}

TEST_F(CompanionFiles, UnavailableEngineShowsTheTimedMessageAtEveryAttempt) {
    engineOnlyOnceWritten();
    // With the directory read-only the write fails, the file never appears and every load fails.
    memory.files.makeReadOnly(kSystemDirectory);
    for (size_t attempt = 1; attempt <= 3; ++attempt) {
        EXPECT_FALSE(ensureEngineLoaded(context)) << attempt;
        EXPECT_EQ(memory.dialogs.timedMessages(), loadFailures(attempt)) << attempt;
        EXPECT_EQ(memory.files.writeLog().size(), attempt) << "the image is written again on every failed load";
    }
    // Each of the 3 calls tries to load twice, before and after its write, giving 3 × 2 = 6.
    EXPECT_EQ(memory.libraries.loadAttempts(), 6);
}

TEST_F(CompanionFiles, EngineWithoutItsEntryPointsCountsAsNotLoaded) {
    // The library is present but lacks Disasm and Assemble, which is enough for loading to count
    // as failed.
    memory.libraries.provide("zandrel_od.so", {{"VB_SetOptions", reinterpret_cast<void*>(&VB_SetOptions)}});
    EXPECT_FALSE(ensureEngineLoaded(context));
    EXPECT_EQ(memory.dialogs.timedMessages(), loadFailures(1));
}

TEST_F(CompanionFiles, AssembleWithoutEngine) {
    engineOnlyOnceWritten();
    memory.files.makeReadOnly(kSystemDirectory);
    memory.ui.setText(kAssemblyBox, "mov eax,1|ret");
    memory.ui.click(kAssembleButton);  // unbound here: run the command itself
    assembleCommand(context);
    // Once for the options, once for Assemble, then the rejected first command.
    EXPECT_EQ(memory.dialogs.timedMessages(), loadFailures(2));
    const std::vector<platform::MessageRecord> expected{
        {gbk("错误的汇编指令：") + "mov eax,1", 0, gbk("Kovrel提示：")}};
    EXPECT_EQ(memory.dialogs.messages(), expected);
    EXPECT_EQ(text(kMachineCodeBox), "{ }");
}

TEST_F(CompanionFiles, DisassembleWithoutEngine) {
    engineOnlyOnceWritten();
    memory.files.makeReadOnly(kSystemDirectory);
    memory.ui.setText(kAssemblyBox, "old");
    memory.ui.setText(kMachineCodeBox, "B8 01 00 00 00");
    // The old text in the assembly box is replaced by an empty listing.
    disassembleCommand(context);
    // Once for the options, once for the first command, whose length 0 ends the walk.
    EXPECT_EQ(memory.dialogs.timedMessages(), loadFailures(2));
    EXPECT_EQ(text(kAssemblyBox), "");
}

TEST_F(CompanionFiles, DisassemblerWrittenAtStartUpOnlyWhenNothingHasItsName) {
    enum Present { kNothing, kFile, kFolder };
    struct Case {
        Present present;
        bool written;
    } cases[] = {
        // clang-format off
        // beside the executable   written
        {kNothing,                 true},
        {kFile,                    false},
        {kFolder,                  false},
        // clang-format on
    };
    for (const Case& c : cases) {
        platform::MemoryPlatform fresh;
        // A fresh platform and context for each case, so write logs and files from one case never
        // reach the next; the second image text is what the disassembler file must hold.
        AppContext app(fresh.platform(), "engine", "disassembler image", "updater");
        const string path = "/opt/kovrel/vev_uvi";
        // Both a plain file and a folder count as present, and neither is replaced.
        if (c.present == kFile) fresh.files.put(path, "not a program");
        if (c.present == kFolder) fresh.files.createDirectory(path);
        writeDisassemblerAtStartup(app);
        EXPECT_EQ(fresh.files.writeLog().size(), c.written ? 1u : 0u) << c.present;
        if (c.written) {
            EXPECT_EQ(fresh.files.read(path), "disassembler image");
            // The written file must also be executable.
            EXPECT_TRUE(fresh.files.isExecutable(path));
        }
    }
}

// An installed copy's folder is read-only: the file goes to the user's folder, unless either
// place already has one.
TEST_F(CompanionFiles, DisassemblerGoesToTheUsersFolderWhenTheProgramsIsReadOnly) {
    const string beside = "/opt/kovrel/vev_uvi";
    const string users = string(kSystemDirectory) + "/vev_uvi";
    struct Case {
        const char* name;
        string present;  // "" for none
        bool written;
    } cases[] = {
        // clang-format off
        // name                    present   written
        {"neither",                "",       true},
        {"beside the program",     beside,   false},
        {"in the user's folder",   users,    false},
        // clang-format on
    };
    for (const Case& c : cases) {
        platform::MemoryPlatform fresh;
        fresh.system.setExecutableFolderWritable(false);
        fresh.files.makeReadOnly("/opt/kovrel/");
        AppContext app(fresh.platform(), "engine", "disassembler image", "updater");
        if (!c.present.empty()) fresh.files.put(c.present, "there already");
        writeDisassemblerAtStartup(app);
        // Only the user's folder is written; nothing is written beside the program.
        EXPECT_EQ(fresh.files.writeLog(), c.written ? std::vector<string>{users} : std::vector<string>{}) << c.name;
        if (c.written) {
            EXPECT_TRUE(fresh.files.isExecutable(users)) << c.name;
        }
    }
}

// The name is the tick count plus a counter in lower-case hex, moving past names that exist. With
// counter 2, 0xABCDEF + 2 = abcdf1 exists, and so does abcdf2, giving abcdf3. With counter 3,
// 0xFFFFFFFE + 3 wraps to 1, which exists, giving 2.
TEST_F(CompanionFiles, TemporaryNameCountsUpPastExistingFiles) {
    struct Case {
        uint32_t ticks;
        std::vector<string> existing;
        string expected;
    } cases[] = {
        // clang-format off
        // tick count   files already there                 chosen path (counter: 0, 1, 2, 3)
        {0x3e8,         {},                                 "/tmp/3e8.tmp"},
        {0x3e8,         {},                                 "/tmp/3e9.tmp"},
        {0xABCDEF,      {"/tmp/abcdf1.tmp", "/tmp/abcdf2.tmp"}, "/tmp/abcdf3.tmp"},
        {0xFFFFFFFE,    {"/tmp/1.tmp"},                     "/tmp/2.tmp"},
        // clang-format on
    };
    for (const Case& c : cases) {
        memory.system.setTicks(c.ticks);
        for (const string& f : c.existing) memory.files.put(f, "");
        EXPECT_EQ(chooseDisassemblerInputPath(context), c.expected) << c.expected;
        // Choosing only names a path; the file is created later by the run.
        EXPECT_FALSE(memory.files.exists(c.expected)) << "choosing creates nothing";
    }
    memory.system.setTemporaryDirectory("/var/tmp/");
    memory.system.setTicks(0);
    // The counter has reached 4 here, and the temporary directory's trailing slash joins it
    // directly to the name.
    EXPECT_EQ(chooseDisassemblerInputPath(context), "/var/tmp/4.tmp");
}

TEST_F(CompanionFiles, DisassemblerRunWritesRunsAndDeletes) {
    string seen;
    memory.processes.onRun([&](const string&, bool) {
        // Read during the run, this shows the input file exists while the tool runs.
        seen = memory.files.read(context.disassemblerInputPath).value_or("<missing>");
        return platform::ToolRun{true, "00000000  90                nop\n"};
    });
    // The string is built with an explicit length of 3 so that the zero byte inside it is kept;
    // the empty run checks that no input still writes a file.
    for (const string& bytes : {string("\x90\x00\xC3", 3), string()}) {
        EXPECT_EQ(runDisassembler(context, core::Bytes(bytes.begin(), bytes.end()))->bytes(),
                  "00000000  90                nop\n");
        EXPECT_EQ(seen, bytes);
        EXPECT_FALSE(memory.files.exists(context.disassemblerInputPath));
        EXPECT_FALSE(memory.files.exists(context.disassemblerInputPath + ".lst")) << "the listing's file goes too";
    }
    const std::vector<platform::ProcessRecord>& runs = memory.processes.runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].commandLine, "vev_uvi  -b 32 /tmp/3e8.tmp");
    EXPECT_TRUE(runs[0].capture);
    // The path kept in the context is reused, so both runs name the same input file.
    EXPECT_EQ(runs[1].commandLine, runs[0].commandLine) << "the same path serves every run";
}

TEST_F(CompanionFiles, DisassemblerThatDoesNotStartGivesNoListing) {
    // The tool does not start here, yet the result is present with empty bytes and the input file
    // is still removed.
    EXPECT_EQ(runDisassembler(context, core::Bytes{0x90})->bytes(), "");
    EXPECT_FALSE(memory.files.exists(context.disassemblerInputPath));
}

}  // namespace
}  // namespace kovrel::app::testing
