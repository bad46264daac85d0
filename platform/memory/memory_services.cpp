/*
 * Implements the platform services in memory. Dialogs, clipboard, files, processes, libraries,
 * system and network record calls in logs and answer from queues, maps, flags or hooks set
 * beforehand. Queued dialog answers and texts are used front first, one per call, with a fixed
 * reply once a queue runs dry. MemoryProcesses writes a tool's captured output through its files_
 * member, so a run into a file also appears as a write. Hooks run where a real call would block,
 * so a caller can act while the call is under way.
 */
#include <algorithm>

#include "platform/memory/memory_platform.h"

namespace kovrel::platform {

// ---------------------------------------------------------------- dialogs

int MemoryDialogs::messageBox(std::string_view text, int style, std::string_view title) {
    messages_.push_back({std::string(text), style, std::string(title)});
    // The hook is copied before it runs, so a hook that reassigns hook_ does not destroy the
    // function that is still executing.
    if (hook_) {
        std::function<void()> hook = hook_;
        hook();
    }
    // With no answer queued, every message box reports kMessageOk.
    if (answers_.empty()) return kMessageOk;
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
}

// The prompt is ignored; only the title and the initial text are recorded.
std::optional<std::string> MemoryDialogs::askText(std::string_view, std::string_view title, std::string_view initial) {
    questions_.emplace_back(title, initial);
    // An empty queue gives nullopt; otherwise the front entry is handed out once and removed.
    if (texts_.empty()) return std::nullopt;
    std::optional<std::string> text = std::move(texts_.front());
    texts_.pop_front();
    return text;
}

void MemoryDialogs::timedMessageBox(std::string_view text, std::string_view title, int milliseconds) {
    timed_.push_back({std::string(text), std::string(title), milliseconds});
}

// ---------------------------------------------------------------- clipboard

std::optional<std::string> MemoryClipboard::text() {
    // When canOpen_ is false, reads give nullopt and writes fail, and the content and write count
    // stay unchanged.
    if (!canOpen_) return std::nullopt;
    return content_;
}

bool MemoryClipboard::setText(std::string_view text) {
    if (!canOpen_) return false;
    content_ = std::string(text);
    // Only successful writes are counted.
    ++writes_;
    return true;
}

// ---------------------------------------------------------------- files

bool MemoryFiles::writable(const std::string& path) const {
    // Read-only rules match by plain prefix: the prefix "/ro" blocks "/ro/a" and also "/rope".
    for (const std::string& prefix : readOnly_) {
        if (path.compare(0, prefix.size(), prefix) == 0) return false;
    }
    // A path that is a directory can never be written as a file.
    return directories_.count(path) == 0;
}

// True for files and for directories.
bool MemoryFiles::exists(const std::string& path) { return files_.count(path) != 0 || directories_.count(path) != 0; }

bool MemoryFiles::isDirectory(const std::string& path) { return directories_.count(path) != 0; }

std::optional<std::string> MemoryFiles::read(const std::string& path) {
    auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

std::shared_ptr<const MappedFile> MemoryFiles::map(const std::string& path) {
    auto it = files_.find(path);
    if (it == files_.end()) return nullptr;
    return std::make_shared<BytesInMemory>(it->second);
}

bool MemoryFiles::write(const std::string& path, std::string_view bytes) {
    // Every attempt is logged, including writes that are refused.
    writeLog_.push_back(path);
    if (!writable(path)) return false;
    files_[path] = std::string(bytes);
    return true;
}

// There is no separate atomic path here; this behaves exactly like write.
bool MemoryFiles::writeAtomically(const std::string& path, std::string_view bytes) { return write(path, bytes); }

bool MemoryFiles::remove(const std::string& path) {
    removeLog_.push_back(path);
    // Removing a file also drops its executable mark. The result is true only when a file was
    // erased, so directories are never removed.
    executable_.erase(path);
    return files_.erase(path) != 0;
}

bool MemoryFiles::createDirectory(const std::string& path) {
    // Fails for any existing file or directory, and under a read-only prefix.
    if (exists(path) || !writable(path)) return false;
    directories_.insert(path);
    return true;
}

bool MemoryFiles::setExecutable(const std::string& path) {
    // Only an existing file can be marked executable.
    if (files_.count(path) == 0) return false;
    executable_.insert(path);
    return true;
}

// ---------------------------------------------------------------- processes

ToolRun MemoryProcesses::runConsoleTool(const std::string& commandLine, bool capture) {
    // Every run is logged. An exact scripted command line wins over the handler and counts as
    // started, with output only when capture is asked for. Anything else gives a default ToolRun,
    // which runConsoleToolToFile treats as not started.
    runs_.push_back({commandLine, capture});
    auto it = scripted_.find(commandLine);
    if (it != scripted_.end()) return {true, capture ? it->second : std::string()};
    if (handler_) return handler_(commandLine, capture);
    return {};
}

bool MemoryProcesses::runConsoleToolToFile(const std::string& commandLine, const std::string& outputPath,
                                           const std::function<void()>& whileWaiting) {
    // Output is always captured. whileWaiting runs once, after the run, and true is returned once
    // the tool started, whatever the write into outputPath reports.
    ToolRun run = runConsoleTool(commandLine, true);
    if (!run.started) return false;
    if (whileWaiting) whileWaiting();
    files_.write(outputPath, run.output);
    return true;
}

bool MemoryProcesses::startProgram(const std::string& commandLine) {
    started_.push_back(commandLine);
    return startResult_;
}

// ---------------------------------------------------------------- libraries

void MemoryLibraries::provide(const std::string& name, Symbols symbols) {
    // Providing a name again replaces the earlier library and its symbols.
    libraries_[name] = Library{name, std::move(symbols)};
}

void* MemoryLibraries::load(const std::string& name) {
    // attempts_ counts every call, and successes_ counts only libraries that are both provided and
    // present.
    ++attempts_;
    log_.push_back(name);
    auto it = libraries_.find(name);
    if (it == libraries_.end()) return nullptr;
    // present_ can make a provided library look missing, for example to model a missing file.
    if (present_ && !present_(name)) return nullptr;
    ++successes_;
    // The handle is the address of the stored Library; symbol casts it back.
    return &it->second;
}

void* MemoryLibraries::symbol(void* library, const char* name) {
    if (library == nullptr || name == nullptr) return nullptr;
    const Library* lib = static_cast<const Library*>(library);
    auto it = lib->symbols.find(std::string_view(name));
    return it == lib->symbols.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- system

std::string MemorySystem::executableDirectory() {
    // The text before the last '/', so "/opt/app/prog" gives "/opt/app" and a path without a slash
    // gives "".
    const size_t slash = executablePath_.rfind('/');
    return slash == std::string::npos ? std::string() : executablePath_.substr(0, slash);
}

std::string MemorySystem::companionDirectory() {
    return executableFolderWritable_ ? executableDirectory() : systemDirectory_;
}

uint32_t MemorySystem::tickCount() {
    // Returns the current count, then advances it by tickStep_: with ticks_ 100 and step 10, calls
    // return 100, 110, 120.
    const uint32_t now = ticks_;
    ticks_ += tickStep_;
    return now;
}

void MemorySystem::sleep(int milliseconds) {
    sleeps_.push_back(milliseconds);
    if (sleepHook_) {
        // Copied for the same reason as the dialog hook.
        std::function<void()> hook = sleepHook_;
        hook();
    }
    // Sleeping moves the clock on by the requested time; zero or negative times leave it
    // unchanged.
    if (milliseconds > 0) ticks_ += static_cast<uint32_t>(milliseconds);
}

bool MemorySystem::acquireSingleInstance(const std::string& name) {
    // Refused when the name is held elsewhere, and also when this object already holds it, so a
    // second acquire of the same name fails.
    if (heldElsewhere_.count(name) != 0 || held_.count(name) != 0) return false;
    held_.insert(name);
    return true;
}

// Only records the code; the program keeps running.
void MemorySystem::endProgram(int exitCode) { endings_.push_back(exitCode); }

// ---------------------------------------------------------------- network

std::optional<std::string> MemoryHttp::get(const std::string& url, const std::function<void()>& whileWaiting) {
    requests_.push_back(url);
    // whileWaiting runs once, before the scripted reply is looked up.
    if (whileWaiting) whileWaiting();
    auto it = replies_.find(url);
    if (it == replies_.end()) return std::nullopt;
    return it->second;
}

// Loading only records the bytes; attribute answers come from scriptAttribute, whatever was
// loaded.
void MemoryXml::load(std::string_view bytes) { loads_.emplace_back(bytes); }

std::string MemoryXml::attribute(std::string_view path, std::string_view name) const {
    auto it = attributes_.find(std::make_pair(std::string(path), std::string(name)));
    // Unscripted pairs give "", as the interface specifies for a missing attribute.
    return it == attributes_.end() ? std::string() : it->second;
}

void MemoryXml::scriptAttribute(std::string path, std::string name, std::string value) {
    attributes_[{std::move(path), std::move(name)}] = std::move(value);
}

}  // namespace kovrel::platform
