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
inline bool prefixGroupRepeats(const TextCase& c) {
    for (size_t i = 1; i < c.opcode; ++i)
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
             static const ZydisPeer zydis;
             const PeerListing unlockedBytes = zydis.decode(rest.data(), rest.size(), c.address + 1);
             if (!unlockedBytes.ok || unlockedBytes.length + 1 != c.length) return false;
             // The rest agrees, or differs only as another kept class allows.
             TextCase unlocked = c;
             unlocked.bytes = nullptr;  // the classes below read the listings only
             unlocked.size = 0;
             unlocked.opcode = 0;
             unlocked.length = c.length - 1;
             unlocked.reference = unlockedBytes;
             unlocked.own.prefixes.erase(0, 5);
             unlocked.theirs = normaliseListing(TextComparer::theirText(unlockedBytes), NumberStyle::Prefixed,
                                                unlockedBytes.operandBits, unlockedBytes.addressBits);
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

}  // namespace kovrel::testing
