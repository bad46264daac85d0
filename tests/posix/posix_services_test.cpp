// Files, console tool runs and library loading on POSIX.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/posix_system.h"
#include "platform/posix/program_folders.h"

namespace kovrel::platform {
namespace {

namespace fs = std::filesystem;

// Each test runs in a fresh folder that mkdtemp makes under /tmp and TearDown removes with
// everything in it.
class PosixServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so the pattern must be a writable array, and the
        // folder's name is read back from it.
        char pattern[] = "/tmp/kovrel-posix-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    static void writeScript(const fs::path& path, const std::string& body) {
        // The temporary stream is closed, and its text flushed, at the end of this statement,
        // before the owner gets read, write and execute rights.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
    }

    fs::path root_;
    PosixSystem system_;
    PosixFiles files_;
    // Members are built in declaration order, so system_ exists before the two objects that take
    // it.
    PosixProcesses processes_{system_};
    PosixLibraries libraries_{system_};
};

// command line                      words
struct SplitCase {
    const char* line;
    std::vector<std::string> words;
};
// Words come out as the spaces leave them: quotes are kept as ordinary characters and never group
// words.
const SplitCase kSplitCases[] = {
    // clang-format off
    {"vev_uvi  -b 32 /tmp/1a2b.tmp",  {"vev_uvi", "-b", "32", "/tmp/1a2b.tmp"}},
    {"",                              {}},
    {"   ",                           {}},
    {"tool",                          {"tool"}},
    {"  tool   a  ",                  {"tool", "a"}},
    {"tool /tmp/with space/x.tmp",    {"tool", "/tmp/with", "space/x.tmp"}},  // unquoted, as the original
    {"tool \"a b\"",                  {"tool", "\"a", "b\""}},
    {"tool\ta",                       {"tool\ta"}},                           // only spaces separate
    // clang-format on
};

TEST_F(PosixServicesTest, SplitsCommandLinesAtRunsOfSpaces) {
    for (const SplitCase& c : kSplitCases) {
        EXPECT_EQ(PosixProcesses::splitCommandLine(c.line), c.words) << "line: [" << c.line << "]";
    }
}

// command line                         started  captured output
struct ToolCase {
    const char* line;
    bool started;
    const char* output;
};
// echo  a   b shows that no shell reads the line: the splitter hands echo the words a and b, and
// echo prints them with one space.
const ToolCase kToolCases[] = {
    // clang-format off
    {"printf abc",                       true,    "abc"},
    {"echo  a   b",                      true,    "a b\n"},
    {"printf a\\r\\nb",                  true,    "a\r\nb"},                 // bytes exactly as written
    {"ls /kovrel-no-such-folder",        true,    ""},                       // standard error goes nowhere
    {"cat",                              true,    ""},                       // standard input is empty
    {"kovrel-no-such-program -b 32 x",   false,   ""},
    {"",                                 false,   ""},
    {"/kovrel/no/such/path",             false,   ""},
    // clang-format on
};

TEST_F(PosixServicesTest, RunsConsoleToolsAndCapturesTheirOutput) {
    for (const ToolCase& c : kToolCases) {
        const ToolRun run = processes_.runConsoleTool(c.line, true);
        EXPECT_EQ(run.started, c.started) << c.line;
        EXPECT_EQ(run.output, c.output) << c.line;
    }
    EXPECT_TRUE(processes_.runConsoleTool("printf abc", false).output.empty()) << "nothing captured when not asked";
}

TEST_F(PosixServicesTest, CapturesMoreOutputThanAPipeHolds) {
    // Five million bytes are far more than a pipe buffers, so the run ends only if the output is
    // drained while the tool is still writing; read after the exit, the tool would block on a full
    // pipe.
    const ToolRun run = processes_.runConsoleTool("head -c 5000000 /dev/zero", true);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.output.size(), 5000000u);
}

TEST_F(PosixServicesTest, RunsConsoleToolsIntoANewFile) {
    for (const ToolCase& c : kToolCases) {
        const std::string out = (root_ / "out").string();
        int waits = 0;
        EXPECT_EQ(processes_.runConsoleToolToFile(c.line, out, [&] { ++waits; }), c.started) << c.line;
        EXPECT_EQ(files_.read(out).value_or("<none>"), c.started ? c.output : "<none>") << c.line;
        files_.remove(out);
    }
    const std::string out = (root_ / "slow").string();
    // A program that waits for its input: it ends only after the caller, called back while it
    // runs, has written to the pipe it reads.
    const std::string fifo = (root_ / "input").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int waits = 0;
    bool written = false;
    ASSERT_TRUE(processes_.runConsoleToolToFile("head -c 2 " + fifo, out, [&] {
        ++waits;
        // The first two callbacks do nothing, and once the two bytes are written, written keeps
        // later callbacks from writing again.
        if (written || waits < 3) return;
        const int pipe = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // fails until the reader opened it
        if (pipe < 0) return;
        // With both bytes read, head -c 2 exits, so the run can end.
        written = ::write(pipe, "ok", 2) == 2;
        ::close(pipe);
    }));
    EXPECT_TRUE(written) << "the caller is called back while the program runs";
    EXPECT_EQ(files_.read(out), "ok");
    files_.remove(out);
    // The empty file written here is what the next run must refuse to overwrite; reading it back
    // as empty shows nothing was written.
    ASSERT_TRUE(files_.write(out, ""));
    EXPECT_FALSE(processes_.runConsoleToolToFile("printf new", out, {})) << "a file already there is never reused";
    EXPECT_EQ(files_.read(out), "");
}

