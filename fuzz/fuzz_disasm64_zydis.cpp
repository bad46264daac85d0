// The 64-bit decoder against Zydis on arbitrary bytes. Where both decode a command, the lengths
// agree and so do the registers the two name (general, MMX, XMM and YMM registers of the written
// operands and of memory addresses, a gather's vector index too). EVEX, XOP and the VEX sets
// without rows are Unknown command over the length the CPU takes. Outside the kept classes below
// any other difference aborts.
#include <Zydis/Zydis.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_api.h"

namespace {

constexpr uint64_t kAddress = 0x7FF612340000;

void check(bool condition) {
    if (!condition) std::abort();
}

struct Zydis {
    Zydis() { ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64); }
    ZydisDecoder decoder;
};

// The registers compared: general, MMX, XMM and YMM. Segment, x87, control, debug, mask and bound
// registers are left to the text differential.
bool compared(const std::string& name) {
    if (name.empty()) return false;
    if (name.compare(0, 3, "xmm") == 0 || name.compare(0, 3, "ymm") == 0 || name.compare(0, 2, "mm") == 0) return true;
    static const char* const general[] = {"al",  "cl",  "dl",  "bl",  "ah",  "ch",  "dh",  "bh",  "spl", "bpl",
                                          "sil", "dil", "ax",  "cx",  "dx",  "bx",  "sp",  "bp",  "si",  "di",
                                          "eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi", "rax", "rcx",
                                          "rdx", "rbx", "rsp", "rbp", "rsi", "rdi", "rip", "eip"};
    for (const char* g : general)
        if (name == g) return true;
    return name[0] == 'r' && name.size() >= 2 && name[1] >= '0' && name[1] <= '9';
}

// A general register by size in bytes and number, as Zydis spells it.
std::string generalName(int size, int number) {
    static const char* const bytes[] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
    static const char* const rex[] = {"spl", "bpl", "sil", "dil"};
    static const char* const low[] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
    if (number == ZRegisterRip) return size == 4 ? "eip" : "rip";
    if (number < 0 || number > 19) return "?";
    if (size == 1) {
        if (number >= 16) return rex[number - 16];
        return number < 8 ? bytes[number] : "r" + std::to_string(number) + "b";
    }
    if (number >= 16) return "?";
    if (number >= 8) return "r" + std::to_string(number) + (size == 2 ? "w" : size == 4 ? "d" : "");
    return std::string(size == 2 ? "" : size == 4 ? "e" : "r") + low[number];
}

