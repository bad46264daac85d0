// Machine code written the way other languages and tools take it (C, Python, NASM, Pascal,
// base64 ...), and read back from those texts. These are extra copy formats beside the
// window's ByteSetLiteral and HexByteText, whose readers keep their own rules.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/machine_code_text.h"
#include "app/named_formats.h"

namespace kovrel::app {

enum class ByteFormat { Hex, E, C, Str, Py, Db, Nasm, Pascal, Base64, Raw };

using ByteFormatName = NamedFormat<ByteFormat>;
// Every format with the name the command line takes, in the copy menu's order (raw, for
// files and pipes, is not in that menu: a text clipboard cannot carry raw bytes).
std::span<const ByteFormatName> byteFormatNames();
inline std::optional<ByteFormat> byteFormatNamed(std::string_view name) {
    return formatNamed<ByteFormat>(byteFormatNames(), name);
}

std::string formatBytes(ByteFormat format, const Bytes& bytes);
// Strict readers: the text must be in that format (blanks and line breaks around tokens
// are fine); anything else gives no value.
std::optional<Bytes> readBytes(ByteFormat format, std::string_view text);
// Machine code in any marked text format: `{0x55, ...}` or `{85,139}`, lists of 0x numbers
// or of comma-separated numbers, "\x55..." strings (quoted or not), Python b'...', db lines,
// Pascal #$55, and plain hex pairs. Base64 is never guessed: read it with readBytes. When the
// text is none of these, `unreadableAt` (if given) receives the offset in `text` of the first
// character that could not be read; it is text.size() after a success.
std::optional<Bytes> readAnyBytes(std::string_view text, size_t* unreadableAt = nullptr);

}  // namespace kovrel::app
