// The differences between Capstone's reading and Zydis's that the text differential keeps, each
// with the reason Zydis's reading stands (Intel's manual decides). engine_disasm_text_test fails
// on any other: a Capstone that disagrees for a new reason is looked at, not counted.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/text_differences.h"
#include "tests/support/text_kept_classes.h"

namespace kovrel::testing {

namespace capstone_detail {

// The value of a number operand ("#1F", or "#!401003" when it did not fit the operand size),
// or -1 when the operand is none.
inline long long numberOperand(const NormalOperand& o) {
    // A number operand needs the '#' and at least one more character; after "#!" the digits start
    // one place later.
    if (o.text.size() < 2 || o.text[0] != '#') return -1;
    const char* digits = o.text.c_str() + (o.text[1] == '!' ? 2 : 1);
    char* end = nullptr;
    // Read unsigned: a 64-bit value such as FFFFFFFFFFFF8C00 keeps its low bits for the masks.
    const long long v = static_cast<long long>(std::strtoull(digits, &end, 16));
    // Any text left after the digits, or no digits at all, gives -1: "#1F" gives 31 and "#!401003"
    // gives 0x401003, but "#FFFFFFFFFFFFFFFF" also reads as -1, which the ENTER class tells apart
    // by its text.
    return end && *end == 0 && end != digits ? v : -1;
}

// Whether the raw text holds a memory operand whose whole address is 0xffffxxxx.
inline bool signExtendedDisp16(const std::string& text) {
    // For "[0xffff8000]" the '[' is at at, "0xffff" fills at+1 to at+6, the four hex digits at+7
    // to at+10 and ']' sits at at+11, so the text needs at least at+12 characters.
    const size_t at = text.find("[0xffff");
    if (at == std::string::npos || text.size() < at + 12 || text[at + 11] != ']') return false;
    for (size_t i = at + 7; i < at + 11; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// Capstone's listing with `change` made to each of its operands, compared with Zydis's.
template <typename Change>
bool sameAfter(const TextCase& c, Change change) {
    // A failed decode on either side, or a different instruction length, never counts as this kind
    // of difference.
    if (!c.capstone.ok || !c.reference.ok || c.capstone.length != c.reference.length) return false;
    // The change is made on a copy of Capstone's normalised listing, which is then compared with
    // Zydis's.
    NormalListing changed = c.capstoneNormal;
    for (NormalOperand& o : changed.operands) change(o);
    return sameListing(changed, c.theirs);
}

// True when Zydis's normalised mnemonic equals one of the names exactly.
inline bool mnemonicIs(const TextCase& c, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (c.theirs.mnemonic == name) return true;
    return false;
}

}  // namespace capstone_detail

// Each class gives a name, the reason Zydis's reading stands, a sample byte string that shows the
// difference, and a test that returns true only for a TextCase whose difference it explains.
inline std::vector<CapstoneClass> capstoneClasses() {
    using namespace capstone_detail;
    return {
        {"XCHG operand order", "Capstone writes 90+r as XCHG EAX,reg, Zydis as XCHG reg,EAX; the exchange is symmetric",
         "91",
         [](const TextCase& c) {
             if (c.theirs.mnemonic != "xchg" || c.capstoneNormal.operands.size() != 2) return false;
             NormalListing swapped = c.capstoneNormal;
             // For 91 Capstone lists eax first and ecx second; swapping the two operands of a copy
             // must give Zydis's listing exactly.
             std::swap(swapped.operands[0], swapped.operands[1]);
             return c.capstone.length == c.reference.length && sameListing(swapped, c.theirs);
         }},
        {"targets behind 66 not cut",
         "behind 66 a jump clears the upper half of EIP (Intel: the target is cut to 16 bits); Capstone keeps the "
         "32-bit target, Zydis and Disasm cut it",
         "66 EB 00",
         [](const TextCase& c) {
             if (!hasLegacyPrefix(c, 0x66) || c.theirs.operands.size() != 1) return false;
             return sameAfter(c, [](NormalOperand& o) {
                 // Only number operands change, cut to their low 16 bits: a target of 401003
                 // becomes 1003; registers and memory stay as written.
                 if (const long long v = numberOperand(o); v >= 0)
                     o.text = "#" + normaliser_detail::hex(uint64_t(v & 0xFFFF));
             });
         }},
        {"JCXZ named JECXZ",
         "behind 67 E3 tests CX and is JCXZ; behind 67 and 66 Capstone names it JECXZ (and keeps the 32-bit "
         "target)",
         "67 66 E3 00",
         [](const TextCase& c) {
             // The opcode index is checked against the size before the byte is read, and the class
             // applies only when the two decoders name it jecxz and jcxz.
             if (!hasLegacyPrefix(c, 0x67) || c.opcode >= c.size || c.bytes[c.opcode] != 0xE3 ||
                 c.capstoneNormal.mnemonic != "jecxz" || c.theirs.mnemonic != "jcxz")
                 return false;
             NormalListing renamed = c.capstoneNormal;
             renamed.mnemonic = "jcxz";
             // Targets are cut to 16 bits only when a 66 prefix is also present; behind 67 alone
             // the number is compared unchanged.
             for (NormalOperand& o : renamed.operands)
                 if (const long long v = numberOperand(o); v >= 0 && hasLegacyPrefix(c, 0x66))
                     o.text = "#" + normaliser_detail::hex(uint64_t(v & 0xFFFF));
             return sameListing(renamed, c.theirs);
         }},
        {"ENTER sizes written signed",
         "ENTER's frame size (16 bits) and level (8 bits) are unsigned; Capstone writes them as signed numbers",
         "C8 14 80 11",
         [](const TextCase& c) {
             if (c.theirs.mnemonic != "enter" || c.capstoneNormal.operands.size() != 2) return false;
             NormalListing masked = c.capstoneNormal;
             // For C8 14 80 11 the frame size is 8014 and the level 11; a signed 8014 read
             // unsigned at 64 bits is FFFFFFFFFFFF8014, and the 0xFFFF mask brings it back to
             // 8014.
             const long long masks[] = {0xFFFF, 0xFF};
             for (size_t i = 0; i < 2; ++i) {
                 const long long v = numberOperand(masked.operands[i]);
                 // -1 is both the not-a-number answer and what FFFFFFFFFFFFFFFF reads as, so only
                 // that exact text may go on; masked, it gives FFFF or FF.
                 if (v == -1 && masked.operands[i].text != "#FFFFFFFFFFFFFFFF") return false;
                 masked.operands[i].text = "#" + normaliser_detail::hex(uint64_t(v & masks[i]));
             }
             return c.capstone.length == c.reference.length && sameListing(masked, c.theirs);
         }},
        {"16-bit displacements sign-extended",
         "behind 67 the displacement is a 16-bit offset; Capstone writes a lone disp16 of 8000 or more as FFFFxxxx",
         "67 30 06 5E B9",
         [](const TextCase& c) {
             // The reference decoder must use 16-bit addressing and Capstone's raw text must hold
             // a whole address of the form [0xffffxxxx].
             if (c.reference.addressBits != 16 || !signExtendedDisp16(c.capstone.text)) return false;
             return sameAfter(c, [](NormalOperand& o) {
                 // Everything after the ']' that precedes "!wide" is cut off, and the operands are
                 // then compared as they are.
                 if (const size_t at = o.text.find("]!wide"); at != std::string::npos) o.text.erase(at + 1);
             });
         }},
        {"memory sizes Capstone misstates",
         "MMX PUNPCKLBW/WD/DQ read 32 bits (Intel: mm/m32), LSL and LAR 16 bits (r32/m16); Capstone writes qword "
         "and dword",
         "0F 60 00",
         [](const TextCase& c) {
             if (!mnemonicIs(c, {"punpcklbw", "punpcklwd", "punpckldq", "lsl", "lar"})) return false;
             // Clearing every operand's size on Capstone's side sets aside the size it states; all
             // else must still match.
             return sameAfter(c, [](NormalOperand& o) { o.size = 0; });
         }},
        {"segment register moves with a 32-bit register",
         "MOV Sreg,r/m16 reads 16 bits (Intel); Capstone names the 32-bit (or 64-bit) register", "8E C0",
         [](const TextCase& c) {
             if (c.theirs.mnemonic != "mov" || c.theirs.operands.size() != 2) return false;
             return sameAfter(c, [](NormalOperand& o) {
                 // Register names are brought to 16 bits: eax becomes ax, r8d becomes r8w, rdx
                 // becomes dx and r8 becomes r8w; the checks run in this order, so r8d reaches the
                 // last one already ending in w.
                 if (o.text.size() == 3 && o.text[0] == 'e') o.text.erase(0, 1);
                 // 64-bit mode: R8D-R15D for R8W-R15W, RDX for DX.
                 if (o.text.size() >= 3 && o.text[0] == 'r' && o.text.back() == 'd') o.text.back() = 'w';
                 if (o.text.size() == 3 && o.text[0] == 'r' && (o.text[1] < '0' || o.text[1] > '9')) o.text.erase(0, 1);
                 if (o.text.size() >= 2 && o.text[0] == 'r' && std::isdigit(static_cast<unsigned char>(o.text.back())))
                     o.text += 'w';
             });
         }},
        {"segment prefix on LEA",
         "Capstone writes the segment prefix the bytes hold on LEA; LEA computes the offset alone", "36 8D 00",
         [](const TextCase& c) {
             if (c.theirs.mnemonic != "lea") return false;
             return sameAfter(c, [&](NormalOperand& o) {
                 const size_t colon = o.text.find(':');
                 // The segment is dropped only when the instruction's bytes hold the matching
                 // prefix, as 36 does for ss in 36 8D 00.
                 if (colon != std::string::npos && o.text[colon + 1] == '[' &&
                     hasLegacyPrefix(c, segmentPrefixByte(o.text.substr(0, colon))))
                     o.text.erase(0, colon + 1);
             });
         }},
        {"hint NOPs and commands Capstone lacks",
         "Capstone 4 reads no register form of the hint NOPs 0F 19-1F, no PREFETCH 0F 0D /0 and no CLDEMOTE; Intel "
         "and AMD define them",
         "0F 1A C0",
         [](const TextCase& c) {
             if (!mnemonicIs(c, {"nop", "prefetch", "cldemote"})) return false;
             const size_t at = c.opcode;
             if (at + 1 >= c.size || c.bytes[at] != 0x0F) return false;
             const unsigned char op = c.bytes[at + 1];
             // 0F 1C read by Zydis as cldemote counts only if Capstone named it nop; every other
             // case counts only if Capstone failed on 0F 0D or on 0F 19 to 0F 1F.
             if (op == 0x1C && c.theirs.mnemonic == "cldemote") return c.capstoneNormal.mnemonic == "nop";
             return !c.capstone.ok && (op == 0x0D || (op >= 0x19 && op <= 0x1F));
         }},
        {"string command with a 66 behind REP",
         "66 F2 AF is REPNE SCASW (66 selects words whatever the REP byte); Capstone reads SCASD", "66 F2 AF",
         [](const TextCase& c) {
             if (!c.reference.stringCommand || !hasLegacyPrefix(c, 0x66)) return false;
             if (!hasLegacyPrefix(c, 0xF2) && !hasLegacyPrefix(c, 0xF3)) return false;
             const std::string& m = c.capstoneNormal.mnemonic;
             // Zydis must report 16-bit operands while Capstone's name ends in d or holds ".4".
             return c.reference.operandBits == 16 && !m.empty() &&
                    (m.back() == 'd' || m.find(".4") != std::string::npos);
         }},
        {"compare predicates in the name",
         "Capstone writes CMPPS/PD/SS/SD and their VEX forms with the predicate in the name (CMPLTPS, "
         "VCMPLT_OQPS), Zydis as the immediate; the same command",
         "0F C2 C2 01",
         [](const TextCase& c) {
             if (!mnemonicIs(c, {"cmpps", "cmppd", "cmpss", "cmpsd", "vcmpps", "vcmppd", "vcmpss", "vcmpsd"}))
                 return false;
             // The predicates by immediate; SSE's take 0-7, VEX's all 32.
             static const char* const predicates[] = {
                 "eq",    "lt",     "le",     "unord",    "neq",    "nlt",    "nle",    "ord",
                 "eq_uq", "nge",    "ngt",    "false",    "neq_oq", "ge",     "gt",     "true",
                 "eq_os", "lt_oq",  "le_oq",  "unord_s",  "neq_us", "nlt_uq", "nle_uq", "ord_s",
                 "eq_us", "nge_uq", "ngt_uq", "false_os", "neq_os", "ge_oq",  "gt_oq",  "true_us"};
             const std::string& m = c.capstoneNormal.mnemonic;
             // The name is split into a head, cmp or vcmp, and Zydis's suffix: for cmpltps the
             // head is cmp, the suffix ps and the predicate lt.
             const std::string head = c.theirs.mnemonic[0] == 'v' ? "vcmp" : "cmp";
             const std::string suffix = c.theirs.mnemonic.substr(head.size());
             // Capstone's name must start with the head, end with the suffix and keep at least one
             // character between them.
             if (m.size() <= head.size() + suffix.size() || m.compare(0, head.size(), head) != 0 ||
                 m.compare(m.size() - suffix.size(), suffix.size(), suffix) != 0)
                 return false;
             const std::string predicate = m.substr(head.size(), m.size() - head.size() - suffix.size());
             // The predicate's index is the immediate: lt is 1, matching the 01 in 0F C2 C2 01,
             // and it is added as a number operand without a size.
             for (int i = 0; i < (head == "vcmp" ? 32 : 8); ++i) {
                 if (predicate != predicates[i]) continue;
                 NormalListing named = c.capstoneNormal;
                 named.mnemonic = c.theirs.mnemonic;
                 named.operands.push_back({"#" + normaliser_detail::hex(uint64_t(i)), 0});
                 return c.capstone.length == c.reference.length && sameListing(named, c.theirs);
             }
             return false;
         }},
        {"VEX commands Capstone lacks",
         "Capstone 4 has no VBROADCASTI128 (C4 E2 7D 5A, AVX2, memory only) and reads the bytes as no command; Intel "
         "defines it",
         "C4 E2 7D 5A 00", [](const TextCase& c) { return !c.capstone.ok && mnemonicIs(c, {"vbroadcasti128"}); }},
        {"RORX count written signed",
         "RORX's count is an unsigned byte (only its low bits count); Capstone writes 80-FF as negative numbers",
         "C4 E3 7B F0 C1 8C",
         [](const TextCase& c) {
             if (!mnemonicIs(c, {"rorx"}) || c.capstoneNormal.operands.size() != 3) return false;
             // Numbers are read past the '#', with strtoull's sign handling, and masked to their
             // low byte: FFFFFFFFFFFFFF8C becomes 8C, the immediate in C4 E3 7B F0 C1 8C.
             return sameAfter(c, [](NormalOperand& o) {
                 // Any number, read unsigned: -74 is FFFFFFFFFFFFFF8C at 64 bits.
                 if (o.text.size() >= 2 && o.text[0] == '#' && o.text[1] != '!')
                     o.text = "#" + normaliser_detail::hex(std::strtoull(o.text.c_str() + 1, nullptr, 16) & 0xFF);
             });
         }},
        {"conversions named with an x suffix",
         "Capstone names VCVTPD2DQ, VCVTPD2PS and VCVTTPD2DQ from 128-bit sources VCVTPD2DQX (the GNU spelling that "
         "tells the source size); the same command",
         "C5 F9 5A 00",
         [](const TextCase& c) {
             if (!mnemonicIs(c, {"vcvtpd2dq", "vcvtpd2ps", "vcvttpd2dq"})) return false;
             // Capstone's name must be Zydis's with exactly one x added at the end.
             if (c.capstoneNormal.mnemonic != c.theirs.mnemonic + "x") return false;
             NormalListing renamed = c.capstoneNormal;
             renamed.mnemonic = c.theirs.mnemonic;
             return c.capstone.length == c.reference.length && sameListing(renamed, c.theirs);
         }},
        {"register in imm8[7:4] above 7 in 32-bit code",
         "VBLENDVPS/PD and VPBLENDVB take their fourth register from imm8[7:4]; outside 64-bit code bit 7 is ignored "
         "(Intel), Capstone reads XMM8-XMM15 or YMM8-YMM15 from it",
         "C4 E3 69 4B C1 8C",
         [](const TextCase& c) {
             if (c.mode != ZandrelMode32 || !mnemonicIs(c, {"vblendvps", "vblendvpd", "vpblendvb"})) return false;
             if (!c.capstone.ok || c.capstone.length != c.reference.length || c.capstoneNormal.operands.empty())
                 return false;
             // The immediate is the last byte of the instruction, at reference.length - 1.
             if (!(c.bytes[c.reference.length - 1] & 0x80)) return false;  // bit 7 of imm8 clear: nothing to ignore
             // Only the last operand, the one imm8[7:4] names.
             NormalListing lowered = c.capstoneNormal;
             std::string& t = lowered.operands.back().text;
             const bool vector = t.compare(0, 3, "xmm") == 0 || t.compare(0, 3, "ymm") == 0;
             const int number = vector && t.size() > 3 ? std::atoi(t.c_str() + 3) : -1;
             if (number < 8 || number > 15) return false;
             // The register number drops by 8: for imm8 8C, bits 7:4 are 8, Capstone reads xmm8
             // and Zydis, ignoring bit 7, xmm0.
             t = t.substr(0, 3) + std::to_string(number - 8);
             return sameListing(lowered, c.theirs);
         }},
        {"VEX.W1 quadword forms in 32-bit code",
         "outside 64-bit code VEX.W1 is ignored by VPEXTRD, VPINSRD and VMOVD (Intel), which stay doubleword "
         "commands; Capstone reads VPEXTRQ, VPINSRQ and VMOVQ with 64-bit registers",
         "C4 E3 F9 16 C1 11",
         [](const TextCase& c) {
             if (c.mode != ZandrelMode32 || !mnemonicIs(c, {"vpextrd", "vpinsrd", "vmovd"})) return false;
             const std::string& m = c.capstoneNormal.mnemonic;
             // Capstone's name must be Zydis's with its last letter replaced by q, as vpextrq is
             // for vpextrd.
             if (m.empty() || m.back() != 'q' || m.substr(0, m.size() - 1) != c.theirs.mnemonic.substr(0, m.size() - 1))
                 return false;
             NormalListing renamed = c.capstoneNormal;
             renamed.mnemonic = c.theirs.mnemonic;
             for (NormalOperand& o : renamed.operands) {
                 // Three-letter r registers become e registers, rax to eax, and 8-byte operand
                 // sizes become 4.
                 if (o.text.size() == 3 && o.text[0] == 'r') o.text[0] = 'e';
                 if (o.size == 8) o.size = 4;
             }
             return c.capstone.length == c.reference.length && sameListing(renamed, c.theirs);
         }},
        {"string command operands left out",
         "Capstone writes XLAT as XLATB with no operand; Zydis's operand array gives DS:[EBX]", "D7",
         [](const TextCase& c) {
             // The class counts only when both name xlat, Capstone lists no operand and both read
             // the same number of bytes.
             return c.theirs.mnemonic == "xlat" && c.capstoneNormal.mnemonic == "xlat" &&
                    c.capstoneNormal.operands.empty() && c.capstone.length == c.reference.length;
         }},
    };
}

}  // namespace kovrel::testing
