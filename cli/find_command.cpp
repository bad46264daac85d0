// kovrel-cli find: every offset where a signature matches, read in pieces so any file size
// works.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "cli/arguments.h"
#include "cli/code_source.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "core/pattern_search.h"
#include "core/signature.h"

namespace kovrel::cli {
namespace {

constexpr size_t kPiece = 8 << 20;
constexpr char kDigits[] = "0123456789ABCDEF";

std::string hexOffset(uint64_t offset) {
    std::string text;
    for (int shift = offset > 0xFFFFFFFFu ? 60 : 28; shift >= 0; shift -= 4)
        text.push_back(kDigits[(offset >> shift) & 15]);
    return text;
}

}  // namespace

int runFind(std::span<const std::string> args) {
    std::string error;
    // --bits is taken as the other commands take it; a byte pattern is the same in both modes.
    constexpr OptionSpec kOptions[] = {kBitsOption};
    const std::optional<Arguments> parsed = parseArguments(args, kOptions, error);
    if (!parsed) return usageError("find", error);
    int status = kExitOk;
    if (!readBits(*parsed, "find", status)) return status;
    if (parsed->words.size() != 2) return usageError("find", "give a pattern and a file");
    const std::optional<core::Pattern> pattern = core::parsePattern(parsed->words[0]);
    if (!pattern) return usageError("find", "not a pattern: " + parsed->words[0]);
    const std::string& path = parsed->words[1];
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return failure("cannot read " + path);

    // Each piece keeps the last pattern length - 1 bytes of the one before, so matches that
    // straddle two reads are found once.
    const size_t keep = pattern->bytes.size() - 1;
    std::vector<uint8_t> buffer(keep + kPiece);
    size_t held = 0;      // bytes at the buffer's start carried over
    uint64_t heldAt = 0;  // file offset of buffer[0]
    bool found = false;
    Output out;
    for (;;) {
        const size_t n = std::fread(buffer.data() + held, 1, kPiece, file.get());
        if (n == 0) break;
        const size_t size = held + n;
        core::forEachMatch({buffer.data(), size}, *pattern, [&](size_t at) {
            found = true;
            out.line(hexOffset(heldAt + at));
            return true;
        });
        const size_t carry = std::min(keep, size);
        std::memmove(buffer.data(), buffer.data() + size - carry, carry);
        heldAt += size - carry;
        held = carry;
    }
    if (std::ferror(file.get())) return failure("cannot read " + path);
    return found ? kExitOk : kExitFailed;
}

}  // namespace kovrel::cli
