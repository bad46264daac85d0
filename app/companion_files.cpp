/*
 * Loads the engine library when it is first needed, puts the stored disassembler where it can be
 * found, and runs the external disassembler on a byte buffer. ensureEngineLoaded binds the entry
 * points from the library found by name; if that fails, it writes the stored image into the system
 * directory and tries once more. runDisassembler writes the bytes to the input path chosen earlier
 * by chooseDisassemblerInputPath, lets the tool write its listing to a file beside it, and returns
 * that file's mapping, so disassemblerInputPath must be set first.
 */
#include "app/companion_files.h"

#include "app/base_address_commands.h"

#include <cstdio>

#include "app/names.h"
#include "platform/encoding.h"

namespace kovrel::app {

namespace {

// Temporary names are tried this many times before the last one is taken anyway.
constexpr uint32_t kTemporaryNameAttempts = 0x10000;

// The entries are bound into a local copy first, so a library lacking a required entry leaves
// context.engine untouched; the optional entries may come back null.
bool bindEngine(AppContext& context, void* library) {
    if (library == nullptr) return false;
    platform::Libraries& libraries = context.platform.libraries;
    EngineBinding binding;
    binding.setOptions = reinterpret_cast<VB_SetOptionsFn>(libraries.symbol(library, "VB_SetOptions"));
    binding.disasm = reinterpret_cast<DisasmFn>(libraries.symbol(library, "Disasm"));
    binding.assemble = reinterpret_cast<AssembleFn>(libraries.symbol(library, "Assemble"));
    binding.assembleWith = reinterpret_cast<AssembleWithFn>(libraries.symbol(library, "AssembleWith"));
    binding.disasmCommand = reinterpret_cast<DisasmCommandFn>(libraries.symbol(library, "DisasmCommand"));
    binding.disasmEx = reinterpret_cast<DisasmExFn>(libraries.symbol(library, "DisasmEx"));
    binding.assembleEx = reinterpret_cast<AssembleExFn>(libraries.symbol(library, "AssembleEx"));
    if (!binding.loaded()) return false;
    context.engine = binding;
    return true;
}

std::string joinPath(platform::System& system, std::string directory, std::string_view name) {
    const char separator = system.pathSeparator();
    // A separator is added only when missing: with '/', "/tmp" and "/tmp/" both give "/tmp/name",
    // and an empty directory gives "/name".
    if (directory.empty() || directory.back() != separator) directory.push_back(separator);
    directory.append(name);
    return directory;
}

}  // namespace

bool ensureEngineLoaded(AppContext& context) {
    // Once the engine is bound, later calls return at once without touching the file system.
    if (context.engine.loaded()) return true;
    platform::Platform& p = context.platform;
    const std::string name(kEngineLibraryName);
    if (bindEngine(context, p.libraries.load(name))) return true;
    // The result of the write is not checked; the second load decides the outcome.
    p.files.write(joinPath(p.system, p.system.systemDirectory(), kEngineLibraryName), context.engineLibraryImage);
    if (bindEngine(context, p.libraries.load(name))) return true;
    p.dialogs.timedMessageBox(platform::gbk(kEngineLoadFailedText), platform::gbk(kEngineLoadFailedTitle),
                              kEngineLoadFailedMilliseconds);
    return false;
}

void writeDisassemblerAtStartup(AppContext& context) {
    platform::Platform& p = context.platform;
    if (p.files.exists(joinPath(p.system, p.system.executableDirectory(), kDisassemblerName))) return;
    // An executable without a stored copy leaves the name free for the installed tool.
    if (context.disassemblerImage.empty()) return;
    // A read-only program folder (an installed copy) sends the file to the user's folder.
    const std::string path = joinPath(p.system, p.system.companionDirectory(), kDisassemblerName);
    if (p.files.exists(path)) return;
    if (p.files.write(path, context.disassemblerImage)) p.files.setExecutable(path);
}

std::string chooseDisassemblerInputPath(AppContext& context) {
    platform::Platform& p = context.platform;
    const std::string directory = p.system.temporaryDirectory();
    // Adding the per-process counter to the tick count keeps two calls in the same tick from
    // starting at the same name.
    uint32_t number = p.system.tickCount() + context.temporaryNameCounter++;
    std::string path;
    // Names count upward in hex, such as 1a2b.tmp and then 1a2c.tmp; if every name tried exists,
    // the last one is returned.
    for (uint32_t attempt = 0; attempt < kTemporaryNameAttempts; ++attempt, ++number) {
        char name[16];
        std::snprintf(name, sizeof name, "%x.tmp", static_cast<unsigned>(number));
        path = joinPath(p.system, directory, name);
        if (!p.files.exists(path)) break;
    }
    return path;
}

platform::ToolRun runConsoleTool(AppContext& context, const std::string& commandLine, bool capture) {
    return context.platform.processes.runConsoleTool(commandLine, capture);
}

std::shared_ptr<const platform::MappedFile> runDisassembler(AppContext& context, const core::Bytes& bytes,
                                                            const std::function<void()>& whileWaiting) {
    platform::Files& files = context.platform.files;
    const std::string& path = context.disassemblerInputPath;
    // The listing goes to a file and is read from its mapping: megabytes of it need not be
    // held by the program, and never twice while they come in.
    const std::string outputPath = path + std::string(kListingSuffix);
    files.write(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Any old listing is removed first, so a failed run cannot return a stale one.
    files.remove(outputPath);
    const bool started = context.platform.processes.runConsoleToolToFile(disassemblerCommandLine(context, path),
                                                                         outputPath, whileWaiting);
    // The input file is removed whether or not the tool started.
    files.remove(path);
    std::shared_ptr<const platform::MappedFile> listing = started ? files.map(outputPath) : nullptr;
    files.remove(outputPath);
    // A failed start or mapping yields an empty listing rather than null, so callers always
    // receive an object.
    return listing ? listing : std::make_shared<platform::BytesInMemory>(std::string());
}

}  // namespace kovrel::app
