// The differences between Disasm's listing and Zydis's that are kept on purpose, each with
// the reason it is no false statement about the CPU. engine_disasm_text_test fails on any
// difference outside them.
#pragma once

#include <string>
#include <vector>

#include "tests/support/text_differences.h"

namespace kovrel::testing {

inline bool ownWarns(const TextCase& c, unsigned flag) { return (c.record.warningFlags & flag) != 0; }

// The prefix group of a legacy prefix byte: 0 lock/rep, 1 segment, 2 operand size, 3 address size.
inline int prefixGroup(unsigned char b) {
    switch (b) {
        case 0xF0:
        case 0xF2:
        case 0xF3: return 0;
        case 0x66: return 2;
        case 0x67: return 3;
        default: return 1;
    }
}

// Whether a prefix of the run repeats the group of one before it: what ends the run early.
// A REX byte (64-bit mode) stands after the run and belongs to no group.
inline bool prefixGroupRepeats(const TextCase& c) {
    const size_t end =
        c.mode == ZandrelMode64 && c.opcode && (c.bytes[c.opcode - 1] & 0xF0) == 0x40 ? c.opcode - 1 : c.opcode;
    for (size_t i = 1; i < end; ++i)
        for (size_t j = 0; j < i; ++j)
            if (prefixGroup(c.bytes[i]) == prefixGroup(c.bytes[j])) return true;
    return false;
}

// The byte of a segment prefix by its name ("fs"), 0 for none.
inline unsigned char segmentPrefixByte(const std::string& name) {
    static const std::pair<const char*, unsigned char> bytes[] = {{"es", 0x26}, {"cs", 0x2E}, {"ss", 0x36},
                                                                  {"ds", 0x3E}, {"fs", 0x64}, {"gs", 0x65}};
    for (const auto& [n, b] : bytes)
        if (name == n) return b;
    return 0;
}

// The kept classes, in the order they are tried.
inline std::vector<KeptClass> keptClasses();
inline std::vector<KeptClass> keptClasses() {
    return {
        {"repeated prefix",
         "a second prefix of one group ends the prefixes; the first is listed alone as PREFIX xx: with the "
         "comment Superfluous prefix, so the reader is told the bytes are not run as one command",
         false,
         [](const TextCase& c) {
             return c.length == 1 && c.opcode > 1 && c.own.mnemonic == "prefix" && ownWarns(c, WarnExtraPrefix) &&
                    prefixGroupRepeats(c);
         }},
        {"LOCK the CPU refuses",
         "LOCK is listed on any command, with the LOCK prefix warning in the comment; the CPU raises #UD. "
         "Without the LOCK the listing is the command the other bytes hold",
         false,
         [](const TextCase& c) {
             if (c.reference.ok || !ownWarns(c, WarnLock) || c.own.prefixes.compare(0, 5, "lock ") != 0) return false;
             // The same bytes without the F0, one byte further on so relative targets stay.
             std::vector<unsigned char> rest(c.bytes, c.bytes + c.size);
             size_t lock = 0;
             while (lock < c.opcode && rest[lock] != 0xF0) ++lock;
             if (lock == c.opcode) return false;
             rest.erase(rest.begin() + long(lock));
             const PeerListing unlockedBytes = zydisPeer(c.mode).decode(rest.data(), rest.size(), c.address + 1);
             if (!unlockedBytes.ok || unlockedBytes.length + 1 != c.length) return false;
             // The rest agrees, or differs only as another kept class allows.
             TextCase unlocked = c;
             unlocked.bytes = nullptr;  // the classes below read the listings only
             unlocked.size = 0;
             unlocked.opcode = 0;
             unlocked.length = c.length - 1;
             unlocked.reference = unlockedBytes;
             unlocked.own.prefixes.erase(0, 5);
             unlocked.theirs =
                 normaliseListing(TextComparer::theirText(unlockedBytes), NumberStyle::Prefixed,
                                  unlockedBytes.operandBits, unlockedBytes.addressBits, c.mode == ZandrelMode64);
             if (sameListing(unlocked.own, unlocked.theirs)) return true;
             for (const KeptClass& other : keptClasses())
                 if (other.listingsOnly && other.applies(unlocked)) return true;
             return false;
         }},
        {"no-wait x87 names",
         "the table names the no-wait forms (FNSTSW and kin, no 9B before them) by their plain names", true,
         [](const TextCase& c) {
             const std::string& ours = c.own.mnemonic;
             const std::string& theirs = c.theirs.mnemonic;
             if (!c.reference.ok || theirs.size() != ours.size() + 1 || theirs.compare(0, 2, "fn") != 0 ||
                 "f" + theirs.substr(2) != ours)
                 return false;
             NormalListing renamed = c.own;
             renamed.mnemonic = theirs;
             return c.length == c.reference.length && sameListing(renamed, c.theirs);
         }},
        {"XCHG operand order",
         "90+r is listed XCHG EAX,reg; the exchange is symmetric, so the order of its operands states nothing", true,
         [](const TextCase& c) {
             if (!c.reference.ok || c.own.mnemonic != "xchg" || c.own.operands.size() != 2 ||
                 c.theirs.operands.size() != 2 || c.length != c.reference.length)
                 return false;
             NormalListing swapped = c.own;
             std::swap(swapped.operands[0], swapped.operands[1]);
             return sameListing(swapped, c.theirs);
         }},
        {"segment prefix on LEA",
         "the listing shows the segment prefix the bytes hold; LEA computes the offset alone either way", false,
         [](const TextCase& c) {
             if (!c.reference.ok || c.own.mnemonic != "lea" || c.own.operands.size() != 2) return false;
             NormalListing plain = c.own;
             std::string& address = plain.operands[1].text;
             const size_t colon = address.find(':');
             if (colon == std::string::npos) return false;
             const unsigned char prefix = segmentPrefixByte(address.substr(0, colon));
             if (!prefix || !hasLegacyPrefix(c, prefix)) return false;
             address.erase(0, colon + 1);
             return c.length == c.reference.length && sameListing(plain, c.theirs);
         }},
    };
}

// Whether the bytes after the legacy prefixes start with `opcode` and then a ModRM byte whose
// bits under `mask` are `value` (mask 0: no ModRM looked at), and Zydis names the command `mnemonic`.
inline bool encodingIs(const TextCase& c, const std::vector<unsigned char>& opcode, unsigned char mask,
                       unsigned char value, const char* mnemonic) {
    size_t at = c.opcode;
    for (unsigned char b : opcode)
        if (at >= c.size || c.bytes[at++] != b) return false;
    if (mask && (at >= c.size || (c.bytes[at] & mask) != value)) return false;
    const std::string& text = c.reference.text;
    return c.reference.ok && text.substr(0, text.find(' ')) == mnemonic;
}

// Zydis's facts about a command of a later set: not the legacy encoding, or one of these extensions.
inline bool laterSet(const TextCase& c) {
    static const char* const sets[] = {
        "AES",         "SHA",     "PCLMULQDQ", "GFNI",        "ADOX_ADCX", "MOVDIR",         "VTX",
        "VMFUNC",      "INVPCID", "ENQCMD",    "CET",         "KEYLOCKER", "KEYLOCKER_WIDE", "HRESET",
        "MPX",         "RTM",     "SMX",       "SVM",         "XOP",       "SMAP",           "SGX",
        "SGX_ENCLV",   "TDX",     "PCONFIG",   "SNP",         "PKU",       "CLWB",           "CLZERO",
        "MONITORX",    "RDPRU",   "MCOMMIT",   "AMD_INVLPGB", "SSE4A",     "AMD3DNOW",       "AMD3DNOW_PREFETCH",
        "PREFETCHWT1", "PT",      "RDPID",     "PADLOCK",     "WAITPKG",   "TSX_LDTRK",      "SERIALIZE",
        "XSAVE",       "XSAVES",  "XSAVEC",    "XSAVEOPT"};
    if (!c.reference.ok) return false;
    if (c.reference.encoding != ZYDIS_INSTRUCTION_ENCODING_LEGACY) return true;
    for (const char* set : sets)
        if (c.reference.isaExtension == set) return true;
    return false;
}

// Zydis's listing of the bytes with the legacy prefix at `index` taken out, one byte further on.
inline PeerListing withoutPrefixAt(const TextCase& c, size_t index) {
    std::vector<unsigned char> rest(c.bytes, c.bytes + c.size);
    rest.erase(rest.begin() + long(index));
    return zydisPeer(c.mode).decode(rest.data(), rest.size(), c.address + 1);
}

// Zydis's listing normalised, its hint prefixes (XACQUIRE, XRELEASE, BND, NOTRACK) and REP words left out.
inline NormalListing withoutPrefixWords(const PeerListing& p) {
    std::string text = TextComparer::theirText(p);
    for (bool again = true; again;) {
        again = false;
        for (const char* word :
             {"xacquire ", "xrelease ", "bnd ", "notrack ", "rep ", "repe ", "repne ", "repz ", "repnz "})
            if (text.compare(0, std::string(word).size(), word) == 0) {
                text.erase(0, std::string(word).size());
                again = true;
            }
    }
    NormalListing n =
        normaliseListing(text, NumberStyle::Prefixed, p.operandBits, p.addressBits, p.mode == ZandrelMode64);
    n.prefixes.clear();
    return n;
}

// Whether an F2, F3 or 66 byte of the prefixes changes nothing in Zydis's reading: the bytes
// without it are the same command, one byte shorter.
inline bool prefixChangesNothing(const TextCase& c) {
    for (size_t i = 0; i < c.opcode; ++i) {
        if (c.bytes[i] != 0xF2 && c.bytes[i] != 0xF3 && c.bytes[i] != 0x66) continue;
        const PeerListing plain = withoutPrefixAt(c, i);
        if (!plain.ok || plain.length + 1 != c.reference.length) continue;
        if (sameListing(withoutPrefixWords(c.reference), withoutPrefixWords(plain))) return true;
    }
    return false;
}

// An encoding the table has no row for: opcode bytes, the ModRM bits that select it (mask 0:
// none) and the name Zydis gives it.
struct RowlessEncoding {
    std::vector<unsigned char> opcode;
    unsigned char mask, value;
    const char* mnemonic;
};

// clang-format off
inline const std::vector<RowlessEncoding> kX87Aliases = {
    {{0xDC}, 0xF8, 0xD0, "fcom"},          // DC D0+i: FCOM ST(i)
    {{0xDC}, 0xF8, 0xD8, "fcomp"},         // DC D8+i: FCOMP ST(i)
    {{0xDE}, 0xF8, 0xD0, "fcomp"},         // DE D0+i: FCOMP ST(i)
    {{0xDD}, 0xF8, 0xC8, "fxch"},          // DD C8+i: FXCH ST(i)
    {{0xDF}, 0xF8, 0xC8, "fxch"},          // DF C8+i: FXCH ST(i)
    {{0xDF}, 0xF8, 0xD0, "fstp"},          // DF D0+i: FSTP ST(i)
    {{0xDF}, 0xF8, 0xD8, "fstp"},          // DF D8+i: FSTP ST(i)
    {{0xD9}, 0xF8, 0xD8, "fstpnce"},       // D9 D8+i: FSTP ST(i)
    {{0xDF}, 0xF8, 0xC0, "ffreep"},        // DF C0+i: FFREEP ST(i)
    {{0xDB}, 0xFF, 0xE4, "fsetpm287_nop"}, // DB E4: the 287's FSETPM, a NOP since the 387
};
inline const std::vector<RowlessEncoding> kBaseAliases = {
    {{0xF6}, 0x38, 0x08, "test"}, {{0xF7}, 0x38, 0x08, "test"},
    {{0xC0}, 0x38, 0x30, "shl"},  {{0xC1}, 0x38, 0x30, "shl"},
    {{0xD0}, 0x38, 0x30, "shl"},  {{0xD1}, 0x38, 0x30, "shl"},
    {{0xD2}, 0x38, 0x30, "shl"},  {{0xD3}, 0x38, 0x30, "shl"},
};
inline const std::vector<RowlessEncoding> kRowlessCommands = {
    {{0xF1}, 0, 0, "int1"},
    {{0x0F, 0xFF}, 0, 0, "ud0"},
    {{0x0F, 0xB9}, 0, 0, "ud1"},
    {{0x0F, 0x05}, 0, 0, "syscall"},
    {{0x0F, 0x07}, 0, 0, "sysret"},
};
inline const std::vector<RowlessEncoding> kSystemRegisterMoves = {
    {{0x0F, 0x20}, 0xC0, 0x00, "mov"}, {{0x0F, 0x20}, 0xC0, 0x40, "mov"}, {{0x0F, 0x20}, 0xC0, 0x80, "mov"},
    {{0x0F, 0x21}, 0xC0, 0x00, "mov"}, {{0x0F, 0x21}, 0xC0, 0x40, "mov"}, {{0x0F, 0x21}, 0xC0, 0x80, "mov"},
    {{0x0F, 0x22}, 0xC0, 0x00, "mov"}, {{0x0F, 0x22}, 0xC0, 0x40, "mov"}, {{0x0F, 0x22}, 0xC0, 0x80, "mov"},
    {{0x0F, 0x23}, 0xC0, 0x00, "mov"}, {{0x0F, 0x23}, 0xC0, 0x40, "mov"}, {{0x0F, 0x23}, 0xC0, 0x80, "mov"},
    {{0x0F, 0x21}, 0xF8, 0xE0, "mov"}, {{0x0F, 0x21}, 0xF8, 0xE8, "mov"},  // DR4, DR5
    {{0x0F, 0x23}, 0xF8, 0xE0, "mov"}, {{0x0F, 0x23}, 0xF8, 0xE8, "mov"},
};
inline const std::vector<RowlessEncoding> kHintNops = {
    {{0x0F, 0x0D}, 0xC0, 0xC0, "nop"}, {{0x0F, 0x18}, 0xC0, 0xC0, "nop"},
    {{0x0F, 0x19}, 0, 0, "nop"}, {{0x0F, 0x1A}, 0, 0, "nop"}, {{0x0F, 0x1B}, 0, 0, "nop"},
    {{0x0F, 0x1C}, 0, 0, "nop"}, {{0x0F, 0x1D}, 0, 0, "nop"}, {{0x0F, 0x1E}, 0, 0, "nop"},
    {{0x0F, 0x1F}, 0, 0, "nop"},
};
inline const std::vector<RowlessEncoding> kFencesWithRm = {
    {{0x0F, 0xAE}, 0xF8, 0xE8, "lfence"}, {{0x0F, 0xAE}, 0xF8, 0xF0, "mfence"}, {{0x0F, 0xAE}, 0xF8, 0xF8, "sfence"},
};
// clang-format on

inline bool anyEncoding(const TextCase& c, const std::vector<RowlessEncoding>& encodings) {
    for (const RowlessEncoding& e : encodings)
        if (encodingIs(c, e.opcode, e.mask, e.value, e.mnemonic)) return true;
    return false;
}

// The errors of Disasm where Zydis decodes that are kept, in the order they are tried.
inline std::vector<KeptRefusal> keptRefusals() {
    return {
        {"later instruction sets",
         "GFNI, VMX, CET, the EVEX and XOP encodings and VEX encodings without a row are sets the table "
         "leaves out; Disasm reports an unknown command rather than a wrong one",
         "66 0F 38 CF C1", [](const TextCase& c) { return laterSet(c); }},
        {"prefix on a command without a form behind it",
         "an F2, F3 or 66 byte before a command that has no form behind it is refused; the CPU ignores the byte "
         "(F2/F3 before LOCK are the XACQUIRE/XRELEASE hints), and Zydis lists the bytes without it as the very "
         "command it lists with it",
         "F3 01 C8", [](const TextCase& c) { return prefixChangesNothing(c); }},
        {"x87 register aliases",
         "register forms of the x87 escapes that Intel leaves undocumented (aliases of FCOM, FCOMP, FXCH and FSTP, "
         "FFREEP, the 287's FSETPM) have no row; Disasm reports an error rather than a wrong command",
         "DF C0", [](const TextCase& c) { return anyEncoding(c, kX87Aliases); }},
        {"ModRM aliases of base commands",
         "reg field 1 of F6/F7 (TEST) and 6 of the shift group (SAL) are undocumented aliases without a row",
         "F6 08 8C", [](const TextCase& c) { return anyEncoding(c, kBaseAliases); }},
        {"base commands without a row",
         "INT1 (F1), UD0 (0F FF), UD1 (0F B9), SYSCALL and SYSRET (0F 05, 0F 07) have no row in the table", "F1",
         [](const TextCase& c) { return anyEncoding(c, kRowlessCommands); }},
        {"register moves with a memory mod",
         "the CPU reads 0F 20-23 as moves between registers whatever the mod bits say; the table matches mod 3 alone "
         "and lists no DR4/DR5 (aliases of DR6/DR7)",
         "0F 20 00", [](const TextCase& c) { return anyEncoding(c, kSystemRegisterMoves); }},
        {"hint NOPs",
         "0F 0D and 0F 18 with a register ModRM, and 0F 19-1F behind 66, F2 or F3, are hint NOPs; the table's "
         "PREFETCH rows take memory only and its hint NOP rows no such prefix",
         "0F 18 C0", [](const TextCase& c) { return anyEncoding(c, kHintNops); }},
        {"fences with a nonzero r/m",
         "the CPU ignores the r/m bits of LFENCE, MFENCE and SFENCE; the table lists the forms with r/m 0 that Intel "
         "documents",
         "0F AE E9",
         [](const TextCase& c) { return anyEncoding(c, kFencesWithRm) && (c.bytes[c.opcode + 2] & 7) != 0; }},
    };
}

}  // namespace kovrel::testing
