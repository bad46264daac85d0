#include "python/native/engine_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <string_view>

namespace kovrel::python {
namespace {

constexpr const char* kLibraryName = "zandrel_od.so";
// Where the library lies as seen from the folder of this module (kovrel/): the installed
// layout puts the package in <prefix>/lib/python3/dist-packages and the engine in
// <prefix>/lib/kovrel; the build tree has build/python/kovrel and build/bin.
constexpr const char* kRelativeFolders[] = {"/../../../kovrel/", "/../../bin/"};
constexpr const char* kSystemFolder = "/usr/lib/kovrel/";

Engine gEngine;

std::string moduleFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&moduleFolder), &info) == 0 || info.dli_fname == nullptr) return {};
    const std::string_view file = info.dli_fname;
    const size_t slash = file.rfind('/');
    return slash == std::string_view::npos ? std::string(".") : std::string(file.substr(0, slash));
}

std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

template <typename Fn>
bool resolve(void* library, const char* name, Fn& out, std::string& missing) {
    out = reinterpret_cast<Fn>(::dlsym(library, name));
    if (out == nullptr) missing += missing.empty() ? name : std::string(", ") + name;
    return out != nullptr;
}

// Resolves every entry the module calls; false with the names that are missing.
bool bind(void* library, Engine& e, std::string& missing) {
    bool ok = resolve(library, "VB_SetOptions", e.setOptions, missing);
    ok &= resolve(library, "AssembleWith", e.assembleWith, missing);
    ok &= resolve(library, "AssembleEx", e.assembleEx, missing);
    ok &= resolve(library, "DisasmEx", e.disasmEx, missing);
    ok &= resolve(library, "DisasmCommand", e.disasmCommand, missing);
    return ok;
}

// An engine without the 64-bit decoder refuses mode 64 with a length of 0.
bool decodes64(const Engine& e) {
    const unsigned char nop = 0x90;
    ZandrelListing listing;
    return e.disasmEx(&nop, 1, 0, ZandrelMode64, DisasmModeAnalysis, &listing) == 1;
}

}  // namespace

bool loadEngine(std::string& error) {
    std::string folder = moduleFolder();
    std::string candidates[3];
    size_t count = 0;
    for (const char* relative : kRelativeFolders) candidates[count++] = folder + relative + kLibraryName;
    candidates[count++] = std::string(kSystemFolder) + kLibraryName;
    error.clear();
    for (size_t i = 0; i < count; ++i) {
        const std::string path = canonical(candidates[i]);
        if (path.empty()) continue;
        void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = ::dlerror();
            error += "\n  " + path + ": " + (why != nullptr ? why : "cannot be loaded");
            continue;
        }
        Engine e;
        std::string missing;
        if (!bind(library, e, missing)) {
            error += "\n  " + path + ": has no " + missing;
            ::dlclose(library);
            continue;
        }
        e.path = path;
        // The listing as kovrel-cli writes it: plain syntax, upper case, segments shown.
        e.setOptions(0, 0, 0, 1);
        e.has64 = decodes64(e);
        gEngine = e;
        return true;
    }
    error = "cannot load the engine library " + std::string(kLibraryName) + " (looked beside the module in " + folder +
            ", and in " + kSystemFolder + ")" + error;
    return false;
}

const Engine& engine() { return gEngine; }

}  // namespace kovrel::python
