// The differences between Disasm's listing and Zydis's that are kept on purpose, each with
// the reason it is no false statement about the CPU. engine_disasm_text_test fails on any
// difference outside them.
#pragma once

#include <string>
#include <vector>

#include "tests/support/text_differences.h"

namespace kovrel::testing {

inline bool ownWarns(const TextCase& c, unsigned flag) { return (c.record.warningFlags & flag) != 0; }

// The kept classes, in the order they are tried.
inline std::vector<KeptClass> keptClasses() {
    return {
        {"repeated prefix",
         "a second prefix of one group ends the prefixes; the first is listed alone as PREFIX xx: with the "
         "comment Superfluous prefix, so the reader is told the bytes are not run as one command",
         [](const TextCase& c) { return c.length == 1 && c.own.mnemonic == "prefix" && ownWarns(c, WarnExtraPrefix); }},
        {"LOCK the CPU refuses",
         "LOCK is listed on any command, with the LOCK prefix warning in the comment; the CPU raises #UD",
         [](const TextCase& c) { return !c.reference.ok && ownWarns(c, WarnLock); }},
        {"no-wait x87 names",
         "the table names the no-wait forms (FNSTSW and kin, no 9B before them) by their plain names",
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
         "90+r is listed XCHG EAX,reg; the exchange is symmetric, so the order of its operands states nothing",
         [](const TextCase& c) {
             return c.reference.ok && c.own.mnemonic == "xchg" && c.own.operands.size() == 2 &&
                    c.theirs.operands.size() == 2 && c.own.operands[0].text == c.theirs.operands[1].text &&
                    c.own.operands[1].text == c.theirs.operands[0].text && c.length == c.reference.length;
         }},
        {"segment prefix on LEA",
         "the listing shows the segment prefix the bytes hold; LEA computes the offset alone either way",
         [](const TextCase& c) {
             if (!c.reference.ok || c.own.mnemonic != "lea" || c.own.operands.size() != 2) return false;
             NormalListing plain = c.own;
             std::string& address = plain.operands[1].text;
             if (const size_t colon = address.find(':'); colon != std::string::npos) address.erase(0, colon + 1);
             return c.length == c.reference.length && sameListing(plain, c.theirs);
         }},
    };
}

}  // namespace kovrel::testing
