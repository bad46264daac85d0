// Operand kinds of the instruction table and, beside them, what each kind means: where
// its bits go, which registers and sizes it takes and which jump modifiers it accepts. The
// decoder, the command search and the encoder read this one table.
#pragma once

#include <cstdint>

namespace zandrel {

enum OperandKind : uint8_t {
    OpNone = 0x00,
    OpReg = 0x01,
    OpRegLow3 = 0x02,
    OpReg32 = 0x03,
    OpAccum = 0x04,
    OpAx = 0x05,
    OpDx = 0x06,
    OpCl = 0x07,
    OpSt0 = 0x08,
    OpStLow3 = 0x09,
    OpMmxReg = 0x0A,
    OpNowReg = 0x0B,
    OpRm = 0x0C,
    OpRm8 = 0x0D,
    OpRm16 = 0x0E,
    OpRm32 = 0x0F,
    OpReg32Rm = 0x10,
    OpMmxRm = 0x11,
    OpMmxRegRm = 0x12,
    OpNowRm = 0x13,
    OpNowRegRm = 0x14,
    OpRmTarget = 0x15,
    OpMemAddr = 0x16,
    OpMemFarLoad = 0x17,
    OpMemFarTarget = 0x18,
    OpMemDescriptor = 0x19,
    OpMemBounds = 0x1A,
    OpMemInt16 = 0x1B,
    OpMemWord16 = 0x1C,
    OpMemInt32 = 0x1D,
    OpMemQword = 0x1E,
    OpMemBcd = 0x1F,
    OpMemFloat32 = 0x20,
    OpMemFloat64 = 0x21,
    OpMemFloat80 = 0x22,
    OpMemFpuEnv = 0x23,
    OpMemFpuState = 0x24,
    OpMemFpuExtState = 0x25,
    OpStrSource = 0x26,
    OpStrDest = 0x27,
    OpXlat = 0x28,
    OpImm = 0x29,
    OpImmUnsigned = 0x2A,
    OpVxdService = 0x2B,
    OpImmByteExt = 0x2C,
    OpOne = 0x2D,
    OpShiftCount = 0x2E,
    OpImm8 = 0x2F,
    OpImm16 = 0x30,
    OpMemOffset = 0x31,
    OpJumpShort = 0x32,
    OpJumpNear = 0x33,
    OpJumpFar = 0x34,
    OpSegReg = 0x35,
    OpSegLow = 0x36,
    OpCtrlReg = 0x37,
    OpDbgReg = 0x38,
    // Stores of a selector or the machine status word: the register form names the operand
    // size's register (the CPU writes all of it), the memory form is a word.
    OpRmSelector = 0x39,
    OpMmxRm32 = 0x3A,    // MMX register in r/m or 4-byte memory: the unpack-low commands read half
    OpXmmReg = 0x40,     // XMM register in the reg field
    OpXmmRm = 0x41,      // XMM register in r/m or 16-byte memory
    OpXmmRm16 = 0x42,    // XMM register in r/m or 2-byte memory
    OpXmmRm32 = 0x43,    // XMM register in r/m or 4-byte memory (integer)
    OpXmmRm64 = 0x44,    // XMM register in r/m or 8-byte memory (integer)
    OpXmmRmF32 = 0x45,   // XMM register in r/m or 32-bit float
    OpXmmRmF64 = 0x46,   // XMM register in r/m or 64-bit float
    OpXmmRegRm = 0x47,   // XMM register in r/m; a memory form is an error
    OpMemXmm = 0x48,     // memory only, 16 bytes
    OpMem8 = 0x49,       // memory only, 1 byte (CLFLUSH)
    OpMemSized = 0x4A,   // memory only, operand size (MOVBE)
    OpR32M8 = 0x4B,      // 32-bit register in r/m or 1-byte memory
    OpR32M16 = 0x4C,     // 32-bit register in r/m or 2-byte memory
    OpReg32Only = 0x4D,  // 32-bit register in the reg field that leaves the operand size to r/m (CRC32)
    OpRm64 = 0x4E,       // 64-bit register in r/m or 8-byte memory (MOVQ with REX.W)
    // The VEX rows: YMM registers, the register VEX.vvvv names, the one in an immediate's high
    // four bits (is4), and general registers whose size VEX.W gives (32 bits, 64 with W1 in
    // 64-bit code).
    OpYmmReg = 0x4F,    // YMM register in the reg field
    OpYmmRm = 0x50,     // YMM register in r/m or 32-byte memory
    OpYmmRegRm = 0x51,  // YMM register in r/m; a memory form is an error
    OpMemYmm = 0x52,    // memory only, 32 bytes
    OpXmmVvvv = 0x53,   // XMM register in VEX.vvvv
    OpYmmVvvv = 0x54,   // YMM register in VEX.vvvv
    OpXmmIs4 = 0x55,    // XMM register in bits 4-7 of the immediate byte
    OpYmmIs4 = 0x56,    // YMM register in bits 4-7 of the immediate byte
    OpVexReg = 0x57,    // general register in the reg field, sized by VEX.W
    OpVexRm = 0x58,     // general register in r/m or memory, sized by VEX.W
    OpVexVvvv = 0x59,   // general register in VEX.vvvv, sized by VEX.W
    OpXmmRm8 = 0x5A,    // XMM register in r/m or 1-byte memory (VPBROADCASTB)
    OpReg64 = 0x5B,     // 64-bit register in the reg field (VCVTSS2SI with VEX.W1)
    // The gathers' memory (VSIB): a SIB whose index is an XMM or YMM register, one element per
    // index lane; named by the element's size.
    OpVsibX32 = 0x5C,  // XMM index, 4-byte elements
    OpVsibX64 = 0x5D,  // XMM index, 8-byte elements
    OpVsibY32 = 0x5E,  // YMM index, 4-byte elements
    OpVsibY64 = 0x5F,  // YMM index, 8-byte elements
    // Hidden operands: never written in listing text, never typed.
    OpHidNearRet = 0x80,
    OpHidFarRet = 0x81,
    OpHidAccum = 0x82,
    OpHidAh = 0x83,
    OpHidFlags = 0x84,
    OpHidSt0 = 0x85,
    OpHidSt1 = 0x86,
    OpHidCount = 0x87,
    OpHidEdi = 0x88,
    OpHidXmm0 = 0x89,  // the blend selector of PBLENDVB, BLENDVPS, BLENDVPD
};
constexpr uint8_t kHiddenOperandFirst = 0x80;

enum MemoryType : uint8_t {
    MemNone = 0,
    MemByte = 1,
    MemWord = 2,
    MemDword = 4,
    MemFloat32 = 5,
    MemFword = 6,
    MemFloat64 = 7,
    MemQword = 8,
    MemFloat80 = 9,
    MemTbyte = 10,
    MemNowPair = 13,
    MemXmmword = 16,  // 16 bytes: an XMM register's worth
    MemYmmword = 32,  // 32 bytes: a YMM register's worth
};

enum JumpModifier : int {
    ModShort = 1,
    ModLong = 2,
    ModNear = 4,
    ModFar = 8,
};

// Where a kind's value sits in the command.
enum class OperandField : uint8_t {
    Implied,        // no bits: the command names it (AL of IN, ST0, the hidden operands)
    ImpliedOne,     // the constant 1 of the shift commands
    ModrmReg,       // ModRM bits 3-5
    ModrmRm,        // ModRM r/m with SIB and displacement: a register or memory
    OpcodeLow3,     // the low three bits of the last opcode byte
    OpcodeSegment,  // bits 3-5 of the opcode byte (ES, CS, SS, DS)
    StringSource,   // [ESI], DS unless overridden
    StringDest,     // ES:[EDI]
    Xlat,           // [EBX+AL]
    MemOffset,      // an address-size offset behind the opcode
    Immediate,      // operand size; rows with the S bit may shorten it to a sign-extended byte
    ImmSigned8,     // one byte, sign-extended
    Imm8,           // one byte
    Imm16,          // two bytes
    Relative8,      // short jump distance
    RelativeFull,   // operand-size jump distance
    FarPointer,     // offset, then selector
    Vvvv,           // VEX.vvvv, inverted
    Is4,            // bits 4-7 of the immediate byte (a fourth register)
};

enum class RegisterClass : uint8_t { None, General, Segment, Fpu, Mmx, Xmm, Control, Debug, Ymm };

enum OperandKindFlag : uint16_t {
    KindRegisterOnly = 0x001,  // the memory form is an error
    KindMemoryOnly = 0x002,    // the register form is an error
    KindWidthByte = 0x004,     // a byte operand needs a row with a width bit
    KindSetsSize = 0x008,      // the fixed register size settles the operand size
    KindFarPointer = 0x010,    // operand size + 2 bytes; size code 6 only for 32-bit offsets
    KindSegmentLoad = 0x020,   // LDS and friends write a segment register
    KindFarKeyword = 0x040,    // "FAR " before the operand
    KindSwitchTarget = 0x080,  // jump or call through memory: a displacement may be a case table
    KindBounds = 0x100,        // BOUND pair: twice the operand size unless written in ideal style
    KindUnsignedText = 0x200,  // an immediate listed without sign
    KindFarTransfer = 0x400,   // a far jump, call or return
    KindVsibXmm = 0x800,       // VSIB memory: the SIB index names an XMM register
    KindVsibYmm = 0x1000,      // VSIB memory: the SIB index names a YMM register
};

// Sizes in bytes, or one of these.
constexpr uint16_t kSizeByOperand = 0xFF;  // the operand size
constexpr uint16_t kSizeAny = 0xFE;        // memory of any size (LEA): listed by operand size
constexpr uint8_t kCodeTargetRule = 0xFE;  // memorySizeCode 4, none for 16-bit operands
constexpr uint8_t kAnyRegister = 0xFF;

struct OperandKindInfo {
    uint8_t kind;
    OperandField field;
    RegisterClass regClass;  // of the register form
    uint8_t regSize;         // of the register form; 0: not checked
    uint16_t memSize;        // of the memory form as listed and written
    uint8_t memoryCode;      // DisasmRecord.memorySizeCode of the memory form
    uint8_t fixedRegister;   // the one register the kind names, or kAnyRegister
    uint16_t flags;          // OperandKindFlag
    uint8_t modifiers;       // JumpModifier bits accepted before the operand; 0: none taken
};

namespace operand_kind_rows {
using F = OperandField;
using C = RegisterClass;
constexpr uint8_t kAny = kAnyRegister;
constexpr uint16_t kOp = kSizeByOperand;
constexpr uint8_t kOpCode = uint8_t(kSizeByOperand);

// One row per kind; kinds that are not listed mean nothing.
//  kind              field            class       reg  mem       memoryCode       fixed flags                                           modifiers
inline constexpr OperandKindInfo kOperandKindRows[] = {
    // clang-format off
    {OpNone,          F::Implied,      C::None,    0,   0,        MemNone,         kAny, 0,                                               0},
    {OpReg,           F::ModrmReg,     C::General, kOp, 0,        MemNone,         kAny, KindWidthByte,                                   0},
    {OpRegLow3,       F::OpcodeLow3,   C::General, kOp, 0,        MemNone,         kAny, KindWidthByte,                                   0},
    {OpReg32,         F::ModrmReg,     C::General, 4,   0,        MemNone,         kAny, KindSetsSize,                                    0},
    {OpAccum,         F::Implied,      C::General, kOp, 0,        MemNone,         0,    KindWidthByte,                                   0},
    {OpAx,            F::Implied,      C::General, 2,   0,        MemNone,         0,    KindSetsSize,                                    0},
    {OpDx,            F::Implied,      C::General, 2,   0,        MemNone,         2,    0,                                               0},
    {OpCl,            F::Implied,      C::General, 1,   0,        MemNone,         1,    0,                                               0},
    {OpSt0,           F::Implied,      C::Fpu,     0,   0,        MemNone,         0,    0,                                               0},
    {OpStLow3,        F::OpcodeLow3,   C::Fpu,     0,   0,        MemNone,         kAny, 0,                                               0},
    {OpMmxReg,        F::ModrmReg,     C::Mmx,     8,   0,        MemNone,         kAny, 0,                                               0},
    {OpNowReg,        F::ModrmReg,     C::Mmx,     8,   0,        MemNone,         kAny, 0,                                               0},
    {OpRm,            F::ModrmRm,      C::General, kOp, kOp,      kOpCode,         kAny, KindWidthByte,                                   0},
    {OpRm8,           F::ModrmRm,      C::General, 1,   1,        MemByte,         kAny, 0,                                               0},
    {OpRm16,          F::ModrmRm,      C::General, 2,   2,        MemWord,         kAny, 0,                                               0},
    {OpRm32,          F::ModrmRm,      C::General, 4,   4,        MemDword,        kAny, 0,                                               0},
    {OpReg32Rm,       F::ModrmRm,      C::General, 4,   4,        MemDword,        kAny, KindRegisterOnly,                                0},
    {OpMmxRm,         F::ModrmRm,      C::Mmx,     8,   8,        MemQword,        kAny, 0,                                               0},
    {OpMmxRegRm,      F::ModrmRm,      C::Mmx,     8,   8,        MemQword,        kAny, KindRegisterOnly,                                0},
    {OpNowRm,         F::ModrmRm,      C::Mmx,     8,   8,        MemNowPair,      kAny, 0,                                               0},
    {OpNowRegRm,      F::ModrmRm,      C::Mmx,     8,   8,        MemNowPair,      kAny, KindRegisterOnly,                                0},
    {OpRmTarget,      F::ModrmRm,      C::General, kOp, kOp,      kCodeTargetRule, kAny, KindSwitchTarget,                                ModLong | ModNear},
    {OpMemAddr,       F::ModrmRm,      C::None,    0,   kSizeAny, MemNone,         kAny, KindMemoryOnly,                                  0},
    {OpMemFarLoad,    F::ModrmRm,      C::None,    0,   6,        MemFword,        kAny, KindMemoryOnly | KindFarPointer | KindSegmentLoad, 0},
    {OpMemFarTarget,  F::ModrmRm,      C::None,    0,   6,        MemFword,        kAny, KindMemoryOnly | KindFarPointer | KindFarKeyword | KindFarTransfer, ModFar},
    {OpMemDescriptor, F::ModrmRm,      C::None,    0,   6,        MemFword,        kAny, KindMemoryOnly,                                  0},
    {OpMemBounds,     F::ModrmRm,      C::None,    0,   kOp,      MemNone,         kAny, KindMemoryOnly | KindBounds,                     0},
    {OpMemInt16,      F::ModrmRm,      C::None,    0,   2,        MemWord,         kAny, KindMemoryOnly,                                  0},
    {OpMemWord16,     F::ModrmRm,      C::None,    0,   2,        MemWord,         kAny, KindMemoryOnly,                                  0},
    {OpMemInt32,      F::ModrmRm,      C::None,    0,   4,        MemDword,        kAny, KindMemoryOnly,                                  0},
    {OpMemQword,      F::ModrmRm,      C::None,    0,   8,        MemQword,        kAny, KindMemoryOnly,                                  0},
    {OpMemBcd,        F::ModrmRm,      C::None,    0,   10,       MemTbyte,        kAny, KindMemoryOnly,                                  0},
    {OpMemFloat32,    F::ModrmRm,      C::None,    0,   4,        MemFloat32,      kAny, KindMemoryOnly,                                  0},
    {OpMemFloat64,    F::ModrmRm,      C::None,    0,   8,        MemFloat64,      kAny, KindMemoryOnly,                                  0},
    {OpMemFloat80,    F::ModrmRm,      C::None,    0,   10,       MemFloat80,      kAny, KindMemoryOnly,                                  0},
    {OpMemFpuEnv,     F::ModrmRm,      C::None,    0,   28,       MemNone,         kAny, KindMemoryOnly,                                  0},
    {OpMemFpuState,   F::ModrmRm,      C::None,    0,   108,      MemNone,         kAny, KindMemoryOnly,                                  0},
    {OpMemFpuExtState,F::ModrmRm,      C::None,    0,   512,      MemNone,         kAny, KindMemoryOnly,                                  0},
    {OpStrSource,     F::StringSource, C::None,    0,   kOp,      kOpCode,         kAny, 0,                                               0},
    {OpStrDest,       F::StringDest,   C::None,    0,   kOp,      kOpCode,         kAny, 0,                                               0},
    {OpXlat,          F::Xlat,         C::None,    0,   1,        MemByte,         kAny, 0,                                               0},
    {OpImm,           F::Immediate,    C::None,    0,   0,        MemNone,         kAny, 0,                                               0},
    {OpImmUnsigned,   F::Immediate,    C::None,    0,   0,        MemNone,         kAny, KindUnsignedText,                                0},
    {OpVxdService,    F::Immediate,    C::None,    0,   0,        MemNone,         kAny, 0,                                               0},
    {OpImmByteExt,    F::ImmSigned8,   C::None,    0,   0,        MemNone,         kAny, 0,                                               0},
    {OpOne,           F::ImpliedOne,      C::None,    0,   0,        MemNone,         kAny, 0,                                               0},
    {OpShiftCount,    F::Imm8,         C::None,    0,   0,        MemNone,         kAny, KindUnsignedText,                                0},
    {OpImm8,          F::Imm8,         C::None,    0,   0,        MemNone,         kAny, 0,                                               0},
    {OpImm16,         F::Imm16,        C::None,    0,   0,        MemNone,         kAny, KindUnsignedText,                                0},
    {OpMemOffset,     F::MemOffset,    C::None,    0,   kOp,      kOpCode,         kAny, 0,                                               0},
    {OpJumpShort,     F::Relative8,    C::None,    0,   0,        MemNone,         kAny, 0,                                               ModShort | ModNear},
    {OpJumpNear,      F::RelativeFull, C::None,    0,   0,        MemNone,         kAny, 0,                                               ModLong | ModNear},
    {OpJumpFar,       F::FarPointer,   C::None,    0,   0,        MemNone,         kAny, KindFarTransfer,                                           ModLong | ModFar},
    {OpSegReg,        F::ModrmReg,     C::Segment, 0,   0,        MemNone,         kAny, 0,                                               0},
    {OpSegLow,        F::OpcodeSegment,C::Segment, 0,   0,        MemNone,         kAny, 0,                                               0},
    {OpCtrlReg,       F::ModrmReg,     C::Control, 4,   0,        MemNone,         kAny, KindSetsSize,                                    0},
    {OpDbgReg,        F::ModrmReg,     C::Debug,   4,   0,        MemNone,         kAny, KindSetsSize,                                    0},
    {OpRmSelector,    F::ModrmRm,      C::General, kOp, 2,        MemWord,         kAny, 0,                                               0},
    {OpMmxRm32,       F::ModrmRm,      C::Mmx,     8,   4,        MemDword,        kAny, 0,                                               0},
    {OpXmmReg,        F::ModrmReg,     C::Xmm,     16,  0,        MemNone,         kAny, 0,                                               0},
    {OpXmmRm,         F::ModrmRm,      C::Xmm,     16,  16,       MemXmmword,      kAny, 0,                                               0},
    {OpXmmRm16,       F::ModrmRm,      C::Xmm,     16,  2,        MemWord,         kAny, 0,                                               0},
    {OpXmmRm32,       F::ModrmRm,      C::Xmm,     16,  4,        MemDword,        kAny, 0,                                               0},
    {OpXmmRm64,       F::ModrmRm,      C::Xmm,     16,  8,        MemQword,        kAny, 0,                                               0},
    {OpXmmRmF32,      F::ModrmRm,      C::Xmm,     16,  4,        MemFloat32,      kAny, 0,                                               0},
    {OpXmmRmF64,      F::ModrmRm,      C::Xmm,     16,  8,        MemFloat64,      kAny, 0,                                               0},
    {OpXmmRegRm,      F::ModrmRm,      C::Xmm,     16,  16,       MemXmmword,      kAny, KindRegisterOnly,                                0},
    {OpMemXmm,        F::ModrmRm,      C::None,    0,   16,       MemXmmword,      kAny, KindMemoryOnly,                                  0},
    {OpMem8,          F::ModrmRm,      C::None,    0,   1,        MemByte,         kAny, KindMemoryOnly,                                  0},
    {OpMemSized,      F::ModrmRm,      C::None,    0,   kOp,      kOpCode,         kAny, KindMemoryOnly,                                  0},
    {OpR32M8,         F::ModrmRm,      C::General, 4,   1,        MemByte,         kAny, 0,                                               0},
    {OpR32M16,        F::ModrmRm,      C::General, 4,   2,        MemWord,         kAny, 0,                                               0},
    {OpReg32Only,     F::ModrmReg,     C::General, 4,   0,        MemNone,         kAny, 0,                                               0},
    {OpRm64,          F::ModrmRm,      C::General, 8,   8,        MemQword,        kAny, 0,                                               0},
    {OpYmmReg,        F::ModrmReg,     C::Ymm,     32,  0,        MemNone,         kAny, 0,                                               0},
    {OpYmmRm,         F::ModrmRm,      C::Ymm,     32,  32,       MemYmmword,      kAny, 0,                                               0},
    {OpYmmRegRm,      F::ModrmRm,      C::Ymm,     32,  32,       MemYmmword,      kAny, KindRegisterOnly,                                0},
    {OpMemYmm,        F::ModrmRm,      C::None,    0,   32,       MemYmmword,      kAny, KindMemoryOnly,                                  0},
    {OpXmmVvvv,       F::Vvvv,         C::Xmm,     16,  0,        MemNone,         kAny, 0,                                               0},
    {OpYmmVvvv,       F::Vvvv,         C::Ymm,     32,  0,        MemNone,         kAny, 0,                                               0},
    {OpXmmIs4,        F::Is4,          C::Xmm,     16,  0,        MemNone,         kAny, 0,                                               0},
    {OpYmmIs4,        F::Is4,          C::Ymm,     32,  0,        MemNone,         kAny, 0,                                               0},
    {OpVexReg,        F::ModrmReg,     C::General, kOp, 0,        MemNone,         kAny, 0,                                               0},
    {OpVexRm,         F::ModrmRm,      C::General, kOp, kOp,      kOpCode,         kAny, 0,                                               0},
    {OpVexVvvv,       F::Vvvv,         C::General, kOp, 0,        MemNone,         kAny, 0,                                               0},
    {OpXmmRm8,        F::ModrmRm,      C::Xmm,     16,  1,        MemByte,         kAny, 0,                                               0},
    {OpReg64,         F::ModrmReg,     C::General, 8,   0,        MemNone,         kAny, KindSetsSize,                                    0},
    {OpVsibX32,       F::ModrmRm,      C::None,    0,   4,        MemDword,        kAny, KindMemoryOnly | KindVsibXmm,                    0},
    {OpVsibX64,       F::ModrmRm,      C::None,    0,   8,        MemQword,        kAny, KindMemoryOnly | KindVsibXmm,                    0},
    {OpVsibY32,       F::ModrmRm,      C::None,    0,   4,        MemDword,        kAny, KindMemoryOnly | KindVsibYmm,                    0},
    {OpVsibY64,       F::ModrmRm,      C::None,    0,   8,        MemQword,        kAny, KindMemoryOnly | KindVsibYmm,                    0},
    {OpHidNearRet,    F::Implied,      C::None,    0,   0,        MemNone,         kAny, 0,                                               0},
    {OpHidFarRet,     F::Implied,      C::None,    0,   0,        MemNone,         kAny, KindFarTransfer,                                            0},
    {OpHidAccum,      F::Implied,      C::None,    0,   0,        MemNone,         kAny, 0,                                               0},
    {OpHidAh,         F::Implied,      C::None,    0,   0,        MemNone,         kAny, 0,                                               0},
    {OpHidFlags,      F::Implied,      C::None,    0,   0,        MemNone,         kAny, 0,                                               0},
    {OpHidSt0,        F::Implied,      C::None,    0,   0,        MemNone,         kAny, 0,                                               0},
    {OpHidSt1,        F::Implied,      C::None,    0,   0,        MemNone,         kAny, 0,                                               0},
    {OpHidCount,      F::Implied,      C::None,    0,   0,        MemNone,         kAny, 0,                                               0},
    {OpHidEdi,        F::Implied,      C::None,    0,   0,        MemNone,         kAny, 0,                                               0},
    {OpHidXmm0,       F::Implied,      C::None,    0,   0,        MemNone,         kAny, 0,                                               0},
    // clang-format on
};
}  // namespace operand_kind_rows
using operand_kind_rows::kOperandKindRows;

// The rows by kind value; known is false for a value no row lists.
struct OperandKindTable {
    OperandKindInfo byKind[256] = {};
    bool known[256] = {};
    constexpr OperandKindTable() {
        for (const OperandKindInfo& row : kOperandKindRows) {
            byKind[row.kind] = row;
            known[row.kind] = true;
        }
    }
};
inline constexpr OperandKindTable kOperandKinds;

constexpr const OperandKindInfo& KindInfo(uint8_t kind) { return kOperandKinds.byKind[kind]; }
constexpr bool IsKnownKind(uint8_t kind) { return kOperandKinds.known[kind]; }

constexpr int countRows() { return sizeof(kOperandKindRows) / sizeof(kOperandKindRows[0]); }
constexpr bool eachKindOnce() {
    int known = 0;
    for (bool k : kOperandKinds.known) known += k ? 1 : 0;
    return known == countRows();
}
static_assert(eachKindOnce(), "an operand kind is listed twice");
// A register form names a class, a memory-only kind none; only r/m kinds have both forms.
constexpr bool formsAgree() {
    for (const OperandKindInfo& k : kOperandKindRows) {
        const bool memoryOnly = (k.flags & KindMemoryOnly) != 0;
        if (memoryOnly != (k.field == OperandField::ModrmRm && k.regClass == RegisterClass::None)) return false;
        if ((k.flags & KindRegisterOnly) && k.field != OperandField::ModrmRm) return false;
    }
    return true;
}
static_assert(formsAgree(), "register and memory forms disagree with the register class");
static_assert(countRows() == (OpVsibY64 - OpNone + 1) - 5 + (OpHidXmm0 - OpHidNearRet + 1),
              "every operand kind has a row");

}  // namespace zandrel
