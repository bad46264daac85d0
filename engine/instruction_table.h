// The instruction table shared by the decoder and the assembler, its codes and
// the small name tables both directions use.
#pragma once

#include <cstdint>

#include "operand_kinds.h"

namespace zandrel {

struct CommandEntry {
    uint32_t matchMask;  // which bits of the command code identify the command
    uint32_t matchCode;  // required value of those bits (3DNow! rows keep the suffix in bits 16-23)
    uint8_t opcodeLength;
    uint8_t sizeBits;         // SizeBits: the width, sign and condition fields of the opcode
    uint8_t operandKinds[4];  // OperandKind: the written ones, then the hidden ones, then OpNone
    uint8_t commandClass;     // CommandClass
    uint8_t typeFlags;        // CommandFlag
    uint8_t elementSize;      // ElementSize of packed data
    uint8_t mandatoryPrefix;  // 66, F2 or F3 that selects the command (first byte of the code), else 0
    uint8_t modes;            // ModeBit: where the row is valid
    uint8_t rowFlags;         // RowFlag
    uint16_t vex;             // VexField: map, pp, L and W of a VEX row; 0 for every other row
    const char* mnemonic;     // one or more names in the mini-language of mnemonic_syntax.h
    const char* id;           // stable name of the row, unique in the table
};

enum SizeBits : uint8_t {
    BitsNone = 0x00,
    BitsW0 = 0x01,
    BitsS1 = 0x02,
    BitsW0S1 = 0x03,
    BitsW3 = 0x08,
    BitsCond = 0x10,
    BitsWord = 0x20,
    BitsLoop = 0x40,
    // Described values only (DescribedSizeBits): rows say these in rowFlags.
    BitsPrivileged = 0x80,
    BitsIoW0 = 0x81,
};

enum ModeBit : uint8_t {
    M32 = 0x01,  // 32-bit code
    M64 = 0x02,  // 64-bit code
};
// The ModeBit of a ZandrelMode (32 or 64).
constexpr uint8_t ModeBitOf(bool code64) { return code64 ? M64 : M32; }

enum RowFlag : uint8_t {
    RowNone = 0x00,
    RowAssemblerOnly = 0x01,  // every encoding is an earlier row's: the decoder never lands here
    RowPrivileged = 0x02,
    RowIo = 0x04,
    RowPrefetch = 0x08,  // a hint: ignores an operand-size prefix
    // Came with the XMM sets. Such a row only matches encodings the older rows leave unknown,
    // except: a row with a mandatory 66 matches when an operand-size prefix precedes the
    // opcode (and no REP prefix), before any other row; and a row that fixes every bit of
    // its pattern and has no operands (RDTSCP) wins over an older row leaving some open.
    RowXmmSet = 0x10,
    // 64-bit code: the operand size is 64 bits without REX.W (PUSH, POP, near branches, LEAVE,
    // ENTER, PUSHF/POPF); 66 gives 16 bits where the CPU honours it (not on near branches).
    RowDefault64 = 0x20,
    RowRexW = 0x40,     // 64-bit code: the REX.W form of the row before it, with the same pattern
    RowVexLead = 0x80,  // 32-bit code: LES, LDS, BOUND, whose byte with mod 11 begins VEX or EVEX
    RowVsib = 0x80,     // VEX rows (RowVexLead is for the others): a gather, with an XMM or YMM index (VSIB)
};

// The vex column. A VEX row's matchMask/matchCode cover the opcode byte behind the VEX prefix
// (opcodeLength 1) and the ModRM bits it fixes; its mandatoryPrefix is 0, as the prefix's pp
// field stands for 66, F3 or F2 here. The row says which map (0F, 0F 38, 0F 3A) and pp it
// belongs to and which L and W it takes (the "IG" values take either). VEX.vvvv names a register
// where an operand kind reads it (OperandField::Vvvv) and must be 1111 (inverted 0) elsewhere.
// In 32-bit code a VexW0 row with VexW32Ignored also takes W1 (the CPU ignores W there, where
// W1 would name a 64-bit register); rows for W1 with a 64-bit register are M64 only.
enum VexField : uint16_t {
    VexNone = 0x0000,
    Vex0F = 0x0001,
    Vex0F38 = 0x0002,
    Vex0F3A = 0x0003,
    kVexMapMask = 0x0003,
    VexNp = 0x0000,  // pp 00: no prefix
    Vex66 = 0x0004,  // pp 01
    VexF3 = 0x0008,  // pp 10
    VexF2 = 0x000C,  // pp 11
    kVexPpMask = 0x000C,
    VexL0 = 0x0000,   // VEX.128
    VexL1 = 0x0010,   // VEX.256
    VexLIG = 0x0020,  // either
    kVexLMask = 0x0030,
    VexW0 = 0x0000,
    VexW1 = 0x0040,
    VexWIG = 0x0080,
    kVexWMask = 0x00C0,
    VexW32Ignored = 0x0100,
};
constexpr int kVexPpShift = 2;
constexpr bool IsVexRow(const CommandEntry& row) { return row.vex != VexNone; }
// The map number as the three-byte prefix's mmmmm field gives it (1, 2, 3).
constexpr int VexMap(const CommandEntry& row) { return row.vex & kVexMapMask; }
// The prefix byte pp stands for: 0, 0x66, 0xF3 or 0xF2.
constexpr uint8_t VexPrefixByte(const CommandEntry& row) {
    constexpr uint8_t bytes[4] = {0, 0x66, 0xF3, 0xF2};
    return bytes[(row.vex & kVexPpMask) >> kVexPpShift];
}

// CommandType: class in the high four bits, flags in the low four.
enum CommandClass : uint8_t {
    ClassPlain = 0x00,
    ClassPush = 0x10,
    ClassPop = 0x20,
    ClassMmx = 0x30,
    ClassFpu = 0x40,
    ClassJump = 0x50,
    ClassCondJump = 0x60,
    ClassCall = 0x70,
    ClassReturn = 0x80,
    ClassFlagsPop = 0x90,
    ClassIntReturn = 0xA0,
    ClassRepString = 0xB0,
    ClassHalt = 0xC0,
    ClassNow = 0xE0,
    ClassUnknown = 0xF0,
};
constexpr uint8_t kClassMask = 0xF0;

// In the Mmx and Now classes the low four bits give the element size of the packed data.
enum ElementSize : uint8_t {
    ElemNone = 0x00,
    ElemByte = 0x01,
    ElemWord = 0x02,
    ElemDword = 0x04,
};
constexpr uint8_t kTypeLowMask = 0x0F;

enum CommandFlag : uint8_t {
    FlagNone = 0x00,
    FlagExplicitSize = 0x01,
    FlagRare = 0x08,
};

// Operands written in listing text and typed in assembler text: those before the first
// hidden kind or OpNone.
constexpr int WrittenOperandCount(const CommandEntry& row) {
    int n = 0;
    while (n < 4 && row.operandKinds[n] != OpNone && row.operandKinds[n] < kHiddenOperandFirst) ++n;
    return n;
}

// Segment codes; -1 means no segment prefix.
enum SegmentCode : int { SegNone = -1, SegEs = 0, SegCs = 1, SegSs = 2, SegDs = 3, SegFs = 4, SegGs = 5 };

constexpr int kCommandRowCount = 1613;

// The rows in their fixed order, then the end row whose matchMask is 0. The order rules
// that the columns imply are checked where the table is defined.
extern const CommandEntry InstructionTable[kCommandRowCount + 1];

// The commandType the record shows: the class with its flags, or in the Mmx and Now classes
// the element size.
constexpr uint8_t DescribedType(const CommandEntry& row) {
    return uint8_t(row.commandClass | row.typeFlags | row.elementSize);
}

// The sizeBits value of the described table, where privileged and I/O rows have codes of their own.
constexpr uint8_t DescribedSizeBits(const CommandEntry& row) {
    if (row.rowFlags & RowPrivileged) return BitsPrivileged;
    if (row.rowFlags & RowIo) return BitsIoW0;
    return row.sizeBits;
}

constexpr bool IsXmmSetRow(const CommandEntry& row) { return (row.rowFlags & RowXmmSet) != 0; }

// The row fixes mod to 11, so its r/m operand can only be a register (the hint NOP 0F 1C C0
// beside CLDEMOTE's memory form).
constexpr bool FixesRegisterForm(const CommandEntry& row) {
    const int at = 8 * (row.opcodeLength + (row.mandatoryPrefix != 0 ? 1 : 0));
    if (at >= 32) return false;
    return ((row.matchMask >> at) & 0xC0) == 0xC0 && ((row.matchCode >> at) & 0xC0) == 0xC0;
}

// An XMM-era row without mandatory prefix whose operands do not follow the operand size:
// behind 66 the CPU runs another command or none (66 0F AE F0 is TPAUSE, 66 0F C3 undefined),
// so the decoder does not read it there and the assembler does not write it so.
constexpr bool XmmEraRowRefusesOperandSize(const CommandEntry& row) {
    if (!IsXmmSetRow(row) || row.mandatoryPrefix != 0) return false;
    for (uint8_t kind : row.operandKinds)
        if (kind == OpReg || kind == OpRm || kind == OpRegLow3 || kind == OpMemSized) return false;
    return true;
}

// The row with this id, or -1.
int FindRowById(const char* id);

// Commands the decoder warns about apart from their row, searched with the same command code.
enum class Hazard : uint8_t {
    OldOs,     // harmful on old Windows versions
    LockOnly,  // only with a LOCK prefix
};
struct HazardEntry {
    uint32_t matchMask;
    uint32_t matchCode;
    Hazard hazard;
    const char* what;
};
constexpr int kHazardRowCount = 4;
extern const HazardEntry HazardTable[kHazardRowCount];

extern const char* const RegisterNames[3][9];
extern const char* const SegmentNames[8];
extern const char* const SizeNames[11];
extern const char* const FpuNames[9];
extern const char* const MmxNames[9];
extern const char* const XmmNames[9];
// The 16-byte size: written XMMWORD, also read as OWORD and DQWORD.
constexpr int kXmmSize = 16;
extern const char* const XmmSizeNames[3];
// The 32-byte size: written YMMWORD, also read as QQWORD.
constexpr int kYmmSize = 32;
extern const char* const YmmSizeNames[2];

// General register names of both modes by size (1, 2, 4 or 8 bytes) and number: 0-15, and for
// bytes 16-19 SPL, BPL, SIL, DIL. 0-7 of sizes 1, 2 and 4 are RegisterNames'.
extern const char* const GeneralNames[4][20];
inline const char* GeneralRegisterName(int size, int number) {
    if (number < 0 || number >= 20) return "";
    return GeneralNames[size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3][number];
}

extern const char* const ControlRegNames[9];
extern const char* const DebugRegNames[9];

struct AddressForm {
    int defaultSegment;
    const char* registerText;
};
// Rows 0-7: 16-bit ModRM forms by r/m; rows 8-15: 32-bit base registers by number.
extern const AddressForm AddressForms[16];

}  // namespace zandrel
