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
// Any of the text formats above, plus lists of 0x-prefixed or comma-separated numbers.
// Plain hex pairs win over base64 where both could be meant ("ABCD").
std::optional<Bytes> readAnyBytes(std::string_view text);

}  // namespace kovrel::app
