/*
 * Builds wildcard byte signatures from machine code and converts them to and from text.
 * buildSignature decodes the code one command at a time with the given disassembler, and
 * openAddressBytes clears the `fixed` flag over each field whose value depends on where the code
 * lies. The values of open bytes are then set to 0, so Pattern's defaulted == compares only the
 * fixed bytes' values along with the open positions. formatSignature writes a Pattern in one of
 * four text forms. parsePattern reads those forms back and hands the escaped-byte form to
 * parseMaskForm; in every Pattern, `bytes` and `fixed` have the same length.
 */
#include "core/signature.h"

#include <algorithm>
#include <array>

#include "core/text_characters.h"

namespace kovrel::core {
namespace {

// The names signatureFormatNamed matches against, one per format.
constexpr std::array<SignatureFormatName, 4> kNames = {{
    // clang-format off
    // format                   name
    {SignatureFormat::Aob,      "aob"},
    {SignatureFormat::Ida,      "ida"},
    {SignatureFormat::Mask,     "mask"},
    {SignatureFormat::Yara,     "yara"},
    // clang-format on
}};

// Upper-case hex digits, indexed by a nibble.
constexpr std::string_view kDigits = "0123456789ABCDEF";

// 32-bit code's addresses wrap at 4 GiB.
uint64_t commandAddress(uint64_t start, size_t offset, int mode) {
    // Example: in 32-bit code, start FFFFFFF0 plus offset 20 is 100000010, which the mask turns
    // into 10.
    const uint64_t address = start + offset;
    return mode == ZandrelMode64 ? address : address & 0xFFFFFFFFu;
}

// Stops at the end of `fixed`, so a field that runs past the slice opens only the bytes inside it.
void openBytes(std::span<uint8_t> fixed, size_t at, size_t count) {
    for (size_t i = at; i < at + count && i < fixed.size(); ++i) fixed[i] = 0;
}

std::string spacedTokens(const Pattern& pattern, std::string_view wildcard) {
    std::string out;
    out.reserve(pattern.bytes.size() * 3);
    for (size_t i = 0; i < pattern.bytes.size(); ++i) {
        if (i > 0) out.push_back(' ');
        if (pattern.fixed[i]) {
            out.push_back(kDigits[pattern.bytes[i] >> 4]);
            out.push_back(kDigits[pattern.bytes[i] & 15]);
        } else {
            out += wildcard;
        }
    }
    return out;
}

// "\x55\x8B..." then blanks then "xx??..." of the same length.
std::optional<Pattern> parseMaskForm(std::string_view text) {
    Pattern pattern;
    size_t i = 0;
    // Reads "\xHH" groups while at least four characters remain; a bad hex digit fails the whole
    // text.
    while (i + 4 <= text.size() && text[i] == '\\' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        const int high = hexDigitValue(text[i + 2]), low = hexDigitValue(text[i + 3]);
        if (high < 0 || low < 0) return std::nullopt;
        pattern.bytes.push_back(static_cast<uint8_t>(high << 4 | low));
        i += 4;
    }
    const std::string_view mask = trimBlanks(text.substr(i));
    // Fails when there are no bytes, when the mask length differs from the byte count, or when the
    // bytes are not followed by a blank; for example, "\x55xx" fails.
    if (pattern.bytes.empty() || mask.size() != pattern.bytes.size() || i == text.size() || !isBlank(text[i])) {
        return std::nullopt;
    }
    for (char c : mask) {
        if (c != 'x' && c != '?') return std::nullopt;
        pattern.fixed.push_back(c == 'x');
    }
    // Open bytes become 0, as buildSignature leaves them, so a parsed pattern equals a built one.
    for (size_t k = 0; k < pattern.bytes.size(); ++k) {
        if (!pattern.fixed[k]) pattern.bytes[k] = 0;
    }
    return pattern;
}

}  // namespace

void openAddressBytes(std::span<const uint8_t> command, const ZandrelCommand& decoded,
                      std::optional<ModuleRange> module, std::span<uint8_t> fixed) {
    // A negative or oversized operandCount reads no more than four operands.
    const int count = std::clamp(decoded.operandCount, 0, 4);
    for (const ZandrelOperand& operand : std::span(decoded.operands, static_cast<size_t>(count))) {
        // Operands with no encoded field (size or offset not positive) have nothing to open.
        if (operand.fieldSize <= 0 || operand.fieldOffset <= 0) continue;
        const size_t at = static_cast<size_t>(operand.fieldOffset), size = static_cast<size_t>(operand.fieldSize);
        // A field reaching past the command's bytes is left fixed.
        if (at + size > command.size()) continue;
        // A near jump or call: its offset changes with the distance to the target.
        const bool near = operand.type == ZOperandJump && size > 1;
        // A 32-bit (or 64-bit, MOV AL,[moffs64]) displacement with no register: an address
        // in the image.
        const bool absolute =
            operand.type == ZOperandMemory && operand.base < 0 && operand.index < 0 && (size == 4 || size == 8);
        // Distance to data next to the code: it changes as a near jump's does.
        const bool ripRelative = operand.type == ZOperandMemory && operand.base == ZRegisterRip;
        // A 32- or 64-bit constant that points into the module.
        const bool pointer = operand.type == ZOperandImmediate && (size == 4 || size == 8) && module &&
                             operand.value != 0 && module->contains(operand.value);
        if (near || absolute || ripRelative || pointer) openBytes(fixed, at, size);
    }
}

Pattern buildSignature(DisasmCommandFn disasm, std::span<const uint8_t> code, uint64_t address,
                       std::optional<ModuleRange> module, int mode) {
    // Every byte starts fixed; only the decoded fields are opened.
    Pattern pattern{Bytes(code.begin(), code.end()), std::vector<uint8_t>(code.size(), 1)};
    ZandrelCommand decoded;
    size_t offset = 0;
    while (offset < code.size()) {
        const size_t left = code.size() - offset;
        // The disassembler takes an unsigned count, so a longer remainder is passed as the largest
        // one.
        const unsigned count = left > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned>(left);
        const int n = disasm(code.data() + offset, count, commandAddress(address, offset, mode), mode, &decoded);
        // Decoding stops at the first command that fails; the rest of the code stays fixed.
        if (n <= 0) break;
        // Caps a reported length at what is left, so subspan stays inside the code.
        const size_t length = std::min<size_t>(static_cast<size_t>(n), left);
        openAddressBytes(code.subspan(offset, length), decoded, module,
                         std::span<uint8_t>(pattern.fixed).subspan(offset, length));
        offset += length;
    }
    for (size_t i = 0; i < pattern.bytes.size(); ++i) {
        if (!pattern.fixed[i]) pattern.bytes[i] = 0;
    }
    return pattern;
}

std::span<const SignatureFormatName> signatureFormatNames() { return kNames; }

std::string formatSignature(SignatureFormat format, const Pattern& pattern) {
    switch (format) {
        case SignatureFormat::Aob: return spacedTokens(pattern, "??");
        case SignatureFormat::Ida: return spacedTokens(pattern, "?");
        case SignatureFormat::Yara: {
            std::string out = "{ ";
            out += spacedTokens(pattern, "??");
            out += " }";
            return out;
        }
        case SignatureFormat::Mask: {
            std::string bytes, mask;
            for (size_t i = 0; i < pattern.bytes.size(); ++i) {
                // Open bytes are written as \x00 and marked '?' in the mask.
                const uint8_t b = pattern.fixed[i] ? pattern.bytes[i] : 0;
                bytes += "\\x";
                bytes.push_back(kDigits[b >> 4]);
                bytes.push_back(kDigits[b & 15]);
                mask.push_back(pattern.fixed[i] ? 'x' : '?');
            }
            return bytes + "\n" + mask;
        }
    }
    // Reached only for a value outside the enumerators.
    return {};
}

std::optional<Pattern> parsePattern(std::string_view text) {
    text = trimBlanks(text);
    // Strips the yara form's braces before reading the tokens.
    if (text.size() >= 2 && text.front() == '{' && text.back() == '}')
        text = trimBlanks(text.substr(1, text.size() - 2));
    // A leading backslash selects the escaped-bytes-and-mask form.
    if (text.starts_with('\\')) return parseMaskForm(text);
    Pattern pattern;
    size_t i = 0;
    while (i < text.size()) {
        if (isBlank(text[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !isBlank(text[end])) ++end;
        const std::string_view token = text.substr(i, end - i);
        if (token == "?" || token == "??") {
            pattern.bytes.push_back(0);
            pattern.fixed.push_back(0);
        } else if (token.size() == 2 && hexDigitValue(token[0]) >= 0 && hexDigitValue(token[1]) >= 0) {
            pattern.bytes.push_back(static_cast<uint8_t>(hexDigitValue(token[0]) << 4 | hexDigitValue(token[1])));
            pattern.fixed.push_back(1);
        } else {
            return std::nullopt;
        }
        i = end;
    }
    // Text with only blanks or braces gives no pattern.
    if (pattern.bytes.empty()) return std::nullopt;
    return pattern;
}

}  // namespace kovrel::core
