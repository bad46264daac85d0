// The byte-format readers (each format and `any`), the pattern parser, the number readers
// the module-range reader and the command line's listing text on any bytes. Whatever reads must write back and read again
// to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/byte_formats.h"
#include "app/module_range.h"
#include "app/number_text.h"
#include "app/pattern_search.h"
#include "app/readable_listing.h"
#include "app/signature.h"

using namespace kovrel::app;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const ByteFormatName& entry : byteFormatNames()) {
        if (const std::optional<Bytes> bytes = readBytes(entry.format, text)) {
            check(readBytes(entry.format, formatBytes(entry.format, *bytes)) == *bytes);
        }
    }
    size_t unreadableAt = 0;
    if (const std::optional<Bytes> bytes = readAnyBytes(text, &unreadableAt)) {
        check(readAnyBytes(formatBytes(ByteFormat::Hex, *bytes)) == *bytes);
        check(unreadableAt == text.size());
    } else {
        check(unreadableAt <= text.size());
    }
    // Only adds characters (a 0, a W, " LONG").
    check(readableCommandText(text, size % 2 == 1).size() >= text.size());
    if (const std::optional<Pattern> pattern = parsePattern(text)) {
        check(pattern->bytes.size() == pattern->fixed.size() && !pattern->bytes.empty());
        for (const SignatureFormatName& entry : signatureFormatNames()) {
            check(parsePattern(formatSignature(entry.format, *pattern)) == *pattern);
        }
        for (size_t at : findAll({data, size}, *pattern)) check(matchesAt({data, size}, at, *pattern));
    }
    parseHexAddress(text);
    parseCount(text);
    moduleRangeOf({data, size}, 0x400000);
    return 0;
}
