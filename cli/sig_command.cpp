// kovrel-cli sig: a wildcard signature of some code, or the shortest unique one at an offset
// of a file.
#include "cli/code_source.h"
#include "cli/commands.h"
#include "cli/input.h"
#include "cli/output.h"
#include "core/number_text.h"
#include "core/pattern_search.h"
#include "core/signature.h"

namespace kovrel::cli {
namespace {

// The options sig accepts besides its byte words: --unique-in with --at searches inside a file,
// --module (optionally with --base) bounds addresses to one image, and --format picks the
// notation.
constexpr OptionSpec kOptions[] = {
    {"--format", true}, {"--module", true}, {"--base", true}, {"--unique-in", true},
    {"--at", true},     {"--from", true},   kBitsOption,
};

// Copies the file's characters byte for byte into the Bytes the signature code takes.
core::Bytes asBytes(const std::string& text) { return core::Bytes(text.begin(), text.end()); }

}  // namespace

int runSig(std::span<const std::string> args) {
    int status = kExitOk;
    // On a parse failure, parseWithBase leaves the exit code in status, which is returned
    // unchanged.
    const std::optional<BasedArguments> based = parseWithBase(args, kOptions, "sig", status);
    if (!based) return status;
    const Arguments& parsed = based->parsed;
    const uint64_t base = based->base;
    // Any bit count other than 64 disassembles as 32-bit code.
    const int mode = based->bits == 64 ? ZandrelMode64 : ZandrelMode32;
    core::SignatureFormat format = core::SignatureFormat::Aob;
    if (const std::optional<std::string> name = parsed.value("--format")) {
        const std::optional<core::SignatureFormat> named = core::signatureFormatNamed(*name);
        if (!named) return usageError("sig", "unknown signature format " + *name);
        format = *named;
    }
    std::optional<core::ModuleRange> module;
    if (const std::optional<std::string> path = parsed.value("--module")) {
        const std::optional<std::string> image = readFile(*path);
        if (!image) return failure("cannot read " + *path);
        const core::Bytes bytes = asBytes(*image);
        // The base is passed only when --base was given; otherwise the range must come from the
        // image alone, and a failure asks the user for --base.
        module = core::moduleRangeOf(bytes, parsed.has("--base") ? std::optional<uint64_t>(base) : std::nullopt);
        if (!module) return usageError("sig", *path + " has no PE headers: give --base for where it lies");
    }

    core::Pattern pattern;
    const std::optional<std::string> uniqueIn = parsed.value("--unique-in");
    // --unique-in and --at are both given or both left out; giving one without the other is a
    // usage error.
    if (uniqueIn.has_value() != parsed.has("--at")) return usageError("sig", "--unique-in and --at go together");
    if (uniqueIn) {
        if (!parsed.words.empty()) return usageError("sig", "give either --unique-in or bytes");
        const std::optional<uint32_t> at = core::parseHexAddress(*parsed.value("--at"));
        if (!at) return usageError("sig", "--at takes a hex offset, not " + *parsed.value("--at"));
        const std::optional<std::string> file = readFile(*uniqueIn);
        if (!file) return failure("cannot read " + *uniqueIn);
        // The offset must name a byte inside the file, so an empty file always fails here.
        if (*at >= file->size())
            return failure("offset " + *parsed.value("--at") + " lies past the end of " + *uniqueIn);
        const core::Bytes bytes = asBytes(*file);
        const std::optional<core::Pattern> unique =
            core::growUniqueSignature(DisasmCommand, bytes, *at, base + *at, module, mode);
        if (!unique) return failure("not unique");
        pattern = *unique;
    } else {
        const std::optional<Code> code = readCode(parsed, "sig", status);
        if (!code) return status;
        // Without --unique-in, the signature covers the code given in the arguments, placed at the
        // base plus its offset.
        pattern = core::buildSignature(DisasmCommand, code->bytes, base + code->offset, module, mode);
    }
    // Output flushes when it leaves scope, after its single line is written.
    Output out;
    out.line(core::formatSignature(format, pattern));
    return kExitOk;
}

}  // namespace kovrel::cli
