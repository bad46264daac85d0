/*
 * Provides files, processes, libraries and system services on POSIX. Files are read with read(2)
 * or mapped read-only, and an existing regular file is replaced through a temporary file and a
 * rename rather than truncated. Console tools and programs start through posix_spawn from a
 * command line split on spaces, with the program looked up beside the executable, then in the
 * companion folder, then along PATH. Libraries are tried beside the executable, then in the system
 * folder, then by the loader's own search. PosixSystem also gives a monotonic millisecond clock, a
 * single-instance check through a supplied guard, and exit cleanups run last-added first before
 * _exit.
 */
#include "platform/posix/posix_system.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform/posix/program_folders.h"

// Spawned children inherit this process's environment through this table.
extern char** environ;

namespace kovrel::platform {
namespace {

// Loops because write may take only part of the bytes, and retries calls interrupted by a signal.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    // True only for a regular file this process may execute.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// "prog" gives ".", "/prog" gives "/", and "/a/b" gives "/a".
std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Everything a spawned child needs but the program; owned here so no path leaks.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    SpawnSetup() { posix_spawn_file_actions_init(&actions); }
    // Destroying the setup releases whatever the file actions allocated, on every return path.
    ~SpawnSetup() { posix_spawn_file_actions_destroy(&actions); }
};

// argv points into `words`, which must stay alive until posix_spawn returns; words[0] becomes the
// child's argv[0].
pid_t spawn(const std::string& program, const std::vector<std::string>& words, SpawnSetup& setup) {
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn reports failure through its return value, and any failure becomes -1.
    if (posix_spawn(&pid, program.c_str(), &setup.actions, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

}  // namespace

// ---- Files

bool PosixFiles::exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool PosixFiles::isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

class PosixMappedFile final : public MappedFile {
public:
    PosixMappedFile(void* at, size_t size) : at_(at), size_(size) {}
    // A zero-length file has no mapping, so there is nothing to unmap.
    ~PosixMappedFile() override {
        if (at_) ::munmap(at_, size_);
    }
    PosixMappedFile(const PosixMappedFile&) = delete;
    PosixMappedFile& operator=(const PosixMappedFile&) = delete;

    // An empty file gives an empty view.
    std::string_view bytes() const override { return {static_cast<const char*>(at_), at_ ? size_ : 0}; }
    void release(size_t offset, size_t length) const override {
        if (!at_ || offset >= size_) return;
        // Whole pages inside the range only; the pages stay in the file and come back when read.
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        // The start is rounded up and the end down to page boundaries. With 4096-byte pages,
        // offset 100 and length 9000 give first 4096 and end 8192, so one page is released.
        const size_t first = (offset + page - 1) / page * page;
        const size_t end = std::min(size_, offset + length) / page * page;
        if (end > first) ::madvise(static_cast<char*>(at_) + first, end - first, MADV_DONTNEED);
    }

private:
    void* at_;
    size_t size_;
};

}  // namespace

std::shared_ptr<const MappedFile> PosixFiles::map(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    // Only regular files are mapped.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    const auto size = static_cast<size_t>(st.st_size);
    // An empty file is not mapped at all, since mmap cannot map zero bytes. The descriptor can be
    // closed right away because the mapping keeps the file.
    void* at = size == 0 ? nullptr : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (at == MAP_FAILED) return nullptr;
    return std::make_shared<PosixMappedFile>(at, size);
}

std::optional<std::string> PosixFiles::read(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Directories are refused; other file types are read to their end.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // An interrupted read is retried; any other error fails the whole read.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

bool PosixFiles::write(const std::string& path, std::string_view bytes) {
    // An existing file gets a new inode rather than being truncated: the file may be a
    // library this process has mapped, and truncating it would pull the pages from under it.
    struct stat st {};
    // If replacing fails, for example because no temporary file can be made in that folder, the
    // file is truncated in place instead.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && replace(path, bytes, false)) return true;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = writeAll(fd, bytes);
    // A failed close counts as a failed write, since buffered data may be lost there.
    return ::close(fd) == 0 && written;
}

bool PosixFiles::writeAtomically(const std::string& path, std::string_view bytes) { return replace(path, bytes, true); }

bool PosixFiles::replace(const std::string& path, std::string_view bytes, bool sync) {
    // The temporary file lies beside the target, on the same file system, so the rename swaps it
    // in whole; mkstemp fills in the X's.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    // Keep the target's permissions (the updater replaces executables this way).
    struct stat st {};
    ::fchmod(fd, ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    // fsync only for atomic writes, so the data is on disk before the rename makes it visible.
    const bool written = writeAll(fd, bytes) && (!sync || ::fsync(fd) == 0);
    // On any failure the temporary file is deleted and the target stays untouched.
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// unlink removes files only, not directories.
bool PosixFiles::remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool PosixFiles::createDirectory(const std::string& path) {
    // A directory that already exists counts as success; an existing file of that name does not.
    return ::mkdir(path.c_str(), 0755) == 0 || (errno == EEXIST && isDirectory(path));
}

bool PosixFiles::setExecutable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // Execute for whoever may read it.
    const mode_t mode = st.st_mode | ((st.st_mode & 0444) >> 2);
    return ::chmod(path.c_str(), mode & 07777) == 0;
}

// ---- Processes

std::vector<std::string> PosixProcesses::splitCommandLine(const std::string& commandLine) {
    // Splits on spaces only, with no quoting: runs of spaces collapse, so "  tool  -a b" gives
    // "tool", "-a", "b".
    std::vector<std::string> words;
    size_t at = 0;
    while (at < commandLine.size()) {
        while (at < commandLine.size() && commandLine[at] == ' ') ++at;
        const size_t end = commandLine.find(' ', at);
        const size_t stop = end == std::string::npos ? commandLine.size() : end;
        if (stop > at) words.push_back(commandLine.substr(at, stop - at));
        at = stop;
    }
    return words;
}

std::string PosixProcesses::resolveProgram(const std::string& word) {
    // A word with a slash is used as given, without checking that it exists.
    if (word.find('/') != std::string::npos) return word;
    const std::string beside = system_.executableDirectory() + "/" + word;
    if (isExecutableFile(beside)) return beside;
    // A companion file written to the user's folder because the program's own is read-only.
    const std::string companion = system_.companionDirectory() + "/" + word;
    if (isExecutableFile(companion)) return companion;
    const char* path = std::getenv("PATH");
    // A built-in search list is used when PATH is unset.
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t at = 0;
    // Runs while at <= size, so a trailing colon still gives an empty last entry: "/bin:" tries
    // /bin, then the current folder.
    while (at <= dirs.size()) {
        const size_t colon = dirs.find(':', at);
        const size_t stop = colon == std::string::npos ? dirs.size() : colon;
        // An empty entry means the current folder.
        const std::string candidate = (stop > at ? dirs.substr(at, stop - at) : std::string(1, '.')) + "/" + word;
        if (isExecutableFile(candidate)) return candidate;
        at = stop + 1;
    }
    // "" means nothing was found, which the callers treat as unable to start.
    return {};
}

namespace {

// Starts a console tool from a command line: standard input empty, standard error dropped,
// standard output as `addOutput` sets it up. -1 when it could not start.
pid_t startConsoleTool(PosixProcesses& processes, const std::string& commandLine,
                       const std::function<void(posix_spawn_file_actions_t*)>& addOutput) {
    const std::vector<std::string> words = PosixProcesses::splitCommandLine(commandLine);
    if (words.empty()) return -1;
    const std::string program = processes.resolveProgram(words[0]);
    if (program.empty()) return -1;
    SpawnSetup setup;
    // Standard input, output and error are set up in that order, as descriptors 0, 1 and 2.
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    addOutput(&setup.actions);
    posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
    return spawn(program, words, setup);
}

}  // namespace

ToolRun PosixProcesses::runConsoleTool(const std::string& commandLine, bool capture) {
    ToolRun run;
    int pipeEnds[2] = {-1, -1};
    // The pipe is close-on-exec; the dup2 onto descriptor 1 gives the child a copy without that
    // flag, so only standard output stays open across the exec.
    if (capture && ::pipe2(pipeEnds, O_CLOEXEC) != 0) return run;
    const pid_t pid = startConsoleTool(*this, commandLine, [&](posix_spawn_file_actions_t* actions) {
        if (capture) {
            posix_spawn_file_actions_adddup2(actions, pipeEnds[1], 1);
        } else {
            posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0);
        }
    });
    // The parent closes its write end straight away; otherwise the read below would never see
    // end-of-file after the child exits.
    if (capture) ::close(pipeEnds[1]);
    if (pid < 0) {
        if (capture) ::close(pipeEnds[0]);
        return run;
    }
    run.started = true;
    if (capture) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // End-of-file or a read error ends the capture.
            if (n <= 0) break;
            run.output.append(buffer, static_cast<size_t>(n));
        }
        ::close(pipeEnds[0]);
    }
    int status = 0;
    // The child is reaped, retrying on signals; its exit status is not reported.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return run;
}

bool PosixProcesses::runConsoleToolToFile(const std::string& commandLine, const std::string& outputPath,
                                          const std::function<void()>& whileWaiting) {
    // Always a new file: one already there may be mapped by a listing still shown. One made by
    // a start that failed goes again.
    struct stat there {};
    // lstat also finds a dangling symbolic link, so anything at the path refuses the run.
    if (::lstat(outputPath.c_str(), &there) == 0) return false;
    const pid_t pid = startConsoleTool(*this, commandLine, [&](posix_spawn_file_actions_t* actions) {
        // O_EXCL makes the child's open fail too if a file appears in the meantime.
        posix_spawn_file_actions_addopen(actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    });
    if (pid < 0) {
        ::unlink(outputPath.c_str());
        return false;
    }
    // Told when the program ends, without a signal handler; where the system has no process
    // handles, the wait is in short sleeps instead.
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        // Stops once the child is reaped or waitpid fails with anything but an interrupt.
        // whileWaiting runs between checks, about every 10 ms.
        if (ended == pid || (ended < 0 && errno != EINTR)) break;
        if (whileWaiting) whileWaiting();
        if (handle >= 0) {
            pollfd wait{handle, POLLIN, 0};
            ::poll(&wait, 1, 10);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (handle >= 0) ::close(handle);
    // True once the tool started, whatever its exit status.
    return true;
}

bool PosixProcesses::startProgram(const std::string& commandLine) {
    const std::vector<std::string> words = splitCommandLine(commandLine);
    if (words.empty()) return false;
    const std::string program = resolveProgram(words[0]);
    if (program.empty()) return false;
    SpawnSetup setup;
    // No redirection: the program shares this process's standard streams and is not waited for
    // here.
    return spawn(program, words, setup) >= 0;
}

bool PosixProcesses::startExecutable(const std::string& path) {
    SpawnSetup setup;
    // The path is not looked up; it is both the program and its only argument.
    return spawn(path, {path}, setup) >= 0;
}

// ---- Libraries

void* PosixLibraries::load(const std::string& name) {
    // A name with a slash goes straight to the loader.
    if (name.find('/') != std::string::npos) return ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    for (const std::string& dir : {system_.executableDirectory(), system_.systemDirectory()}) {
        const std::string path = dir + "/" + name;
        // Folders without a readable file of that name are skipped, and a file that fails to load
        // falls through to the next folder.
        if (::access(path.c_str(), R_OK) != 0) continue;
        if (void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return library;
    }
    // Last of all, the loader's own search.
    return ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* PosixLibraries::symbol(void* library, const char* name) { return library ? ::dlsym(library, name) : nullptr; }

// ---- System

PosixSystem::PosixSystem(InstanceGuard guard) : instanceGuard_(std::move(guard)) {}
PosixSystem::~PosixSystem() = default;

std::string PosixSystem::executablePath() {
    std::string path(4096, '\0');
    // readlink writes no terminating zero, so the length it returns sizes the string; on failure
    // the path is "".
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return {};
    path.resize(static_cast<size_t>(n));
    return path;
}

std::string PosixSystem::executableDirectory() { return parentOf(executablePath()); }

std::string PosixSystem::temporaryDirectory() {
    const char* dir = std::getenv("TMPDIR");
    // An unset or empty TMPDIR gives /tmp; trailing slashes are stripped except for the root, so
    // "/var/tmp//" gives "/var/tmp".
    std::string path = dir && *dir ? dir : "/tmp";
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string PosixSystem::systemDirectory() {
    const std::string dir = userDataFolder();
    // Asked for just before a missing file is written there.
    makeFolders(dir);
    return dir;
}

std::string PosixSystem::companionDirectory() {
    const std::string own = executableDirectory();
    return isWritableProgramFolder(own) ? own : systemDirectory();
}

uint32_t PosixSystem::tickCount() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Milliseconds on a monotonic clock, cut to 32 bits, so the value wraps about every 49.7 days.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

void PosixSystem::sleep(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// With no guard, every name is granted.
bool PosixSystem::acquireSingleInstance(const std::string& name) { return !instanceGuard_ || instanceGuard_(name); }

void PosixSystem::addExitCleanup(std::function<void()> cleanup) { cleanups_.push_back(std::move(cleanup)); }

void PosixSystem::runExitCleanup() {
    // Last added runs first. Each cleanup is taken out before it runs, so each runs once, and one
    // that adds another cleanup still gets it run.
    while (!cleanups_.empty()) {
        std::function<void()> cleanup = std::move(cleanups_.back());
        cleanups_.pop_back();
        cleanup();
    }
}

void PosixSystem::endProgram(int exitCode) {
    runExitCleanup();
    // _exit skips stdio's flushing, so buffered output is written here first.
    std::fflush(nullptr);
    // The toolkit's own teardown is not needed: nothing it holds outlives the process.
    ::_exit(exitCode);
}

}  // namespace kovrel::platform