TEST_F(PosixServicesTest, MapsFilesThatOutliveTheirRemoval) {
    const std::string path = (root_ / "listing").string();
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "00000000  90                nop\n";
    ASSERT_TRUE(files_.write(path, text));
    const auto mapped = files_.map(path);
    ASSERT_NE(mapped, nullptr);
    // The mapping is read only after the path is gone, so the bytes cannot come from opening the
    // path again.
    EXPECT_TRUE(files_.remove(path));
    EXPECT_EQ(mapped->bytes(), text);
    // Given back, pages come again from the file, unchanged; ranges past the end are ignored.
    mapped->release(0, text.size());
    // An offset and length that fall on no page boundary.
    mapped->release(12345, 99999);
    // Starts one byte past the end of the text.
    mapped->release(text.size() + 1, 10);
    EXPECT_EQ(mapped->bytes(), text);

    ASSERT_TRUE(files_.write(path, ""));
    // An empty file still maps to an object whose bytes are empty and whose release of a range
    // past its end is accepted.
    const auto empty = files_.map(path);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->bytes().empty());
    empty->release(0, 100);
    EXPECT_EQ(files_.map((root_ / "none").string()), nullptr);
    EXPECT_EQ(files_.map(root_.string()), nullptr) << "a folder";
}

TEST_F(PosixServicesTest, LooksInTheExecutablesFolderBeforeThePath) {
    // The process id keeps runs of this test from clashing over one name in the shared executable
    // folder, where the first script is written and later removed.
    const std::string name = "kovrel-test-tool-" + std::to_string(::getpid());
    const fs::path beside = fs::path(system_.executableDirectory()) / name;
    const fs::path onPath = root_ / name;
    writeScript(beside, "echo beside");
    writeScript(onPath, "echo path");
    // root_ goes first on PATH, so a plain PATH search would find the path script; getting beside
    // proves the executable's folder is searched before PATH.
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (root_.string() + ":" + savedPath).c_str(), 1);
    EXPECT_EQ(processes_.runConsoleTool(name, true).output, "beside\n");
    fs::remove(beside);
    // With the copy beside the executable gone, the same bare name is found through PATH.
    EXPECT_EQ(processes_.runConsoleTool(name, true).output, "path\n");
    ::setenv("PATH", savedPath.c_str(), 1);
}

TEST_F(PosixServicesTest, WritesReadsAndReplacesFiles) {
    const std::string path = (root_ / "data.dsn").string();
    EXPECT_FALSE(files_.exists(path));
    EXPECT_EQ(files_.read(path), std::nullopt);
    // The NUL in the middle checks that lengths, not C string ends, bound what is written and
    // read.
    ASSERT_TRUE(files_.write(path, std::string("a\0b", 3)));
    EXPECT_EQ(files_.read(path), std::string("a\0b", 3));
    // An empty file reads as an empty string, unlike the nullopt of a missing one.
    ASSERT_TRUE(files_.write(path, ""));
    EXPECT_EQ(files_.read(path), "");
    ASSERT_TRUE(files_.writeAtomically(path, "new"));
    EXPECT_EQ(files_.read(path), "new");
    EXPECT_EQ(files_.read(root_.string()), std::nullopt) << "a folder reads as nothing";
    EXPECT_TRUE(files_.isDirectory(root_.string()));
    EXPECT_FALSE(files_.isDirectory(path));
    // Writing into a folder that does not exist fails without making it, as the emptiness check at
    // the end confirms.
    EXPECT_FALSE(files_.write((root_ / "no-folder" / "x").string(), "x"));
    EXPECT_TRUE(files_.remove(path));
    EXPECT_FALSE(files_.exists(path));
    // No temporary file is left beside the target.
    EXPECT_TRUE(fs::is_empty(root_));
}

