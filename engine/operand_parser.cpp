#include "operand_parser.h"

namespace zandrel {

namespace {

constexpr int kRegEbx = 3;
constexpr int kRegEbp = 5;
constexpr int kRegisterSlots = 24;   // 0-7, the wildcard 8, and R8-R15 as 16-23
constexpr int kRegisterSlots32 = 9;  // 32-bit code: 0-7 and the wildcard

// Pending sign of the next address term; kSignNone means two terms would touch.
enum TermSign { kSignNone, kSignPlus, kSignMinus };

void next(ScanState& s) { NextToken(s, false); }

bool isPunct(const ScanState& s, int code) { return s.tokenKind == TokPunct && s.tokenValue == code; }

bool badScale(int n) { return n == 6 || n == 7 || n > 9; }

// Additions wrap modulo 2^32 like the scanner's constants.
int wrapAdd(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b)); }
int wrapMul(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) * static_cast<unsigned>(b)); }
int wrapNeg(int a) { return static_cast<int>(0u - static_cast<unsigned>(a)); }
long long wideAdd(long long a, long long b) {
    return static_cast<long long>(static_cast<unsigned long long>(a) + static_cast<unsigned long long>(b));
}
long long wideNeg(long long a) { return static_cast<long long>(0ull - static_cast<unsigned long long>(a)); }

// The constant of the current integer token: in 64-bit code all its bits, else its 32.
long long tokenWide(const ScanState& s) {
    return s.mode64 ? static_cast<long long>(s.tokenWide) : static_cast<long long>(unsigned(s.tokenValue));
}

// Adds a constant term to the operand's value, in both widths.
void addConstant(ParsedOperand& op, int value, long long wide) {
    op.value = wrapAdd(op.value, value);
    op.wide = wideAdd(op.wide, wide);
}

// Returns false after setting an error.
bool fail(ScanState& s, AsmError error) {
    SetScanError(s, error);
    return false;
}

// The reserved word EIP, in 64-bit code the base of a RIP-relative address with 32 bits.
bool isEip(const ScanState& s) {
    const char* t = s.tokenText;
    return s.tokenKind == TokReserved && (t[0] | 0x20) == 'e' && (t[1] | 0x20) == 'i' && (t[2] | 0x20) == 'p' &&
           t[3] == '\0';
}

// The address size of the registers written in an address; mixing sizes is an error.
bool takeAddressSize(ScanState& s, ParsedOperand& op, int size) {
    if (op.addressSize != 0 && op.addressSize != size) return fail(s, AsmError::MixedAddressSizes);
    op.addressSize = size;
    return true;
}

// The registers of an address: how often each is counted, and the order they were written in.
struct AddressRegisters {
    int counts[kRegisterSlots] = {};
    int order[kRegisterSlots];  // the first `written` entries only
    int written = 0;

    void add(int reg, int n) {
        if (counts[reg] == 0 && written < kRegisterSlots) order[written++] = reg;
        counts[reg] = wrapAdd(counts[reg], n);
    }
};

// Places the counted registers as base and index: in 32-bit code the lower number becomes
// the base, in 64-bit code the first written (as NASM has it: [RBX+RAX] is base RBX).
bool placeRegisters(ScanState& s, const AddressRegisters& regs, ParsedOperand& op) {
    int placed = 0;
    const int slots = s.mode64 ? regs.written : kRegisterSlots32;
    for (int k = 0; k < slots; ++k) {
        const int r = s.mode64 ? regs.order[k] : k;
        const int c = regs.counts[r];
        if (c == 0) continue;
        if (c == 1) {
            if (op.base < 0) {
                op.base = r;
            } else if (op.index >= 0) {
                return fail(s, AsmError::TooManyRegisters);
            } else {
                op.index = r;
                op.scale = 1;
            }
        } else if (c == 2 || c == 4 || c == 8) {
            if (op.index >= 0) return fail(s, placed < 2 ? AsmError::OneScaled : AsmError::TooManyRegisters);
            op.index = r;
            op.scale = c;
        } else if (c == 3 || c == 5 || c == 9) {
            // r*3 is r plus r*2: the register is base and index at once.
            if (op.base >= 0 || op.index >= 0) return fail(s, AsmError::TooManyRegisters);
            op.base = r;
            op.index = r;
            op.scale = c - 1;
        } else {
            return fail(s, AsmError::InvalidScale);
        }
        ++placed;
    }
    return true;
}

