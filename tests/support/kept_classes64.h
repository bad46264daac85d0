// The kept classes of the 64-bit text differential (engine_disasm64_text_test): the 32-bit
// classes that hold in 64-bit mode too, and those only 64-bit code has, each with its reason.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/capstone_kept_classes.h"
#include "tests/support/text_differences.h"
#include "tests/support/text_kept_classes.h"

namespace kovrel::testing {

// The REX byte of the command (the byte right after the legacy prefixes), 0 with none.
inline unsigned char rexByte(const TextCase& c) {
    // Outside 64-bit mode there is no REX, and an opcode at offset 0 has no byte before it to
    // test. Both cases give 0, which every caller reads as no REX bits set.
    if (c.mode != ZandrelMode64 || c.opcode == 0) return 0;
    const unsigned char b = c.bytes[c.opcode - 1];
    // The byte before the opcode counts as REX only when its high nibble is 4 and the legacy
    // prefixes end exactly there. Example: in F3 41 90 the opcode sits at 2, byte 1 is 0x41 and
    // the prefixes stop at 1, giving 0x41.
    return (b & 0xF0) == 0x40 && afterLegacyPrefixes(c.bytes, c.size) == c.opcode - 1 ? b : 0;
}

// Zydis's encodings that are not the legacy one and not 3DNow!: VEX, EVEX, XOP, MVEX.
inline bool vexFamily(const TextCase& c) {
    // A reference that failed to decode never counts, whatever its encoding field holds.
    return c.reference.ok && c.reference.encoding != ZYDIS_INSTRUCTION_ENCODING_LEGACY &&
           c.reference.encoding != ZYDIS_INSTRUCTION_ENCODING_3DNOW;
}

// The same register at another width: "ax", "eax" and "rax" give "ax"; R8W/R8D/R8 give "r8".
inline std::string registerFamily(const std::string& r) {
    // The eight legacy names are checked first, so rax, eax and ax fold to ax before the R8-R15
    // suffix rule is tried.
    static const char* const legacy[] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
    for (const char* name : legacy) {
        const std::string n = name;
        if (r == n || r == "e" + n || r == "r" + n) return n;
    }
    // Any other name that starts with r and ends in d or w loses that letter, so r10d and r10w
    // give r10. Byte registers such as al, sil and r8b come back unchanged.
    if (r.size() >= 2 && r[0] == 'r' && (r.back() == 'd' || r.back() == 'w')) return r.substr(0, r.size() - 1);
    return r;
}

// True for the 16-bit legacy names, for any name registerFamily changes (eax, rsi, r9d, r9w), and
// for r followed by a digit (r8, r15, r8b). False for al, sil and for non-register text such as
// [rax] or #10.
inline bool generalRegister(const std::string& r) {
    static const char* const legacy[] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
    for (const char* name : legacy)
        if (r == name) return true;
    return registerFamily(r) != r || (r.size() >= 2 && r[0] == 'r' && r[1] >= '0' && r[1] <= '9');
}

// Listing differences kept in 64-bit mode.
inline std::vector<KeptClass> keptClasses64() {
    // The 32-bit kept classes come first, and the three classes below are appended after them.
    std::vector<KeptClass> out = keptClasses();
    out.push_back(
        {"register width that changes nothing",
         "PEXTRW, PMOVMSKB, MOVMSKPS/PD zero-extend into the whole 64-bit register whatever REX.W says, and PINSRW, "
         "LAR and LSL read the low 16 bits of theirs (Intel SDM); the listing names the register at the operand "
         "size REX.W gives, Zydis at 32 bits",
         true, [](const TextCase& c) {
             static const char* const names[] = {"pextrw", "pinsrw", "pmovmskb", "movmskps", "movmskpd", "lar", "lsl"};
             bool named = false;
             for (const char* n : names) named = named || c.theirs.mnemonic == n;
             // Only the listed mnemonics qualify, and only with a successful reference of the same
             // length, so a length difference is never absorbed by this class.
             if (!named || !c.reference.ok || c.length != c.reference.length) return false;
             if (c.own.mnemonic != c.theirs.mnemonic || c.own.operands.size() != c.theirs.operands.size()) return false;
             // Works on copies, so the folding below leaves the case's own listings as they were.
             NormalListing own = c.own, theirs = c.theirs;
             for (size_t i = 0; i < own.operands.size(); ++i) {
                 std::string& a = own.operands[i].text;
                 std::string& b = theirs.operands[i].text;
                 // Only operands that differ and are general registers on both sides are folded.
                 // Everything else, mnemonic and prefixes included, must still match in
                 // sameListing. Example: eax against rax both become ax.
                 if (a == b || !generalRegister(a) || !generalRegister(b)) continue;
                 a = registerFamily(a);
                 b = registerFamily(b);
             }
             return sameListing(own, theirs);
         }});
    out.push_back(
        {"port commands behind 66 and REX.W",
         "IN, OUT, INS and OUTS have no 64-bit form; with both 66 and REX.W Zydis takes REX.W's precedence over 66 "
         "and reads 32 bits, Capstone and the engine ignore REX.W on them and take the 66 (16 bits). Neither "
         "Intel's nor AMD's manual says which the CPU does, so the engine's reading is kept beside Zydis's",
         false, [](const TextCase& c) {
             // Needs a 66 prefix, REX.W (bit 3 of the REX byte) and an opcode byte that lies
             // inside the command.
             if (!c.reference.ok || c.length != c.reference.length || !hasLegacyPrefix(c, 0x66) ||
                 !(rexByte(c) & 0x08) || c.opcode >= c.size)
                 return false;
             const unsigned char op = c.bytes[c.opcode];
             // E4-E7 are IN and OUT with an 8-bit port, EC-EF the forms with the port in DX, and
             // 6C-6F are INS and OUTS.
             if (!((op >= 0xE4 && op <= 0xE7) || (op >= 0xEC && op <= 0xEF) || (op >= 0x6C && op <= 0x6F)))
                 return false;
             NormalListing own = c.own, theirs = c.theirs;
             for (NormalListing* l : {&own, &theirs}) {
                 // Cuts the size suffix that stringCommand writes (ins.2 and ins.4 both become
                 // ins), because that suffix carries the 16-against-32-bit reading under dispute.
                 l->mnemonic = l->mnemonic.substr(0, l->mnemonic.find('.'));
                 for (NormalOperand& o : l->operands) {
                     // Register widths and size keywords are dropped for the same reason, leaving
                     // the rest of each operand to compare.
                     if (generalRegister(o.text)) o.text = registerFamily(o.text);
                     o.size = 0;
                 }
             }
             return sameListing(own, theirs);
         }});
    out.push_back({"MOVSXD r16 from memory",
                   "66 63 /r is MOVSXD r16,r/m16 (Intel SDM): the listing reads a WORD from memory, Zydis writes "
                   "DWORD PTR there (and a word register in the register form)",
                   false, [](const TextCase& c) {
                       // With REX.W set the operand is 64 bits and this class does not apply. Only
                       // the 66 form that Zydis names MOVSXD is considered.
                       if (c.theirs.mnemonic != "movsxd" || !hasLegacyPrefix(c, 0x66) || (rexByte(c) & 0x08))
                           return false;
                       if (c.own.operands.size() != 2 || c.theirs.operands.size() != 2) return false;
                       // Both sides must have written a size keyword on the source, the engine
                       // WORD (2) and Zydis DWORD (4). A side that wrote no keyword has size 0 and
                       // falls outside the class.
                       if (c.own.operands[1].size != 2 || c.theirs.operands[1].size != 4) return false;
                       NormalListing own = c.own;
                       // Raising the engine's size to Zydis's 4 forgives that single difference.
                       // Everything else must still match, and the lengths must agree.
                       own.operands[1].size = 4;
                       return c.length == c.reference.length && sameListing(own, c.theirs);
                   }});
    return out;
}

// Commands without a row in either mode (SYSCALL and SYSRET have rows in 64-bit mode).
// clang-format off
inline const std::vector<RowlessEncoding> kRowlessCommands64 = {
    {{0xF1}, 0, 0, "int1"},
    {{0x0F, 0xFF}, 0, 0, "ud0"},
    {{0x0F, 0xB9}, 0, 0, "ud1"},
};
// clang-format on

// Engine errors where Zydis decodes, kept in 64-bit mode, in the order they are tried.
inline std::vector<KeptRefusal> keptRefusals64() {
    // The list is tried in order, so this 64-bit class comes before the inherited ones and claims
    // VEX-family refusals first.
    std::vector<KeptRefusal> out = {
        {"VEX, EVEX and XOP with the CPU's length",
         "C4, C5, 62 and 8F (XOP) start the VEX, EVEX and XOP encodings; those without a row are Unknown command, "
         "over as many bytes as the CPU takes (prefix, opcode, ModRM, SIB, displacement and immediate)",
         "62 F1 7C 48 10 C0",
         [](const TextCase& c) {
             // Knights Corner's VEX mask branches (JKZD, JKNZD) are #UD on other CPUs: no length to keep.
             const bool knightsCorner = c.reference.isaExtension.compare(0, 3, "KNC") == 0;
             // Besides the Unknown command error, the engine's length must equal Zydis's, except
             // for Knights Corner encodings, where any length is accepted.
             return vexFamily(c) && c.record.errorCode == ErrUnknownCommand &&
                    (c.length == c.reference.length || knightsCorner);
         }},
    };
    // Each inherited refusal is copied over unchanged, except the two matched by name below, whose
    // predicate and reason are rewritten.
    for (KeptRefusal& r : keptRefusals()) {
        const std::string name = r.name;
        if (name == "later instruction sets") {
            // VEX and kin only with the length the CPU takes, in the class above; and the sets
            // of 64-bit mode alone.
            auto legacy = r.applies;
            // The old predicate is captured by value because legacy is a local of this iteration
            // and r.applies is being replaced by this very lambda.
            r.applies = [legacy](const TextCase& c) {
                // VEX-family refusals are left to the length-checked class above, even when the
                // inherited predicate would accept them.
                if (vexFamily(c)) return false;
                if (legacy(c)) return true;
                // The FSGSBASE and user-interrupt sets are accepted here on top of whatever the
                // inherited predicate takes, as long as the reference decoded.
                return c.reference.ok &&
                       (c.reference.isaExtension == "RDWRFSGS" || c.reference.isaExtension == "UINTR");
            };
            r.reason =
                "AES-NI, SHA, PCLMULQDQ, GFNI, ADX, VMX, CET, FSGSBASE, user interrupts and the other legacy-encoded "
                "sets the table leaves out; the engine reports an unknown command rather than a wrong one";
        } else if (name == "base commands without a row") {
            r.reason = "INT1 (F1), UD0 (0F FF) and UD1 (0F B9) have no row in the table";
            // The predicate is replaced rather than wrapped, so only the three encodings of
            // kRowlessCommands64 match, not the inherited list.
            r.applies = [](const TextCase& c) { return anyEncoding(c, kRowlessCommands64); };
        }
        out.push_back(r);
    }
    return out;
}

namespace capstone64_detail {

// REX.W is bit 3 (0x08) of REX. With no REX, rexByte gives 0, so the result is false.
inline bool rexW(const TextCase& c) { return (rexByte(c) & 0x08) != 0; }

// The opcode byte (after prefixes and REX) and the one after it; -1 past the end.
inline int opcodeAt(const TextCase& c, size_t offset) {
    // Returning -1 past the end makes every comparison with a byte value fail instead of reading
    // beyond the command.
    return c.opcode + offset < c.size ? c.bytes[c.opcode + offset] : -1;
}

inline bool nearBranch(const TextCase& c) {
    // E8 is CALL, E9 and EB are JMP, 70-7F are the short Jcc and 0F 80-8F the near Jcc. next is -1
    // when the command ends right after 0F.
    const int op = opcodeAt(c, 0), next = opcodeAt(c, 1);
    return op == 0xE8 || op == 0xE9 || op == 0xEB || (op >= 0x70 && op <= 0x7F) ||
           (op == 0x0F && next >= 0x80 && next <= 0x8F);
}

// A mnemonic without the size letter Capstone or Zydis adds ("popfq", "popf"; "ins.4", "ins.2").
inline std::string sizeless(std::string m) {
    // Everything from the dot on is stripped, so ins.4 gives ins.
    if (const size_t dot = m.find('.'); dot != std::string::npos) return m.substr(0, dot);
    // Only a trailing q is dropped: the length shrinks by one when the last letter is q and by
    // zero otherwise, so pushfq gives pushf and pushf stays.
    if (m == "pushfq" || m == "popfq" || m == "pushf" || m == "popf") return m.substr(0, m.size() - (m.back() == 'q'));
    return m;
}

// Capstone's listing with each general register taken at any width, compared with Zydis's.
inline bool sameButRegisterWidths(const TextCase& c) {
    // Capstone must decode, and with Zydis's length, before any register widths are forgiven.
    if (!c.capstone.ok || c.capstone.length != c.reference.length) return false;
    NormalListing a = c.capstoneNormal, b = c.theirs;
    if (a.operands.size() != b.operands.size()) return false;
    for (auto* l : {&a, &b})
        for (NormalOperand& o : l->operands) {
            // Every operand text goes through registerFamily: registers fold to their family,
            // while memory and number texts come back unchanged. Sizes are cleared too, so
            // mnemonic, prefixes and operand order decide the result.
            o.text = registerFamily(o.text);
            o.size = 0;
        }
    return sameListing(a, b);
}

}  // namespace capstone64_detail

// Capstone's 64-bit readings that differ from Zydis's, kept with the reason Zydis's stands: the
// 32-bit classes that 64-bit code still meets (16-bit addressing and JCXZ are gone, 66 on a
// branch means another thing) and those of 64-bit code.
inline std::vector<CapstoneClass> capstoneClasses64() {
    using namespace capstone_detail;
    using namespace capstone64_detail;
    std::vector<CapstoneClass> out;
    // The inherited Capstone classes are copied in, except three that are skipped by name.
    for (CapstoneClass& k : capstoneClasses()) {
        const std::string name = k.name;
        if (name == "targets behind 66 not cut" || name == "JCXZ named JECXZ" ||
            name == "16-bit displacements sign-extended")
            continue;
        if (name == "segment prefix on LEA") k.example = "64 8D 00";  // 64-bit mode drops an SS override anyway
        out.push_back(k);
    }
    const std::vector<CapstoneClass> sixtyFour = {
        {"66 on a near branch",
         "in 64-bit mode Intel CPUs ignore 66 before a near JMP, CALL or Jcc and take a 32-bit offset (Intel SDM, "
         "near branches in 64-bit mode); Capstone takes AMD's reading, a 16-bit offset",
         "66 E9 00 8C 11 22",
         [](const TextCase& c) {
             // Neither operands nor lengths are compared, since the two offset widths give
             // different targets and lengths; only mnemonic and prefixes must match. In 66 E9 00
             // 8C 11 22 Zydis takes four offset bytes (six in all), Capstone two (four in all).
             return hasLegacyPrefix(c, 0x66) && nearBranch(c) && c.capstone.ok &&
                    c.capstoneNormal.mnemonic == c.theirs.mnemonic && c.capstoneNormal.prefixes == c.theirs.prefixes;
         }},
        {"JECXZ named JRCXZ", "behind 67, E3 tests ECX and is JECXZ; behind 67 and 66 Capstone names it JRCXZ",
         "67 66 E3 00",
         [](const TextCase& c) {
             if (!hasLegacyPrefix(c, 0x67) || opcodeAt(c, 0) != 0xE3 || c.capstoneNormal.mnemonic != "jrcxz" ||
                 c.theirs.mnemonic != "jecxz")
                 return false;
             // Renaming Capstone's jrcxz to jecxz forgives only the name; the length and the rest
             // of the listing must still match.
             NormalListing renamed = c.capstoneNormal;
             renamed.mnemonic = "jecxz";
             return c.capstone.length == c.reference.length && sameListing(renamed, c.theirs);
         }},
        {"REX.W over 66",
         "with both 66 and REX.W the operand size is 64 bits (32 where the command has no 64-bit form: IN, OUT, "
         "INS, OUTS); REX.W wins (Intel SDM 2.2.1.2). Capstone takes the 66 and reads 16 bits",
         "66 48 9D",
         [](const TextCase& c) {
             if (!hasLegacyPrefix(c, 0x66) || !rexW(c) || !c.capstone.ok) return false;
             // Size letters are ignored here, so popfq against popf both give popf.
             if (sizeless(c.capstoneNormal.mnemonic) != sizeless(c.theirs.mnemonic)) return false;
             NormalListing a = c.capstoneNormal, b = c.theirs;
             // After the sizeless check, Zydis's name is copied over so the mnemonics no longer
             // differ by their size letter.
             a.mnemonic = b.mnemonic;
             if (a.operands.size() != b.operands.size()) return false;
             // Registers are folded and sizes cleared as in sameButRegisterWidths, but the
             // mnemonic renamed just above is kept.
             for (auto* l : {&a, &b})
                 for (NormalOperand& o : l->operands) {
                     o.text = registerFamily(o.text);
                     o.size = 0;
                 }
             return sameListing(a, b);
         }},
        {"MOVSXD without REX.W",
         "63 /r without REX.W is MOVSXD r32,r/m32 (Intel SDM); Capstone names a 64-bit destination", "63 00",
         [](const TextCase& c) {
             // Requires opcode 63 without REX.W and Zydis's movsxd, with listings that are
             // otherwise equal once register widths are ignored.
             return opcodeAt(c, 0) == 0x63 && !rexW(c) && c.theirs.mnemonic == "movsxd" && sameButRegisterWidths(c);
         }},
        {"MOVQ named MOVD", "REX.W 0F 6E and 0F 7E move 64 bits and are MOVQ (Intel SDM); Capstone names them MOVD",
         "48 0F 6E 00",
         [](const TextCase& c) {
             if (!rexW(c) || opcodeAt(c, 0) != 0x0F || (opcodeAt(c, 1) != 0x6E && opcodeAt(c, 1) != 0x7E) ||
                 c.theirs.mnemonic != "movq" || c.capstoneNormal.mnemonic != "movd")
                 return false;
             NormalListing renamed = c.capstoneNormal;
             renamed.mnemonic = "movq";
             // Capstone's size keywords are cleared before the compare, so its MOVD operand width
             // does not decide the result.
             for (NormalOperand& o : renamed.operands) o.size = 0;
             return c.capstone.length == c.reference.length && sameListing(renamed, c.theirs);
         }},
        {"mask and selector commands with REX.W",
         "MOVMSKPS/PD and PMOVMSKB write a 64-bit register under REX.W, LAR and LSL take the selector from a register "
         "of either width (Intel SDM); Capstone and Zydis name other widths of the same register",
         "48 0F 50 C4",
         [](const TextCase& c) {
             // No REX.W or opcode test is made: the five names and sameButRegisterWidths decide
             // alone.
             return (c.theirs.mnemonic == "movmskps" || c.theirs.mnemonic == "movmskpd" ||
                     c.theirs.mnemonic == "pmovmskb" || c.theirs.mnemonic == "lar" || c.theirs.mnemonic == "lsl") &&
                    sameButRegisterWidths(c);
         }},
        {"ENDBR behind REX",
         "a REX byte before F3 0F 1E FA/FB changes nothing (ENDBR64/ENDBR32 have no operands); Capstone refuses the "
         "bytes",
         "F3 41 0F 1E FA",
         [](const TextCase& c) {
             // Capstone produced nothing to compare, so the whole test is a REX byte, the ENDBR
             // name and Capstone's refusal.
             return rexByte(c) && (c.theirs.mnemonic == "endbr64" || c.theirs.mnemonic == "endbr32") && !c.capstone.ok;
         }},
        {"MOVQ behind F3 read as MOVD",
         "F3 0F 7E is MOVQ xmm,xmm/m64 and ignores REX.W (Intel SDM); Capstone reads the MMX store MOVD r/m64,mm",
         "F3 48 0F 7E 02",
         [](const TextCase& c) {
             // In F3 48 0F 7E 02, ModRM 02 names register 0 and memory [rdx], so Zydis writes xmm0
             // then [rdx] and Capstone [rdx] then mm0. The xmm number mod 8 must give Capstone's
             // mm register. Zydis's source must equal Capstone's first operand, or be an xmm
             // register where Capstone names a general register.
             return hasLegacyPrefix(c, 0xF3) && rexW(c) && opcodeAt(c, 0) == 0x0F && opcodeAt(c, 1) == 0x7E &&
                    c.theirs.mnemonic == "movq" && c.capstoneNormal.mnemonic == "movd" &&
                    c.capstone.length == c.reference.length && c.theirs.operands.size() == 2 &&
                    c.capstoneNormal.operands.size() == 2 &&
                    // The same register number and r/m, read the other way round.
                    c.theirs.operands[0].text.compare(0, 3, "xmm") == 0 &&
                    // (MMX registers have no REX.R: XMM8 is read as MM0.)
                    "mm" + std::to_string(std::atoi(c.theirs.operands[0].text.c_str() + 3) % 8) ==
                        c.capstoneNormal.operands[1].text &&
                    (c.theirs.operands[1].text == c.capstoneNormal.operands[0].text ||
                     (c.theirs.operands[1].text.compare(0, 3, "xmm") == 0 &&
                      generalRegister(c.capstoneNormal.operands[0].text)));
         }},
        {"PAUSE behind REX",
         "F3 90 is PAUSE, and REX.B 90 exchanges R8 with the accumulator (REX.W 90: RAX with itself); with F3 and "
         "REX, Zydis reads PAUSE and Capstone XCHG (Intel's manual does not say which wins); Zydis is taken",
         "F3 41 90",
         [](const TextCase& c) {
             // Needs F3, any REX byte and opcode 90, Zydis's pause against Capstone's xchg, and
             // equal lengths. Operands are not compared.
             return hasLegacyPrefix(c, 0xF3) && rexByte(c) && opcodeAt(c, 0) == 0x90 && c.theirs.mnemonic == "pause" &&
                    c.capstoneNormal.mnemonic == "xchg" && c.capstone.length == c.reference.length;
         }},
        {"far return with REX.W",
         "REX.W CA/CB is the far return that pops a 64-bit offset; Capstone names it RETFQ and writes the 16-bit "
         "count signed, Zydis RET FAR with the count as it is",
         "48 CA 02 8C",
         [](const TextCase& c) {
             if (!rexW(c) || (opcodeAt(c, 0) != 0xCA && opcodeAt(c, 0) != 0xCB) || c.theirs.mnemonic != "retf" ||
                 c.capstoneNormal.mnemonic != "retfq")
                 return false;
             NormalListing renamed = c.capstoneNormal;
             renamed.mnemonic = "retf";
             for (NormalOperand& o : renamed.operands)
                 if (o.text.size() > 1 && o.text[0] == '#')
                     o.text = "#" + normaliser_detail::hex(uint64_t(numberOperand(o)) & 0xFFFF);
             return c.capstone.length == c.reference.length && sameListing(renamed, c.theirs);
         }},
        {"REX.R on a segment register move",
         "8C and 8E ignore REX.R (there are six segment registers); Capstone refuses the bytes", "44 8C 00",
         [](const TextCase& c) {
             // REX.R is bit 2 (0x04) of REX. With opcode 8C or 8E and Capstone refusing the bytes,
             // the case is kept.
             return (opcodeAt(c, 0) == 0x8C || opcodeAt(c, 0) == 0x8E) && (rexByte(c) & 0x04) && !c.capstone.ok;
         }},
    };
    // The 64-bit classes are appended after the inherited ones.
    out.insert(out.end(), sixtyFour.begin(), sixtyFour.end());
    return out;
}

}  // namespace kovrel::testing
