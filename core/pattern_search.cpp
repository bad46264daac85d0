/*
 * Finds byte patterns that have wildcard positions, and grows a signature until it matches in one
 * place only. forEachMatch does the scanning, findAll collects its offsets, and matchesAt tests a
 * single offset. growUniqueSignature decodes one command per round through the given disassembler
 * and lets openAddressBytes turn bytes into wildcards. It appends the result to the pattern and
 * narrows the candidate offsets after each command.
 */
#include "core/pattern_search.h"

#include <algorithm>
#include <cstring>

namespace kovrel::core {
namespace {

bool isReturn(std::span<const uint8_t> command, const ZandrelCommand& decoded) {
    // The opcode byte follows the prefixes, and a negative prefixCount counts as none. C3 and C2
    // are near returns (C2 with a 16-bit operand); CB and CA are far returns.
    const size_t opcode = decoded.prefixCount > 0 ? static_cast<size_t>(decoded.prefixCount) : 0;
    if (opcode >= command.size()) return false;
    const uint8_t op = command[opcode];
    return op == 0xC3 || op == 0xC2 || op == 0xCB || op == 0xCA;
}

}  // namespace

bool matchesAt(std::span<const uint8_t> data, size_t at, const Pattern& pattern) {
    // at is checked first so that data.size() - at cannot wrap.
    if (at > data.size() || data.size() - at < pattern.bytes.size()) return false;
    for (size_t i = 0; i < pattern.bytes.size(); ++i) {
        if (pattern.fixed[i] && data[at + i] != pattern.bytes[i]) return false;
    }
    return true;
}

void forEachMatch(std::span<const uint8_t> data, const Pattern& pattern, const std::function<bool(size_t)>& found) {
    const size_t length = pattern.bytes.size();
    if (length == 0 || length > data.size()) return;
    // Example: 10 bytes of data and a 3-byte pattern give last = 7.
    const size_t last = data.size() - length;  // the last start that fits
    const auto anchorAt = std::find(pattern.fixed.begin(), pattern.fixed.end(), 1);
    // A pattern of wildcards only matches at every start from 0 to last.
    if (anchorAt == pattern.fixed.end()) {
        for (size_t at = 0; at <= last; ++at) {
            if (!found(at)) return;
        }
        return;
    }
    // memchr for the first fixed byte, then the whole pattern.
    const size_t anchor = static_cast<size_t>(anchorAt - pattern.fixed.begin());
    const uint8_t value = pattern.bytes[anchor];
    const uint8_t* base = data.data();
    size_t at = 0;
    while (at <= last) {
        // Searches only where the anchor byte can lie for starts at through last. Example: anchor
        // 2, at 0 and last 7 search bytes 2 through 9.
        const void* hit = std::memchr(base + at + anchor, value, last - at + 1);
        if (!hit) return;
        // Steps back from the hit to the pattern's start. The hit lies at or after base + at +
        // anchor, so at never moves backwards.
        at = static_cast<size_t>(static_cast<const uint8_t*>(hit) - base) - anchor;
        if (matchesAt(data, at, pattern) && !found(at)) return;
        // Moving on by one byte, not by the pattern's length, is what finds overlapping matches.
        ++at;
    }
}

std::vector<size_t> findAll(std::span<const uint8_t> data, const Pattern& pattern) {
    std::vector<size_t> offsets;
    forEachMatch(data, pattern, [&](size_t at) {
        offsets.push_back(at);
        return true;
    });
    return offsets;
}

std::optional<Pattern> growUniqueSignature(DisasmCommandFn disasm, std::span<const uint8_t> file, size_t offset,
                                           uint64_t address, std::optional<ModuleRange> module, int mode) {
    if (offset >= file.size()) return std::nullopt;
    Pattern pattern;
    std::vector<size_t> candidates;
    ZandrelCommand decoded;
    size_t end = offset;
    while (end < file.size() && end - offset < kMaxUniqueSignature) {
        const size_t left = file.size() - end;
        // The disassembler takes an unsigned count, so the remaining length is capped at 32 bits.
        const unsigned count = left > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned>(left);
        const uint64_t at = address + (end - offset);
        // For any mode other than 64-bit, the address passed to the disassembler is cut to 32
        // bits.
        const int n = disasm(file.data() + end, count, mode == ZandrelMode64 ? at : at & 0xFFFFFFFFu, mode, &decoded);
        if (n <= 0) break;
        // A reported length that runs past the file's end is cut to the bytes that are left.
        const size_t length = std::min<size_t>(static_cast<size_t>(n), left);
        // A command that would push the signature past kMaxUniqueSignature ends the search without
        // being added.
        if (end + length - offset > kMaxUniqueSignature) break;
        const std::span<const uint8_t> command = file.subspan(end, length);
        std::vector<uint8_t> fixed(length, 1);
        openAddressBytes(command, decoded, module, fixed);
        for (size_t i = 0; i < length; ++i) {
            // Bytes marked open become wildcards and are stored as 0.
            pattern.bytes.push_back(fixed[i] ? command[i] : 0);
            pattern.fixed.push_back(fixed[i]);
        }
        end += length;
        // Matches of the longer pattern are among those of the shorter one.
        if (end - offset == length) {
            candidates = findAll(file, pattern);
        } else {
            std::erase_if(candidates, [&](size_t at) { return !matchesAt(file, at, pattern); });
        }
        // The offset itself always stays a candidate, since the fixed bytes were copied from
        // there. So one candidate means the pattern matches only at offset.
        if (candidates.size() == 1) return pattern;
        // The return is checked after uniqueness, so a signature that ends with the return command
        // still counts.
        if (isReturn(command, decoded)) break;
    }
    return std::nullopt;
}

}  // namespace kovrel::core