// Brackets, size and segment in any order, up to the first token of the address.
bool takeMemoryWords(ScanState& s, ParsedOperand& op) {
    bool bracket = false;
    for (;;) {
        if (isPunct(s, '[')) {
            if (bracket) return fail(s, AsmError::TwoBrackets);
            bracket = true;
        } else if (s.tokenKind == TokSize) {
            if (op.size != 0) return fail(s, AsmError::DuplicatedSize);
            op.size = s.tokenValue;
        } else if (s.tokenKind == TokSegReg) {
            if (op.segment >= 0) return fail(s, AsmError::DuplicatedSegment);
            op.segment = s.tokenValue;
            next(s);
            if (!isPunct(s, ':')) return fail(s, AsmError::ColonExpected);
        } else if (s.tokenKind == TokError) {
            return false;
        } else {
            if (!bracket) return fail(s, AsmError::NeedBrackets);
            break;
        }
        next(s);
    }
    return true;
}

// One register of an address, with its optional "*scale"; the register token is current.
bool takeAddressRegister(ScanState& s, ParsedOperand& op, AddressRegisters& regs, TermSign sign) {
    if (sign == kSignMinus) return fail(s, AsmError::SubtractRegister);
    if (s.mode64 && !takeAddressSize(s, op, s.tokenKind == TokReg64 ? 8 : 4)) return false;
    const int reg = s.tokenValue;
    next(s);
    if (isPunct(s, '*')) {
        next(s);
        if (s.tokenKind == TokError) return false;
        if (s.tokenKind == TokAnyConst) return fail(s, AsmError::UndefinedScale);
        if (s.tokenKind != TokInteger) return fail(s, AsmError::Syntax);
        if (badScale(s.tokenValue)) return fail(s, AsmError::InvalidScale);
        regs.add(reg, s.tokenValue);
        next(s);
    } else {
        regs.add(reg, 1);
    }
    return true;
}

// The vector index of VSIB memory, with its optional "*scale"; the register token is current.
bool takeVectorIndex(ScanState& s, ParsedOperand& op, TermSign sign) {
    if (sign == kSignMinus) return fail(s, AsmError::SubtractRegister);
    if (op.vectorIndex != 0) return fail(s, AsmError::TooManyRegisters);
    op.vectorIndex = uint8_t(s.tokenKind == TokXmmReg ? ParsedXmmRegister : ParsedYmmRegister);
    op.index = s.tokenValue;
    op.scale = 1;
    next(s);
    if (!isPunct(s, '*')) return true;
    next(s);
    if (s.tokenKind == TokError) return false;
    if (s.tokenKind == TokAnyConst) return fail(s, AsmError::UndefinedScale);
    if (s.tokenKind != TokInteger) return fail(s, AsmError::Syntax);
    const int n = s.tokenValue;
    if (n != 1 && n != 2 && n != 4 && n != 8) return fail(s, AsmError::InvalidScale);
    op.scale = n;
    next(s);
    return true;
}

// A number term: a constant, or a scale before its register ("4*EAX").
bool takeAddressNumber(ScanState& s, ParsedOperand& op, AddressRegisters& regs, TermSign sign) {
    const int n = s.tokenValue;
    const long long wide = tokenWide(s);
    next(s);
    if (!isPunct(s, '*')) {
        if (sign == kSignMinus) {
            addConstant(op, wrapNeg(n), wideNeg(wide));
        } else {
            addConstant(op, n, wide);
        }
        return true;
    }
    next(s);
    if (s.tokenKind == TokError) return false;
    if (sign == kSignMinus) return fail(s, AsmError::SubtractRegister);
    if (s.tokenKind == TokReg16) return fail(s, s.mode64 ? AsmError::Address16In64 : AsmError::Address16Bit);
    if (s.tokenKind != TokReg32 && s.tokenKind != TokReg64) return fail(s, AsmError::Syntax);
    if (s.mode64 && !takeAddressSize(s, op, s.tokenKind == TokReg64 ? 8 : 4)) return false;
    if (badScale(n)) return fail(s, AsmError::InvalidScale);
    regs.add(s.tokenValue, n);
    next(s);
    return true;
}

