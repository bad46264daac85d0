// Random snippet text through the snippet layer and the real engine: never crashes, and a
// result is either an error that points into the text or a listing that covers the code
// exactly, with every label inside it. The same text read fully, without the shortcuts for
// commands that need no reading and for snippets without labels, gives the same result. Both
// modes: 32-bit code through AssembleWith, 64-bit code through AssembleEx. The text read as
// lines that carry their own address (listing and JSON lines) holds to the same rules.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/placed_lines.h"
#include "core/snippet.h"

namespace {

constexpr size_t kMaxInput = 2000;

void check(bool condition) {
    if (!condition) std::abort();
}

size_t lineCount(std::string_view text) {
    size_t n = 1;
    for (char c : text) n += c == '\n';
    return n;
}

kovrel::core::Snippet assembleIn(std::string_view text, const kovrel::core::SnippetOptions& options) {
    return options.bits == 64 ? kovrel::core::assembleSnippet(AssembleEx, text, options)
                              : kovrel::core::assembleSnippet(AssembleWith, text, options);
}

// Lines read back with their own addresses: an error points into the text; else the listing
// covers the code.
void checkPlaced(std::string_view text, const kovrel::core::SnippetOptions& options) {
    const kovrel::core::Snippet s = kovrel::core::assemblePlaced(assembleIn, text, options);
    if (s.error) {
        check(s.code.empty() && s.lines.empty() && s.error->line <= lineCount(text));
        check(s.error->offset <= s.error->lineText.size());
        return;
    }
    size_t offset = 0;
    for (const kovrel::core::SnippetLine& line : s.lines) {
        check(line.offset == offset && line.line >= 1 && line.line <= lineCount(text));
        offset += line.size;
    }
    check(offset == s.code.size());
}

}  // namespace

// Byte 0: bit 0 shortest, bits 1-2 pick the base, bit 3 64-bit code; the rest is the snippet.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const uint64_t kBases32[] = {0, 0x100, 0x401000, 0xFFFFFF00};
    static const uint64_t kBases64[] = {0, 0x401000, 0x140001000, 0xFFFFFFFFFFFFFF00};
    kovrel::core::SnippetOptions options;
    options.shortest = data[0] & 1;
    options.bits = (data[0] & 8) != 0 ? 64 : 32;
    options.base = (options.bits == 64 ? kBases64 : kBases32)[(data[0] >> 1) & 3];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), std::min(size - 1, kMaxInput));
    static bool set = [] {
        VB_SetOptions(0, 0, 0, 1);
        return true;
    }();
    (void)set;
    const kovrel::core::Snippet s = assembleIn(text, options);
    if (s.error) {
        check(s.code.empty() && s.lines.empty() && s.labels.empty() && !s.error->message.empty());
        check(s.error->line <= lineCount(text));
        check(s.error->offset <= s.error->lineText.size());
    } else {
        size_t offset = 0;
        for (const kovrel::core::SnippetLine& line : s.lines) {
            check(line.offset == offset && line.address == options.base + offset);
            check(line.line >= 1 && line.line <= lineCount(text) && !line.text.empty());
            offset += line.size;
        }
        check(offset == s.code.size());
        for (const kovrel::core::SnippetLabel& label : s.labels) {
            check(label.address - options.base <= s.code.size());  // wraps as addresses do
        }
        check(s.passes >= 1 && s.passes <= kovrel::core::kMaxSnippetPasses);
    }
    options.direct = false;
    const kovrel::core::Snippet full = assembleIn(text, options);
    check(full.code == s.code && full.error.has_value() == s.error.has_value() && full.passes == s.passes);
    check(full.lines.size() == s.lines.size() && full.labels.size() == s.labels.size());
    if (s.error) {
        check(full.error->line == s.error->line && full.error->offset == s.error->offset);
        check(full.error->message == s.error->message && full.error->statement == s.error->statement);
    }
    checkPlaced(text, options);
    return 0;
}