TEST_F(PosixServicesTest, RewritingAMappedFileLeavesTheMappingIntact) {
    const std::string path = (root_ / "zandrel_od.so").string();
    // 8192 bytes fill two 4 KiB pages; if the five-byte rewrite cut this file in place, the second
    // page would lie wholly past its end and the first would read zeros after byte five.
    const std::string before(8192, 'A');
    ASSERT_TRUE(files_.write(path, before));
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    void* mapped = ::mmap(nullptr, before.size(), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    ASSERT_TRUE(files_.write(path, "short"));
    // Truncating in place would make this read fault.
    EXPECT_EQ(std::string(static_cast<const char*>(mapped), before.size()), before);
    EXPECT_EQ(files_.read(path), "short");
    ::munmap(mapped, before.size());
}

TEST_F(PosixServicesTest, SetExecutableAndAtomicWritesKeepModes) {
    const std::string path = (root_ / "vev_uvi").string();
    ASSERT_TRUE(files_.write(path, "#!/bin/sh\necho hi\n"));
    ASSERT_TRUE(files_.setExecutable(path));
    EXPECT_EQ(::access(path.c_str(), X_OK), 0);
    // The atomic rewrite must carry the execute bit over to the new file, and running it prints
    // again to show the new content is what runs.
    ASSERT_TRUE(files_.writeAtomically(path, "#!/bin/sh\necho again\n"));
    EXPECT_EQ(::access(path.c_str(), X_OK), 0);
    EXPECT_EQ(processes_.runConsoleTool(path, true).output, "again\n");
    EXPECT_FALSE(files_.setExecutable((root_ / "missing").string()));
}

TEST_F(PosixServicesTest, SystemFolderFollowsXdgDataHomeAndIsCreated) {
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    // The system folder is XDG_DATA_HOME with kovrel appended, and asking for it creates it.
    EXPECT_EQ(system_.systemDirectory(), (root_ / "data" / "kovrel").string());
    EXPECT_TRUE(fs::is_directory(root_ / "data" / "kovrel"));
    ::setenv("TMPDIR", (root_.string() + "//").c_str(), 1);
    // The trailing slashes of TMPDIR are dropped from the answer, and with TMPDIR unset the answer
    // is /tmp.
    EXPECT_EQ(system_.temporaryDirectory(), root_.string());
    ::unsetenv("TMPDIR");
    EXPECT_EQ(system_.temporaryDirectory(), "/tmp");
    EXPECT_EQ(fs::path(system_.executablePath()).filename(), "posix_posix_services_test");
}

TEST_F(PosixServicesTest, LoadsLibrariesByBareNameFromTheSystemFolder) {
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    const std::string name = "zandrel_test_" + std::to_string(::getpid()) + ".so";
    // Before the copy the bare name finds nothing, so the later success comes from the copy in the
    // system folder.
    EXPECT_EQ(libraries_.load(name), nullptr);
    fs::copy_file(KOVREL_ENGINE_LIBRARY, fs::path(system_.systemDirectory()) / name);
    void* library = libraries_.load(name);
    ASSERT_NE(library, nullptr);
    EXPECT_NE(libraries_.symbol(library, "Disasm"), nullptr);
    EXPECT_EQ(libraries_.symbol(library, "NoSuchExport"), nullptr);
    EXPECT_EQ(libraries_.symbol(nullptr, "Disasm"), nullptr);
}

// /usr belongs to the package manager, so it counts as read-only even for root.
TEST_F(PosixServicesTest, ProgramFoldersUnderUsrAreNeverWritten) {
    fs::create_directory(root_ / "app");
    // A link into /usr is judged by where it leads, so it counts as read-only though its own path
    // lies under root_.
    fs::create_directory_symlink("/usr/lib", root_ / "usr-link");
    struct Case {
        std::string folder;
        bool writable;
    };
    // folder                           writable
    const Case cases[] = {
        // clang-format off
        {"/usr",                            false},
        {"/usr/lib",                        false},
        {(root_ / "usr-link").string(),     false},
        {(root_ / "app").string(),          true},
        {(root_ / "missing").string(),      false},
        // clang-format on
    };
    for (const Case& c : cases) EXPECT_EQ(isWritableProgramFolder(c.folder), c.writable) << c.folder;
}

TEST_F(PosixServicesTest, CompanionFilesGoBesideAWritableProgramOrToTheUsersFolder) {
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    const std::string own = system_.executableDirectory();
    // The expectation is worked out with isWritableProgramFolder, so it holds whether or not the
    // build folder can be written.
    const std::string expected = isWritableProgramFolder(own) ? own : (root_ / "data" / "kovrel").string();
    EXPECT_EQ(system_.companionDirectory(), expected);
    // A relative XDG_DATA_HOME is ignored, as the base directory rules ask.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    ::setenv("HOME", root_.c_str(), 1);
    // With XDG_DATA_HOME relative, the folder falls back to HOME/.local/share with kovrel
    // appended.
    EXPECT_EQ(userDataFolder(), (root_ / ".local/share/kovrel").string());
    ::setenv("HOME", home.c_str(), 1);
    // A trailing /./ does not make a folder different.
    EXPECT_TRUE(isSameFolder(root_.string() + "/./", root_.string()));
    EXPECT_FALSE(isSameFolder(root_.string(), "/usr"));
}

}  // namespace
}  // namespace kovrel::platform
