// The round trip's meaning comparison, in either mode: a listed command assembled from its text
// (AssembleEx, AsmShortest, at its own address) must decode to the same command: the same
// listing, memory terms in any order, and the same decoded structure (mnemonic, prefixes,
// operands with their registers, sizes, displacements, immediates and targets). The bytes may
// differ: the shortest form is asked for.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_api.h"
#include "tests/support/listing_for_assembly.h"

namespace kovrel::testing {

// Where the two decodings of one command part: "" when they mean the same.
// The listing without the SHORT keyword: which offset size a branch takes is the assembler's
// choice under AsmShortest, its target is what the text says.
// [R+R] is written [R*2], the same address.
inline std::string textMeaning(const char* text) {
    std::string s = withSortedMemoryTerms(text);
    for (size_t at; (at = s.find(" SHORT ")) != std::string::npos;) s.erase(at, 6);
    // Sorted terms are comma-separated: "[RCX,RCX,80]" becomes "[RCX*2,80]".
    for (size_t open = s.find('['); open != std::string::npos; open = s.find('[', open + 1)) {
        const size_t close = s.find(']', open);
        if (close == std::string::npos) break;
        std::vector<std::string> terms;
        for (size_t t = open + 1; t <= close;) {
            const size_t end = std::min(s.find(',', t), close);
            terms.push_back(s.substr(t, end - t));
            t = end + 1;
        }
        for (size_t i = 0; i + 1 < terms.size(); ++i)
            if (terms[i] == terms[i + 1] && !terms[i].empty() && terms[i].find('*') == std::string::npos &&
                !std::isdigit(static_cast<unsigned char>(terms[i][0]))) {
                terms[i] += "*2";
                terms.erase(terms.begin() + long(i) + 1);
            }
        std::string inside;
        appendSortedTerms(inside, terms);
        s.replace(open, close - open + 1, inside);
    }
    return s;
}

// [R+R] is [R*2]: the same address, and the assembler writes the index form. An unscaled index
// without a base (SIB with no base) is the same address as that register as base, the form the
// assembler writes; not for EBP/RBP, whose base form would take SS in 32-bit code. The constant
// 1 of the shift-by-one forms is the immediate 1 of the others (D0 /0 for C0 /0 1).
inline ZandrelOperand doubledIndex(ZandrelOperand o) {
    if (o.type == ZOperandMemory && o.base >= 0 && o.base == o.index && o.scale == 1) {
        o.base = -1;
        o.scale = 2;
    }
    if (o.type == ZOperandMemory && o.base < 0 && o.index >= 0 && o.index != 5 && o.scale == 1) {
        o.base = o.index;
        o.index = -1;
        o.scale = 0;
    }
    if (o.type == ZOperandMemory && o.index < 0) o.scale = 0;
    if (o.type == ZOperandOne) {
        o.type = ZOperandImmediate;
        o.value = 1;
    }
    return o;
}

inline std::string structureDifference(const ZandrelCommand& a, const ZandrelCommand& b) {
    if (std::strcmp(a.mnemonic, b.mnemonic) != 0) return "mnemonic";
    if (a.lockPrefix != b.lockPrefix || a.repPrefix != b.repPrefix) return "LOCK/REP";
    if (a.operandCount != b.operandCount) return "operand count";
    for (int i = 0; i < a.operandCount; ++i) {
        const ZandrelOperand x = doubledIndex(a.operands[i]);
        const ZandrelOperand y = doubledIndex(b.operands[i]);
        const std::string at = "operand " + std::to_string(i + 1) + ": ";
        if (x.type != y.type) return at + "type";
        if (x.registerClass != y.registerClass || x.registerNumber != y.registerNumber) return at + "register";
        // A branch reaches the same target whatever the size of its offset.
        if (x.type == ZOperandJump) {
            if (x.value != y.value) return at + "target";
            continue;
        }
        // An immediate means its value (as the operand size extends it), whatever its field's width.
        if (x.size != y.size && x.type != ZOperandImmediate) return at + "size";
        if (x.type == ZOperandMemory) {
            if (x.segment != y.segment) return at + "segment";
            // An unscaled index adds like a base (64-bit mode takes no segment from the base).
            const bool swapped = x.scale == 1 && y.scale == 1 && x.base == y.index && x.index == y.base;
            if ((x.base != y.base || x.index != y.index || x.scale != y.scale) && !swapped)
                return at + "address registers";
            if (a.addressSize != b.addressSize) return at + "address size";
            if (x.displacement != y.displacement) return at + "displacement";
            // A RIP-relative address is RIP+disp: the text keeps disp, so the reach follows the length.
            if (x.base != ZRegisterRip && x.value != y.value) return at + "address";
        } else if (x.value != y.value || x.selector != y.selector) {
            return at + "value";
        }
    }
    return {};
}

// The one kept class: a prefix the listing shows alone on its line.
inline constexpr const char* kLonePrefixReason =
    "a prefix that repeats its group ends the run and is listed alone as PREFIX xx: with the comment "
    "Superfluous prefix; the line names bytes, not a command, and the assembler takes no such line "
    "(32-bit mode alike)";

inline bool lonePrefix(const ZandrelListing& listing) {
    return (listing.warningFlags & WarnExtraPrefix) != 0 && std::strncmp(listing.commandText, "PREFIX ", 7) == 0;
}

// Where the command in `again` parts from the one in `original`, both at `address`: "" when
// they list alike and decode to the same structure.
inline std::string meaningDifference(const unsigned char* original, int length, const unsigned char* again,
                                     int againLength, uint64_t address, int mode = ZandrelMode64) {
    ZandrelListing first, second;
    DisasmEx(original, unsigned(length), address, mode, 4, &first);
    DisasmEx(again, unsigned(againLength), address, mode, 4, &second);
    if (second.errorCode != ErrNone || second.length != againLength)
        return std::string("decodes with error ") + second.errorText;
    if (textMeaning(second.commandText) != textMeaning(first.commandText))
        return std::string("lists as ") + second.commandText;
    ZandrelCommand before, after;
    DisasmCommand(original, unsigned(length), address, mode, &before);
    DisasmCommand(again, unsigned(againLength), address, mode, &after);
    return structureDifference(before, after);
}

struct Outcome {
    bool assembled = false;
    std::string difference;  // "" when the bytes mean the listed command
    std::string error;
    std::vector<unsigned char> bytes;
};

inline Outcome roundTrip(const ZandrelListing& listing, const unsigned char* original, int length,
                         int mode = ZandrelMode64) {
    Outcome out;
    const std::string written = listing.commandText;
    const std::string zeroed = withLeadingZeros(listing.commandText);
    AsmModel model;
    char error[256] = "";
    int result = AssembleEx(written.c_str(), listing.address, mode, &model, 0, 0, error, AsmShortest);
    if (result <= 0 && zeroed != written)
        result = AssembleEx(zeroed.c_str(), listing.address, mode, &model, 0, 0, error, AsmShortest);
    if (result <= 0) {
        out.error = error;
        return out;
    }
    out.assembled = true;
    out.bytes.assign(model.codeBytes, model.codeBytes + result);
    out.difference = meaningDifference(original, length, model.codeBytes, result, listing.address, mode);
    return out;
}

}  // namespace kovrel::testing
