#include "instruction_table.h"

#include <cstring>

namespace zandrel {

// The four operand kinds are plain columns of the row, without braces of their own.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wmissing-braces"
#endif
constexpr CommandEntry InstructionTable[kCommandRowCount + 1] = {
#include "instruction_table_rows.inc"
    {0x00000000, 0x00000000, 0, BitsNone, OpNone, OpNone, OpNone, OpNone, ClassPlain, FlagNone, ElemNone, 0, 0, RowNone,
     VexNone, "", ""},
};
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

namespace {

// A missing row would leave a zero row in front of the end row.
static_assert(InstructionTable[kCommandRowCount - 1].matchMask != 0);
static_assert(InstructionTable[kCommandRowCount].matchMask == 0);

constexpr bool everyKindKnown() {
    for (int row = 0; row < kCommandRowCount; ++row)
        for (uint8_t kind : InstructionTable[row].operandKinds)
            if (!IsKnownKind(kind)) return false;
    return true;
}
static_assert(everyKindKnown(), "a row names an operand kind the operand-kind table lacks");

// The rows for which has() holds stand together (or there are none).
template <typename Has>
constexpr bool standTogether(Has has) {
    int runs = 0;
    for (int row = 0; row < kCommandRowCount; ++row)
        if (has(InstructionTable[row]) && (row == 0 || !has(InstructionTable[row - 1]))) ++runs;
    return runs <= 1;
}
template <typename Has>
constexpr int firstRow(Has has) {
    for (int row = 0; row < kCommandRowCount; ++row)
        if (has(InstructionTable[row])) return row;
    return kCommandRowCount;
}

constexpr auto isNow = [](const CommandEntry& e) { return e.commandClass == ClassNow; };
constexpr auto isXmmSet = [](const CommandEntry& e) { return IsXmmSetRow(e); };
constexpr auto isVex = [](const CommandEntry& e) { return IsVexRow(e); };
constexpr auto isAssemblerOnly = [](const CommandEntry& e) { return (e.rowFlags & RowAssemblerOnly) != 0; };

// The decoder finds a 3DNow! row by its suffix among the rows after the first that matches.
static_assert(standTogether(isNow), "the 3DNow! rows stand together");
// The XMM-set rows close the rows the prefix-less lookup searches: their matching rules only
// hold there. The VEX rows, searched by map and opcode, follow them.
static_assert(standTogether(isVex) && isVex(InstructionTable[kCommandRowCount - 1]), "the VEX rows close the table");
static_assert(standTogether(isXmmSet) && firstRow(isXmmSet) < kCommandRowCount &&
                  isXmmSet(InstructionTable[firstRow(isVex) - 1]),
              "the XMM-set rows stand before the VEX rows");
static_assert(!isXmmSet(InstructionTable[firstRow(isVex)]), "no VEX row is an XMM-set row");
// A VEX row names its map, matches one opcode byte and reads ModRM bits only beside it.
constexpr bool vexRowsAgree() {
    for (int row = firstRow(isVex); row < kCommandRowCount; ++row) {
        const CommandEntry& e = InstructionTable[row];
        if (VexMap(e) == 0 || e.opcodeLength != 1 || e.mandatoryPrefix != 0 || (e.matchMask & 0xFF) != 0xFF ||
            (e.matchMask >> 16) != 0 || e.sizeBits != BitsNone)
            return false;
    }
    return true;
}
static_assert(vexRowsAgree(), "a VEX row's pattern is its opcode byte and ModRM bits");
static_assert(firstRow(isNow) < firstRow(isAssemblerOnly) && firstRow(isAssemblerOnly) < firstRow(isXmmSet),
              "the assembler-only rows stand after the 3DNow! rows, before the XMM sets");

constexpr bool prefixesAgree() {
    for (const CommandEntry& e : InstructionTable) {
        const uint8_t first = uint8_t(e.matchCode);
        const bool prefixFirst = (e.matchMask & 0xFF) == 0xFF && (first == 0x66 || first == 0xF2 || first == 0xF3);
        if (e.mandatoryPrefix != 0 && (e.mandatoryPrefix != first || !prefixFirst)) return false;
        if (IsXmmSetRow(e) && prefixFirst && e.mandatoryPrefix == 0) return false;
    }
    return true;
}
static_assert(prefixesAgree(), "a mandatory prefix is the first byte of its row's code");

constexpr bool typesFit() {
    for (const CommandEntry& e : InstructionTable) {
        if ((e.commandClass & ~kClassMask) != 0 || (e.typeFlags & kClassMask) != 0) return false;
        // The described commandType has one low nibble: flags or an element size.
        const bool packed = e.commandClass == ClassMmx || e.commandClass == ClassNow;
        if (packed ? e.typeFlags != 0 : e.elementSize != ElemNone) return false;
    }
    return true;
}
static_assert(typesFit(), "flags and element sizes share the low bits of commandType");

}  // namespace

int FindRowById(const char* id) {
    for (int row = 0; row < kCommandRowCount; ++row)
        if (std::strcmp(InstructionTable[row].id, id) == 0) return row;
    return -1;
}

//   matchMask   matchCode   hazard            what
constexpr HazardEntry HazardTable[kHazardRowCount] = {
    // clang-format off
    {0x0000FFFF, 0x0000DCF7, Hazard::OldOs,    "NEG ESP"},
    {0x0000FFFF, 0x0000D4F7, Hazard::OldOs,    "NOT ESP"},
    {0x0000FFFF, 0x000020CD, Hazard::OldOs,    "INT 20: VxD call"},
    {0x00F8FFFF, 0x00C8C70F, Hazard::LockOnly, "CMPXCHG8B with a register operand"},
    // clang-format on
};

const char* const RegisterNames[3][9] = {
    // clang-format off
    {"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH", "R8"},
    {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI", "R16"},
    {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI", "R32"},
    // clang-format on
};

//  by number: 0-7, 8-15, then the byte registers REX names
const char* const GeneralNames[4][20] = {
    // clang-format off
    {"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH", "R8B", "R9B", "R10B", "R11B", "R12B", "R13B", "R14B", "R15B",
     "SPL", "BPL", "SIL", "DIL"},
    {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI", "R8W", "R9W", "R10W", "R11W", "R12W", "R13W", "R14W", "R15W",
     "", "", "", ""},
    {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI", "R8D", "R9D", "R10D", "R11D", "R12D", "R13D", "R14D",
     "R15D", "", "", "", ""},
    {"RAX", "RCX", "RDX", "RBX", "RSP", "RBP", "RSI", "RDI", "R8", "R9", "R10", "R11", "R12", "R13", "R14", "R15",
     "", "", "", ""},
    // clang-format on
};

const char* const SegmentNames[8] = {"ES", "CS", "SS", "DS", "FS", "GS", "SEG?", "SEG?"};

// Indexed by size in bytes.
const char* const SizeNames[11] = {
    "(0-BYTE)", "BYTE", "WORD", "(3-BYTE)", "DWORD", "(5-BYTE)", "FWORD", "(7-BYTE)", "QWORD", "(9-BYTE)", "TBYTE",
};

const char* const FpuNames[9] = {"ST0", "ST1", "ST2", "ST3", "ST4", "ST5", "ST6", "ST7", "FPU"};
const char* const MmxNames[9] = {"MM0", "MM1", "MM2", "MM3", "MM4", "MM5", "MM6", "MM7", "MMX"};
const char* const XmmNames[9] = {"XMM0", "XMM1", "XMM2", "XMM3", "XMM4", "XMM5", "XMM6", "XMM7", "XMM"};
const char* const XmmSizeNames[3] = {"XMMWORD", "OWORD", "DQWORD"};
const char* const YmmSizeNames[2] = {"YMMWORD", "QQWORD"};
const char* const ControlRegNames[9] = {"CR0", "CR1", "CR2", "CR3", "CR4", "CR5", "CR6", "CR7", "CRX"};
const char* const DebugRegNames[9] = {"DR0", "DR1", "DR2", "DR3", "DR4", "DR5", "DR6", "DR7", "DRX"};

// r/m 4 of the 32-bit forms means a SIB byte, so ESP is never named through this row;
// its text stays empty while the SIB base 4 still takes SS as default segment.
//  defaultSegment registerText
const AddressForm AddressForms[16] = {
    // clang-format off
    {SegDs, "BX+SI"},  // 16-bit r/m 0
    {SegDs, "BX+DI"},  // 16-bit r/m 1
    {SegSs, "BP+SI"},  // 16-bit r/m 2
    {SegSs, "BP+DI"},  // 16-bit r/m 3
    {SegDs, "SI"},     // 16-bit r/m 4
    {SegDs, "DI"},     // 16-bit r/m 5
    {SegSs, "BP"},     // 16-bit r/m 6
    {SegDs, "BX"},     // 16-bit r/m 7
    {SegDs, "EAX"},    // 32-bit register 0
    {SegDs, "ECX"},    // 32-bit register 1
    {SegDs, "EDX"},    // 32-bit register 2
    {SegDs, "EBX"},    // 32-bit register 3
    {SegSs, ""},       // 32-bit register 4 (ESP)
    {SegSs, "EBP"},    // 32-bit register 5
    {SegDs, "ESI"},    // 32-bit register 6
    {SegDs, "EDI"},    // 32-bit register 7
    // clang-format on
};

}  // namespace zandrel
