// kovrel-cli sig: a wildcard signature of some code, or the shortest unique one at an offset
// of a file.
#include "app/number_text.h"
#include "app/pattern_search.h"
#include "app/signature.h"
#include "cli/code_source.h"
#include "cli/commands.h"
#include "cli/input.h"
#include "cli/output.h"

namespace kovrel::cli {
namespace {

constexpr OptionSpec kOptions[] = {
    {"--format", true}, {"--module", true}, {"--base", true}, {"--unique-in", true}, {"--at", true}, {"--from", true},
};

app::Bytes asBytes(const std::string& text) { return app::Bytes(text.begin(), text.end()); }

}  // namespace

int runSig(std::span<const std::string> args) {
    int status = kExitOk;
    const std::optional<BasedArguments> based = parseWithBase(args, kOptions, "sig", status);
    if (!based) return status;
    const Arguments& parsed = based->parsed;
    const uint32_t base = based->base;
    app::SignatureFormat format = app::SignatureFormat::Aob;
    if (const std::optional<std::string> name = parsed.value("--format")) {
        const std::optional<app::SignatureFormat> named = app::signatureFormatNamed(*name);
        if (!named) return usageError("sig", "unknown signature format " + *name);
        format = *named;
    }
    std::optional<app::ModuleRange> module;
    if (const std::optional<std::string> path = parsed.value("--module")) {
        const std::optional<std::string> image = readFile(*path);
        if (!image) return failure("cannot read " + *path);
        const app::Bytes bytes = asBytes(*image);
        module = app::moduleRangeOf(bytes, parsed.has("--base") ? std::optional<uint32_t>(base) : std::nullopt);
        if (!module) return usageError("sig", *path + " has no PE headers: give --base for where it lies");
    }

    app::Pattern pattern;
    const std::optional<std::string> uniqueIn = parsed.value("--unique-in");
    if (uniqueIn.has_value() != parsed.has("--at")) return usageError("sig", "--unique-in and --at go together");
    if (uniqueIn) {
        if (!parsed.words.empty()) return usageError("sig", "give either --unique-in or bytes");
        const std::optional<uint32_t> at = app::parseHexAddress(*parsed.value("--at"));
        if (!at) return usageError("sig", "--at takes a hex offset, not " + *parsed.value("--at"));
        const std::optional<std::string> file = readFile(*uniqueIn);
        if (!file) return failure("cannot read " + *uniqueIn);
        if (*at >= file->size())
            return failure("offset " + *parsed.value("--at") + " lies past the end of " + *uniqueIn);
        const app::Bytes bytes = asBytes(*file);
        const std::optional<app::Pattern> unique =
            app::growUniqueSignature(DisasmCommand, bytes, *at, base + *at, module);
        if (!unique) return failure("not unique");
        pattern = *unique;
    } else {
        const std::optional<Code> code = readCode(parsed, "sig", status);
        if (!code) return status;
        pattern = app::buildSignature(DisasmCommand, code->bytes, base + code->offset, module);
    }
    Output out;
    out.line(app::formatSignature(format, pattern));
    return kExitOk;
}

}  // namespace kovrel::cli
