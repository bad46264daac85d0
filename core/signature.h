// Wildcard byte signatures: the bytes of a run of commands with every byte that depends on
// where the code lies left open, so the pattern survives a rebuild or a relocation.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/machine_code_text.h"
#include "core/module_range.h"
#include "core/named_formats.h"
#include "engine/engine_api.h"

namespace kovrel::core {

struct Pattern {
    Bytes bytes;
    std::vector<uint8_t> fixed;  // 1: the byte must match; 0: any byte
    bool operator==(const Pattern&) const = default;
};

// Left open: the offset of a relative near jump or call; an absolute memory address (no
// base, no index register); a RIP-relative displacement; an immediate inside `module`.
// Short jumps, registers, stack offsets and other constants stay. `address` is where the
// first byte lies; `mode` ZandrelMode32 or ZandrelMode64.
Pattern buildSignature(DisasmCommandFn disasm, std::span<const uint8_t> code, uint64_t address,
                       std::optional<ModuleRange> module, int mode = ZandrelMode32);
// One command decoded into `decoded`: marks its open bytes in `fixed`.
void openAddressBytes(std::span<const uint8_t> command, const ZandrelCommand& decoded,
                      std::optional<ModuleRange> module, std::span<uint8_t> fixed);

enum class SignatureFormat { Aob, Ida, Mask, Yara };
using SignatureFormatName = NamedFormat<SignatureFormat>;
std::span<const SignatureFormatName> signatureFormatNames();
inline std::optional<SignatureFormat> signatureFormatNamed(std::string_view name) {
    return formatNamed<SignatureFormat>(signatureFormatNames(), name);
}

// aob "55 E8 ?? ?? ?? ??", ida "55 E8 ? ? ? ?", yara "{ 55 E8 ?? ?? ?? ?? }", mask: the bytes
// "\x55\xE8\x00\x00\x00\x00" and, on a second line, the mask "xx????".
std::string formatSignature(SignatureFormat format, const Pattern& pattern);
// Reads every form above (the mask form as bytes, blanks, mask); no value for anything else
// or for an empty pattern.
std::optional<Pattern> parsePattern(std::string_view text);

}  // namespace kovrel::core