// The address's registers and constants, up to the closing bracket or the first token that
// is none of them. Returns false on error; *xlatAl tells [EBX+AL].
bool takeAddressTerms(ScanState& s, ParsedOperand& op, AddressRegisters& regs, bool* xlatAl) {
    TermSign sign = kSignPlus;
    for (;;) {
        if (isPunct(s, '+') || isPunct(s, '-')) {
            sign = isPunct(s, '-') ? kSignMinus : kSignPlus;
            next(s);
        }
        if (s.tokenKind == TokError) return false;
        if (sign == kSignNone) return fail(s, AsmError::Syntax);

        if (s.tokenKind == TokReg8 && s.tokenValue == 0) {
            if (sign == kSignMinus) return fail(s, AsmError::SubtractRegister);
            if (*xlatAl) return fail(s, AsmError::TooManyRegisters);
            *xlatAl = true;
            next(s);
        } else if (s.tokenKind == TokReg16) {
            return fail(s, s.mode64 ? AsmError::Address16In64 : AsmError::Address16Bit);
        } else if (s.tokenKind == TokReg32 || s.tokenKind == TokReg64) {
            if (!takeAddressRegister(s, op, regs, sign)) return false;
        } else if (s.tokenKind == TokXmmReg || s.tokenKind == TokYmmReg) {
            if (!takeVectorIndex(s, op, sign)) return false;
        } else if (s.tokenKind == TokRel) {
            // REL before the address it reaches: a word, not a term
            if (sign != kSignPlus || op.ripRelative || op.relTarget) return fail(s, AsmError::Syntax);
            op.relTarget = true;
            next(s);
            continue;
        } else if (s.tokenKind == TokRip || (s.mode64 && isEip(s))) {
            // RIP, or EIP behind 67 as the listing writes it
            if (sign == kSignMinus) return fail(s, AsmError::SubtractRegister);
            if (op.ripRelative || op.relTarget) return fail(s, AsmError::RipWithRegister);
            if (s.tokenKind != TokRip && !takeAddressSize(s, op, 4)) return false;
            op.ripRelative = true;
            next(s);
        } else if (s.tokenKind == TokLocal || s.tokenKind == TokArg) {
            // Stack-frame shorthands: locals below EBP, arguments above the return address;
            // in 64-bit code RBP and slots of eight bytes.
            const int n = s.tokenValue;
            const int slot = s.mode64 ? 8 : 4;
            if (s.mode64 && !takeAddressSize(s, op, 8)) return false;
            regs.add(kRegEbp, 1);
            const int offset = s.tokenKind == TokLocal ? wrapMul(-slot, n) : wrapAdd(slot, wrapMul(slot, n));
            addConstant(op, offset,
                        s.tokenKind == TokLocal ? -static_cast<long long>(slot) * unsigned(n)
                                                : slot + static_cast<long long>(slot) * unsigned(n));
            next(s);
        } else if (s.tokenKind == TokInteger) {
            if (!takeAddressNumber(s, op, regs, sign)) return false;
        } else if (s.tokenKind == TokAnyConst) {
            next(s);
            if (isPunct(s, '*')) return fail(s, AsmError::UndefinedScale);
            op.anyConstant = 1;
        } else {
            break;
        }
        if (isPunct(s, ']')) break;
        sign = kSignNone;
    }
    return true;
}

// Brackets, size and segment in any order, then the address expression up to "]".
// The current token is the first one of that part. Returns false on error.
bool parseMemory(ScanState& s, ParsedOperand& op) {
    if (!takeMemoryWords(s, op)) return false;
    AddressRegisters regs;
    bool xlatAl = false;
    if (!takeAddressTerms(s, op, regs, &xlatAl)) return false;

    if (s.tokenKind == TokError) return false;
    if (!isPunct(s, ']')) return fail(s, AsmError::Syntax);

    if (xlatAl) {
        for (int r = 0; r < kRegisterSlots; ++r) {
            if (regs.counts[r] != (r == kRegEbx ? 1 : 0)) return fail(s, AsmError::InvalidAddress);
        }
        if (op.value != 0 || op.anyConstant != 0 || op.ripRelative || op.relTarget || op.vectorIndex != 0)
            return fail(s, AsmError::InvalidAddress);
        op.operandClass = ParsedXlat;
        return true;
    }
    if (!placeRegisters(s, regs, op)) return false;
    if ((op.ripRelative || op.relTarget) && (op.base >= 0 || op.index >= 0)) return fail(s, AsmError::RipWithRegister);
    op.operandClass = ParsedMemory;
    return true;
}