std::vector<std::string> ownRegisters(const ZandrelCommand& c) {
    std::vector<std::string> out;
    for (int i = 0; i < c.operandCount && i < 4; ++i) {
        const ZandrelOperand& o = c.operands[i];
        if (o.type == ZOperandRegister) {
            if (o.registerClass == ZRegGeneral) out.push_back(generalName(o.size, o.registerNumber));
            else if (o.registerClass == ZRegXmm) out.push_back("xmm" + std::to_string(o.registerNumber));
            else if (o.registerClass == ZRegYmm) out.push_back("ymm" + std::to_string(o.registerNumber));
            else if (o.registerClass == ZRegMmx) out.push_back("mm" + std::to_string(o.registerNumber));
        } else if (o.type == ZOperandMemory) {
            if (o.base >= 0) out.push_back(generalName(c.addressSize, o.base));
            if (o.index >= ZRegisterVsibYmm) out.push_back("ymm" + std::to_string(o.index - ZRegisterVsibYmm));
            else if (o.index >= ZRegisterVsibXmm) out.push_back("xmm" + std::to_string(o.index - ZRegisterVsibXmm));
            else if (o.index >= 0 && o.index != ZRegisterAlIndex) out.push_back(generalName(c.addressSize, o.index));
        }
    }
    out.erase(std::remove_if(out.begin(), out.end(), [](const std::string& r) { return !compared(r); }), out.end());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> zydisRegisters(const ZydisDecodedInstruction& insn, const ZydisDecodedOperand* ops) {
    std::vector<std::string> out;
    for (int i = 0; i < insn.operand_count_visible; ++i) {
        const ZydisDecodedOperand& o = ops[i];
        if (o.type == ZYDIS_OPERAND_TYPE_REGISTER) {
            out.push_back(ZydisRegisterGetString(o.reg.value));
        } else if (o.type == ZYDIS_OPERAND_TYPE_MEMORY) {
            if (o.mem.base != ZYDIS_REGISTER_NONE) out.push_back(ZydisRegisterGetString(o.mem.base));
            if (o.mem.index != ZYDIS_REGISTER_NONE) out.push_back(ZydisRegisterGetString(o.mem.index));
        }
    }
    out.erase(std::remove_if(out.begin(), out.end(), [](const std::string& r) { return !compared(r); }), out.end());
    std::sort(out.begin(), out.end());
    return out;
}

// Commands whose registers the two write differently by design, as the text differential keeps
// them: string commands (the listing writes their memory operands, Zydis's visible ones are
// none or fewer), XLAT, and the hint NOPs 0F 18-1F (Zydis shows the reg field as a register).
bool registersKeptApart(const ZydisDecodedInstruction& insn) {
    if (insn.meta.category == ZYDIS_CATEGORY_STRINGOP || insn.mnemonic == ZYDIS_MNEMONIC_XLAT) return true;
    // Mod 00 with SIB base 101 has no base and a disp32 whatever REX.B says (Intel SDM, special
    // cases of REX encodings); behind 67 Zydis names R13D as the base and drops the displacement.
    if (insn.raw.modrm.mod == 0 && insn.raw.modrm.rm == 4 && insn.raw.sib.base == 5 && insn.address_width == 32)
        return true;
    switch (insn.mnemonic) {
        case ZYDIS_MNEMONIC_INSB:
        case ZYDIS_MNEMONIC_INSW:
        case ZYDIS_MNEMONIC_INSD:
        case ZYDIS_MNEMONIC_OUTSB:
        case ZYDIS_MNEMONIC_OUTSW:
        case ZYDIS_MNEMONIC_OUTSD:
        case ZYDIS_MNEMONIC_NOP:
        case ZYDIS_MNEMONIC_PREFETCHNTA:
        case ZYDIS_MNEMONIC_PREFETCHT0:
        case ZYDIS_MNEMONIC_PREFETCHT1:
        case ZYDIS_MNEMONIC_PREFETCHT2: return true;
        default: return false;
    }
}

// PEXTRW, PMOVMSKB and MOVMSKPS/PD zero-extend into the whole register and PINSRW, LAR and LSL
// read its low 16 bits: the width of their general register changes nothing (the text
// differential's "register width that changes nothing"). Those compare by register alone.
bool registerWidthFree(const ZydisDecodedInstruction& insn) {
    // IN and OUT behind both 66 and REX.W: Zydis reads 32 bits, the engine 16 (the text
    // differential's "port commands behind 66 and REX.W").
    if ((insn.mnemonic == ZYDIS_MNEMONIC_IN || insn.mnemonic == ZYDIS_MNEMONIC_OUT) && insn.raw.rex.W &&
        (insn.attributes & ZYDIS_ATTRIB_HAS_OPERANDSIZE))
        return true;
    switch (insn.mnemonic) {
        case ZYDIS_MNEMONIC_PEXTRW:
        case ZYDIS_MNEMONIC_PINSRW:
        case ZYDIS_MNEMONIC_PMOVMSKB:
        case ZYDIS_MNEMONIC_MOVMSKPS:
        case ZYDIS_MNEMONIC_MOVMSKPD:
        case ZYDIS_MNEMONIC_LAR:
        case ZYDIS_MNEMONIC_LSL: return true;
        default: return false;
    }
}

// "ax", "eax", "rax" give "ax"; "r8w", "r8d", "r8" give "r8"; the rest stay.
std::vector<std::string> withoutWidths(std::vector<std::string> names) {
    static const char* const low[] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
    for (std::string& r : names) {
        for (const char* l : low)
            if (r == std::string("e") + l || r == std::string("r") + l) r = l;
        if (r.size() >= 3 && r[0] == 'r' && r[1] >= '0' && r[1] <= '9' && (r.back() == 'd' || r.back() == 'w'))
            r.pop_back();
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Zydis zydis;
    // A buffer of exactly the input's size, so a read past the end is caught.
    std::vector<unsigned char> code(data, data + size);
    ZandrelListing listing;
    const int length = DisasmEx(code.data(), unsigned(code.size()), kAddress, ZandrelMode64, 4, &listing);
    if (size == 0) return 0;
    check(listing.errorCode != ErrInternal);
    check(length > 0 && size_t(length) <= size);
    check(std::memchr(listing.commandText, 0, sizeof listing.commandText) != nullptr);

    ZydisDecodedInstruction insn;
    ZydisDecodedOperand ops[ZYDIS_MAX_OPERAND_COUNT];
    if (!ZYAN_SUCCESS(ZydisDecoderDecodeFull(&zydis.decoder, code.data(), size, &insn, ops))) return 0;
    const bool vexFamily =
        insn.encoding != ZYDIS_INSTRUCTION_ENCODING_LEGACY && insn.encoding != ZYDIS_INSTRUCTION_ENCODING_3DNOW;
    const bool beyondVex = vexFamily && insn.encoding != ZYDIS_INSTRUCTION_ENCODING_VEX;
    // Knights Corner's mask branches (JKZD, JKNZD) are VEX bytes other CPUs refuse (#UD): Zydis
    // gives them a rel32 the CPUs users run never read, so their length is nobody's.
    const bool knightsCorner = insn.meta.isa_ext == ZYDIS_ISA_EXT_KNC || insn.meta.isa_ext == ZYDIS_ISA_EXT_KNCE ||
                               insn.meta.isa_ext == ZYDIS_ISA_EXT_KNCV;
    if (listing.errorCode != ErrNone) {
        // EVEX, XOP and VEX sets without rows: Unknown command over the length the CPU takes.
        if (vexFamily && !knightsCorner && listing.errorCode == ErrUnknownCommand) check(length == insn.length);
        return 0;  // other refusals: the text differential's kept refusals
    }
    // A lone superfluous prefix is listed as PREFIX xx: (the run of prefixes ends at its repeat).
    if (std::strncmp(listing.commandText, "PREFIX", 6) == 0) return 0;
    check(!beyondVex);
    check(length == insn.length);

    ZandrelCommand command;
    check(DisasmCommand(code.data(), unsigned(code.size()), kAddress, ZandrelMode64, &command) == length);
    if (registersKeptApart(insn)) return 0;
    if (registerWidthFree(insn))
        check(withoutWidths(ownRegisters(command)) == withoutWidths(zydisRegisters(insn, ops)));
    else check(ownRegisters(command) == zydisRegisters(insn, ops));
    return 0;
}
