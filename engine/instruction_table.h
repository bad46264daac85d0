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
    uint8_t sizeBits;
    uint8_t operandKinds[3];  // OperandKind: the written ones, then the hidden ones, then OpNone
    uint8_t commandType;
    const char* mnemonic;  // one or more names in the mini-language of mnemonic_syntax.h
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
    BitsPrivileged = 0x80,
    BitsIoW0 = 0x81,
};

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
    FlagExplicitSize = 0x01,
    FlagRare = 0x08,
};

// Operands written in listing text and typed in assembler text: those before the first
// hidden kind or OpNone.
constexpr int WrittenOperandCount(const CommandEntry& row) {
    int n = 0;
    while (n < 3 && row.operandKinds[n] != OpNone && row.operandKinds[n] < kHiddenOperandFirst) ++n;
    return n;
}

// Segment codes; -1 means no segment prefix.
enum SegmentCode : int { SegNone = -1, SegEs = 0, SegCs = 1, SegSs = 2, SegDs = 3, SegFs = 4, SegGs = 5 };

constexpr int kCommandRowCount = 907;

// Row ranges the order rules fix (checked where the table is defined): the 3DNow! rows, named
// by the suffix byte, stand together; from kFirstAssemblerOnlyRow on every pattern is met by an
// earlier row, so only the assembler reaches those rows.
constexpr int kFirstNowRow = 503;
constexpr int kLastNowRow = 526;
constexpr int kFirstAssemblerOnlyRow = 527;

// Rows from here on came with the XMM sets. They only match encodings the rows before them
// leave unknown, except: a row that begins with 66 matches when an operand-size prefix
// precedes the opcode (and no REP prefix), before any other row; and a row that fixes every
// bit of its pattern (a command without operands, as RDTSCP) wins over an older row that
// leaves some of those bits open.
constexpr int kFirstXmmRow = 585;

// The rows in their fixed order, then the end row whose matchMask is 0.
extern const CommandEntry InstructionTable[kCommandRowCount + 1];

// Hazard class sits in the commandType column: 1 old Windows versions, 7 only with LOCK.
constexpr int kHazardRowCount = 4;
enum HazardClass : uint8_t { HazardOldOs = 1, HazardLockOnly = 7 };
extern const CommandEntry HazardTable[kHazardRowCount];

// The last entry of each register group names any register of it (assembler only).
extern const char* const RegisterNames[3][9];
extern const char* const SegmentNames[8];
extern const char* const SizeNames[11];
extern const char* const FpuNames[9];
extern const char* const MmxNames[9];
extern const char* const XmmNames[9];
// The 16-byte size: written XMMWORD, also read as OWORD and DQWORD.
constexpr int kXmmSize = 16;
extern const char* const XmmSizeNames[3];

// The mandatory prefix (66, F2 or F3) that a row of the XMM sets begins with, else 0.
inline uint8_t MandatoryPrefix(int row, const CommandEntry& e) {
    const uint8_t first = uint8_t(e.matchCode);
    if (row < kFirstXmmRow || (e.matchMask & 0xFF) != 0xFF) return 0;
    return (first == 0x66 || first == 0xF2 || first == 0xF3) ? first : 0;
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