// Register tokens that stand alone as an operand, without a size, and the class each gives.
struct RegisterOperand {
    int token;
    int operandClass;
};
constexpr RegisterOperand kRegisterOperands[] = {
    // clang-format off
    // token       operand class
    {TokFpuReg,    ParsedFpuRegister},
    {TokMmxReg,    ParsedMmxRegister},
    {TokXmmReg,    ParsedXmmRegister},
    {TokYmmReg,    ParsedYmmRegister},
    {TokCtrlReg,   ParsedCtrlRegister},
    {TokDbgReg,    ParsedDbgRegister},
    // clang-format on
};

// Everything but the closing check. Returns true when the closing check applies.
bool parseBody(ScanState& s, ParsedOperand& op) {
    int modifiers = 0;
    while (s.tokenKind == TokJumpModifier) {
        modifiers |= s.tokenValue;
        next(s);
    }
    if (modifiers != 0) {
        const bool shortLong = (modifiers & ModShort) && (modifiers & ModLong);
        const bool nearFar = (modifiers & ModNear) && (modifiers & ModFar);
        const bool shortFar = (modifiers & ModShort) && (modifiers & ModFar);
        if (shortLong || nearFar || shortFar) return fail(s, AsmError::BadModifiers);
        if (!(modifiers & ModFar)) modifiers |= ModNear;
    }
    op.jumpModifiers = modifiers;

    for (const RegisterOperand& r : kRegisterOperands) {
        if (s.tokenKind == r.token) {
            op.operandClass = r.operandClass;
            op.index = s.tokenValue;
            return true;
        }
    }
    switch (s.tokenKind) {
        case TokReg8:
        case TokReg16:
        case TokReg32:
        case TokReg64:
            op.operandClass = ParsedRegister;
            op.index = s.tokenValue;
            op.size = s.tokenKind == TokReg8 ? 1 : s.tokenKind == TokReg16 ? 2 : s.tokenKind == TokReg32 ? 4 : 8;
            return true;
        case TokInteger:
        case TokAnyConst: {
            const int number = s.tokenValue;
            const long long wide = s.tokenKind == TokInteger ? tokenWide(s) : 0;
            if (s.tokenKind == TokAnyConst) op.anyConstant = 1;
            next(s);
            if (!isPunct(s, ':')) {
                op.operandClass = ParsedImmediate;
                op.value = number;
                op.wide = wide;
                return false;  // the current token already follows the operand
            }
            next(s);
            if (s.tokenKind != TokInteger && s.tokenKind != TokAnyConst) return fail(s, AsmError::AddressExpected);
            if (s.tokenKind == TokAnyConst) op.anyConstant = 1;
            op.operandClass = ParsedFarAddress;
            op.segment = number;
            op.value = s.tokenValue;
            op.wide = s.tokenKind == TokInteger ? tokenWide(s) : 0;
            return true;
        }
        case TokFloat: return fail(s, AsmError::FloatNotAllowed);
        case TokSegReg: {
            const int code = s.tokenValue;
            next(s);
            if (!isPunct(s, ':')) {
                op.operandClass = ParsedSegmentRegister;
                op.index = code;
                op.segment = code;
                return false;
            }
            op.segment = code;
            next(s);
            return parseMemory(s, op);
        }
        case TokSize: return parseMemory(s, op);
        case TokPunct:
            if (s.tokenValue == '-' || s.tokenValue == '+') {
                const bool negate = s.tokenValue == '-';
                next(s);
                if (s.tokenKind != TokInteger && s.tokenKind != TokAnyConst) return fail(s, AsmError::IntegerExpected);
                if (s.tokenKind == TokAnyConst) op.anyConstant = 1;
                op.operandClass = ParsedImmediate;
                op.value = negate ? wrapNeg(s.tokenValue) : s.tokenValue;
                const long long wide = s.tokenKind == TokInteger ? tokenWide(s) : 0;
                op.wide = negate ? wideNeg(wide) : wide;
                return true;
            }
            if (s.tokenValue == '[') return parseMemory(s, op);
            return fail(s, AsmError::UnrecognizedOperand);
        default: return fail(s, AsmError::UnrecognizedOperand);
    }
}

}  // namespace

void ParseOperand(ScanState& state, ParsedOperand& operand) {
    if (state.tokenKind == TokEnd || state.tokenKind == TokError) return;
    if (!parseBody(state, operand)) return;
    const int cls = operand.operandClass;
    if (operand.jumpModifiers != 0 && cls != ParsedImmediate && cls != ParsedFarAddress && cls != ParsedMemory) {
        SetScanError(state, AsmError::ModifierNotAllowed);
        return;
    }
    NextToken(state, false);
}

}  // namespace zandrel
