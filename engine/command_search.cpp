#include "command_search.h"

#include <cstring>

#include "encoder.h"
#include "engine_options.h"
#include "mnemonic_syntax.h"
#include "text_hash.h"

namespace zandrel {
namespace {

constexpr int kWildcard = 8;
constexpr int kShortConstants = ConstSizeShortDisplacement | ConstSizeShortImmediate;

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// ---------------------------------------------------------------------------------------
// Name index: every spelling a table name allows, with the rows in table order. Built once;
// a lookup then replaces the name test of every row, which keeps the first-fit rule.

constexpr int kMaxSpellings = 3072;
constexpr int kNameSlots = 4096;  // power of two, well above the number of distinct spellings (about 1600)

struct Spelling {
    char text[kSearchNameSize];
    NameEntry entry;
};

struct NameSlot {
    char text[kSearchNameSize];
    int first;  // into entries
    int count;
};

// No encoding of the row is shorter: its opcode bytes, a ModRM byte where an operand needs
// one, and the fewest bytes each constant can take. Prefixes are left out, so it stays a bound.
int minimalLength(const CommandEntry& row) {
    int length = row.opcodeLength + (IsVexRow(row) ? 2 : 0);  // the two-byte VEX prefix at least
    bool modrm = false;
    for (uint8_t kind : row.operandKinds) {
        switch (KindInfo(kind).field) {
            case OperandField::ModrmReg:
            case OperandField::ModrmRm: modrm = true; break;
            case OperandField::Immediate:
            case OperandField::ImmSigned8:
            case OperandField::Imm8:
            case OperandField::Is4:
            case OperandField::Relative8: length += 1; break;
            case OperandField::Imm16: length += 2; break;
            case OperandField::RelativeFull:
            case OperandField::MemOffset: length += 4; break;
            case OperandField::FarPointer: length += 6; break;
            default: break;
        }
    }
    return length + (modrm ? 1 : 0);
}

class NameIndex {
public:
    // One index per mode: the rows valid there, with that mode's spellings (CDQE, PUSHFQ and
    // JRCXZ only in 64-bit code).
    explicit NameIndex(bool code64) : code64_(code64) {
        for (int row = 0; row < kCommandRowCount; ++row)
            if (InstructionTable[row].modes & ModeBitOf(code64)) expandRow(row);
        // Group the spellings by name, each group in row order.
        for (int i = 0; i < spellingCount_; ++i) {
            NameSlot& slot = slotFor(spellings_[i].text, true);
            ++slot.count;
        }
        int next = 0;
        for (NameSlot& slot : slots_) {
            if (slot.text[0] == '\0') continue;
            slot.first = next;
            next += slot.count;
            slot.count = 0;
        }
        for (int i = 0; i < spellingCount_; ++i) {
            NameSlot& slot = slotFor(spellings_[i].text, true);
            entries_[slot.first + slot.count++] = spellings_[i].entry;
        }
    }

    int lookUp(const char* name, const NameEntry** entries) const {
        const NameSlot* slot = find(name);
        if (slot == nullptr) return 0;
        *entries = entries_ + slot->first;
        return slot->count;
    }

private:
    const NameSlot* find(const char* name) const {
        if (std::strlen(name) >= size_t(kSearchNameSize)) return nullptr;
        for (unsigned i = TextHash(name) & (kNameSlots - 1);; i = (i + 1) & (kNameSlots - 1)) {
            const NameSlot& slot = slots_[i];
            if (slot.text[0] == '\0') return nullptr;
            if (std::strcmp(slot.text, name) == 0) return &slot;
        }
    }

    NameSlot& slotFor(const char* name, bool) {
        for (unsigned i = TextHash(name) & (kNameSlots - 1);; i = (i + 1) & (kNameSlots - 1)) {
            NameSlot& slot = slots_[i];
            if (slot.text[0] == '\0') {
                std::strcpy(slot.text, name);
                return slot;
            }
            if (std::strcmp(slot.text, name) == 0) return slot;
        }
    }

    void add(const char* text, int length, int row, int dataSize, int addressSize, bool bareSized) {
        if (spellingCount_ >= kMaxSpellings || length <= 0 || length >= kSearchNameSize) return;
        Spelling& s = spellings_[spellingCount_];
        for (int i = 0; i < length; ++i) s.text[i] = upper(text[i]);
        s.text[length] = '\0';
        // The same spelling twice in one row names the same encoding: keep the first.
        for (int i = spellingCount_ - 1; i >= 0 && spellings_[i].entry.row == row; --i) {
            if (std::strcmp(spellings_[i].text, s.text) == 0) return;
        }
        s.entry = NameEntry{int16_t(row), int8_t(dataSize), int8_t(addressSize), bareSized,
                            uint8_t(minimalLength(InstructionTable[row]))};
        ++spellingCount_;
    }

    void expandRow(int row) {
        const char* name = InstructionTable[row].mnemonic;
        // The alternatives with a size letter, written without it: these spellings are the
        // ones AsmBareNames32 reads as 32-bit forms.
        char bare[2][kSearchNameSize] = {};
        int bareCount = 0;
        MnemonicReader reader(name);
        NameAlternative alt;
        while (reader.next(alt)) {
            if (alt.star == nullptr || bareCount == 2 || alt.end - alt.begin >= kSearchNameSize) continue;
            int n = 0;
            for (const char* c = alt.begin; c != alt.end; ++c) {
                if (c != alt.star) bare[bareCount][n++] = upper(*c);
            }
            ++bareCount;
        }
        ForEachSpelling(
            name,
            [&](const char* text, int length, int dataSize, int addressSize) {
                bool bareSized = false;
                for (int i = 0; i < bareCount; ++i) {
                    if (std::strlen(bare[i]) != size_t(length)) continue;
                    bool same = true;
                    for (int k = 0; k < length && same; ++k) same = upper(text[k]) == bare[i][k];
                    bareSized = bareSized || same;
                }
                add(text, length, row, dataSize, addressSize, bareSized);
                return false;
            },
            code64_);
    }

    bool code64_ = false;
    Spelling spellings_[kMaxSpellings] = {};
    int spellingCount_ = 0;
    NameSlot slots_[kNameSlots] = {};
    NameEntry entries_[kMaxSpellings] = {};
};

const NameIndex& nameIndex(bool code64) {
    if (code64) {
        static const NameIndex index64(true);
        return index64;
    }
    static const NameIndex index(false);
    return index;
}

// ---------------------------------------------------------------------------------------
// Operand test

bool widthCapable(uint8_t sizeBits) { return sizeBits == BitsW0 || sizeBits == BitsW0S1 || sizeBits == BitsW3; }

// The parsed class of each register class's operands.
constexpr int kParsedClassOf[] = {
    ParsedNone,        ParsedRegister,     ParsedSegmentRegister, ParsedFpuRegister, ParsedMmxRegister,
    ParsedXmmRegister, ParsedCtrlRegister, ParsedDbgRegister,     ParsedYmmRegister,
};
static_assert(sizeof(kParsedClassOf) / sizeof(kParsedClassOf[0]) == int(RegisterClass::Ymm) + 1);

// One operand against one row operand kind.
struct OperandTest {
    const OperandKindInfo& k;
    const ParsedOperand& op;
    const CommandEntry& row;
    SearchState& s;

    // dataSize follows the first operand that gives a size; later ones must agree.
    int takeSize(int size) const {
        if (s.dataSize == 0) s.dataSize = size;
        return s.dataSize == size ? 0 : int(MisSizeConflict);
    }
    int onlySize(int size) const { return (op.size != 0 && op.size != size) ? int(MisSize) : 0; }
    // A size that follows the operand size: a byte needs a row with a width bit.
    int operandSized(int size) const {
        if (size == 1 && (k.flags & KindWidthByte) && !widthCapable(row.sizeBits)) return MisSize;
        return size != 0 ? takeSize(size) : 0;
    }

    int registerForm() const {
        if (op.operandClass != kParsedClassOf[int(k.regClass)] || k.regClass == RegisterClass::None) return MisKind;
        if (k.fixedRegister != kAnyRegister && op.index != k.fixedRegister && op.index != kWildcard) return MisKind;
        // CR1 and CR5-CR7 do not exist: a move with them raises #UD, and the decoder lists none.
        if (k.regClass == RegisterClass::Control && (op.index == 1 || (op.index >= 5 && op.index <= 7))) return MisKind;
        if (k.regSize == kSizeByOperand) return operandSized(op.size);
        // 64-bit code: a register of the full operand size takes 64 bits too (CVTSS2SI RAX); a VEX
        // row has a W1 row of its own for that.
        if (s.mode64 && k.regSize == 4 && (k.flags & KindSetsSize) && op.size == 8 && !IsVexRow(row))
            return takeSize(8);
        if (k.regSize != 0 && onlySize(k.regSize) != 0) return MisSize;
        return (k.flags & KindSetsSize) ? takeSize(k.regSize) : 0;
    }
    int memoryForm() const {
        if (k.memSize == kSizeAny) return 0;
        return k.memSize == kSizeByOperand ? operandSized(op.size) : onlySize(k.memSize);
    }
    // 64-bit code: a displacement or absolute address takes 32 bits sign-extended (with 67
    // zero-extended too); RIP-relative targets are settled by the encoder.
    int memoryReach() const {
        if (!s.mode64 || op.anyConstant != 0 || op.ripRelative || op.relTarget) return 0;
        return (op.addressSize == 4 ? Fits32(op.wide) : FitsSigned32(op.wide)) ? 0 : int(MisWide);
    }
    int registerOrMemory() const {
        if (op.operandClass == ParsedMemory) {
            // VSIB memory only where the kind takes its vector index
            const int vsib = (k.flags & KindVsibXmm)   ? ParsedXmmRegister
                             : (k.flags & KindVsibYmm) ? ParsedYmmRegister
                                                       : 0;
            if (op.vectorIndex != vsib) return MisKind;
            return (k.flags & KindRegisterOnly) ? int(MisKind) : (memoryForm() | memoryReach());
        }
        return (k.flags & KindMemoryOnly) ? int(MisKind) : registerForm();
    }
    int immediate() const {
        static constexpr struct {
            OperandField field;
            int low, high;
        } kRanges[] = {
            {OperandField::ImmSigned8, -128, 127}, {OperandField::Imm8, -128, 255}, {OperandField::Imm16, 0, 65535}};
        if (op.operandClass != ParsedImmediate) return MisKind;
        if (s.mode64 && op.anyConstant == 0) {
            // A 64-bit operand takes 32 bits sign-extended, but in MOV r64,imm64; the others 32 bits.
            const bool wideOperand = k.field == OperandField::Immediate && (s.dataSize == 8 || DefaultsTo64(row));
            if (wideOperand && !(s.dataSize == 8 && TakesImmediate64(row)) && !FitsSigned32(op.wide)) return MisWide;
            if (!wideOperand && !Fits32(op.wide)) return MisTooBig;
        }
        // 64-bit code: a word's sign-extended byte may be written as FF80-FFFF (66 6B /r 8A)
        if (s.mode64 && k.field == OperandField::ImmSigned8 && s.dataSize == 2 && op.value >= 0xFF80 &&
            op.value <= 0xFFFF)
            return 0;
        for (const auto& r : kRanges)
            if (r.field == k.field) return (op.value < r.low || op.value > r.high) ? int(MisRange) : 0;
        return 0;
    }
    // String operands: [ESI] or [EDI] alone, with the size of the command.
    int stringForm() const {
        const bool source = k.field == OperandField::StringSource;
        const int wanted = source ? 6 : 7;  // ESI, EDI
        // OUTS was once written with ES:[EDI]; that spelling still gives the same bytes.
        const bool oldOutsSpelling = source && row.operandKinds[0] == OpDx && op.base == 7;
        if (op.operandClass != ParsedMemory || !(op.base == wanted || op.base == kWildcard || oldOutsSpelling) ||
            op.index >= 0 || op.value != 0 || op.anyConstant != 0)
            return MisKind;
        int flags = 0;
        if ((!source || oldOutsSpelling) && op.segment >= 0 && op.segment != SegEs) flags |= MisSegment;
        if (op.size != 0) flags |= takeSize(op.size);
        return flags;
    }

    int byField() const {
        const int cls = op.operandClass;
        switch (k.field) {
            case OperandField::ModrmRm: return registerOrMemory();
            case OperandField::StringSource:
            case OperandField::StringDest: return stringForm();
            case OperandField::Xlat: return cls == ParsedXlat ? 0 : MisKind;
            case OperandField::MemOffset:
                if (op.ripRelative || op.relTarget) return MisKind;
                return (cls == ParsedMemory && op.base < 0 && op.index < 0) ? 0 : MisKind;
            case OperandField::Immediate:
            case OperandField::ImmSigned8:
            case OperandField::Imm8:
            case OperandField::Imm16: return immediate();
            case OperandField::Relative8: return (cls == ParsedImmediate && !s.longFormPass) ? 0 : MisKind;
            case OperandField::RelativeFull: return cls == ParsedImmediate ? 0 : MisKind;
            case OperandField::FarPointer: return cls == ParsedFarAddress ? 0 : MisKind;
            case OperandField::ImpliedOne:
                return (cls == ParsedImmediate && (op.value == 1 || op.anyConstant != 0)) ? 0 : MisKind;
            default: return registerForm();
        }
    }
};

// The kinds the table does not tell whole.
int testSpecial(const OperandTest& t, uint8_t kind) {
    const ParsedOperand& op = t.op;
    const bool isReg = op.operandClass == ParsedRegister;
    const bool isMem = op.operandClass == ParsedMemory;
    SearchState& s = t.s;
    const bool wordForms = (s.options & AsmWordForms) != 0;
    const CommandEntry& row = t.row;
    switch (kind) {
        case OpRmSelector:
            if (isMem) return t.onlySize(2);  // a word in memory whatever the operand size
            if (!isReg) return MisKind;
            if (op.size != 2 && op.size != 4 && !(s.mode64 && op.size == 8)) return MisSize;
            return t.takeSize(op.size);
        case OpMmxRm32:
            // NASM takes QWORD for the memory form; the CPU reads a DWORD, so both are taken.
            if (isMem) return (op.size == 4 || op.size == 8) ? 0 : t.onlySize(4);
            return op.operandClass == ParsedMmxRegister ? t.onlySize(8) : int(MisKind);
        case OpRmTarget:  // the 16-bit target only when asked for; 64 bits in 64-bit code
            if (!isReg && !isMem) return MisKind;
            if (isMem && t.memoryReach() != 0) return MisWide;
            return (wordForms && op.size == 2) ? t.takeSize(2) : t.onlySize(s.mode64 ? 8 : 4);
        case OpRm32:  // CVTSI2SS and CVTSI2SD read a 64-bit integer with REX.W
            if (s.mode64 && op.size == 8 && (isReg || isMem) && std::strncmp(row.mnemonic, "CVTSI2S", 7) == 0)
                return t.takeSize(8);
            // ADCX and ADOX: REX.W widens both operands
            if (s.mode64 && op.size == 8 && (isReg || isMem) && s.dataSize == 8 && row.operandKinds[0] == OpReg32 &&
                !IsVexRow(row))
                return 0;
            // MOVSXD behind 66 moves a word (66 63 /r), as the listing writes it
            if (s.mode64 && s.dataSize == 2 && op.size == 2 && (isReg || isMem) &&
                std::strcmp(row.mnemonic, "MOVSXD") == 0)
                return 0;
            return t.byField();
        case OpReg32Only:  // CRC32 R64: the operand size is the source's
            if (s.mode64 && isReg && op.size == 8) return 0;
            return t.byField();
        case OpReg32Rm:  // MOV to and from CR and DR: 64-bit registers in 64-bit code
            if (s.mode64 && isReg && DefaultsTo64(row)) return op.size == 8 ? 0 : int(MisSize);
            // PINSRW R64: REX.W, which changes nothing, as the listing writes it
            if (s.mode64 && isReg && op.size == 8 && !IsVexRow(row)) return t.takeSize(8);
            return t.byField();
        case OpMemFarTarget:  // a 16-bit offset and the selector: a DWORD, when asked for
            if (wordForms && isMem && op.size == 4) return t.takeSize(2);
            // 64-bit code: a 64-bit offset and the selector (TBYTE) with REX.W
            if (s.mode64 && isMem && op.size == 10) return t.memoryReach() | t.takeSize(8);
            return t.byField();
        case OpMemFarLoad: {
            if (!isMem) return MisKind;
            if (s.dataSize == 0) s.dataSize = 4;
            const bool word = wordForms && s.dataSize == 2;
            // 64-bit code: LSS R64 loads a 64-bit offset and the selector
            const bool quad = s.mode64 && s.dataSize == 8;
            int flags = t.onlySize(word ? 4 : quad ? 10 : 6) | t.memoryReach();
            if (s.dataSize != 4 && !word && !quad) flags |= MisSizeConflict;
            return flags;
        }
        case OpMemBounds: {
            if (!isMem) return MisKind;
            // Without ideal syntax the size names the pair, not one bound.
            const int size = (!s.idealSyntax && op.size > 1) ? op.size / 2 : op.size;
            return (size == 0 || size == s.dataSize) ? 0 : MisSizeConflict;
        }
        case OpVexReg:  // BMI: 32-bit registers, in 64-bit code 64-bit ones with VEX.W1
        case OpVexRm:
        case OpVexVvvv: {
            const int flags = t.byField();
            if (flags != 0) return flags;
            const int w = row.vex & kVexWMask;
            const int size = op.size != 0 ? op.size : s.dataSize;
            const bool fits = size == 0 || (size == 4 && w != VexW1) || (size == 8 && s.mode64 && w != VexW0);
            return fits ? 0 : int(MisSize);
        }
        case OpVxdService:
            if (op.operandClass != ParsedImmediate) return MisKind;
            if (s.dataSize == 0) s.dataSize = 4;
            return s.dataSize != 4 ? MisSize : 0;
        default: return t.byField();
    }
}

int testOperand(uint8_t kind, const ParsedOperand& op, const CommandEntry& row, SearchState& s, bool first) {
    if (!IsKnownKind(kind)) return MisUnknownKind;
    const OperandTest t{KindInfo(kind), op, row, s};
    int flags = 0;
    // Kinds that take jump modifiers clear the pending mark; the others they refuse.
    if (first && t.k.modifiers != 0) {
        s.pendingModifiers &= ~kModifiersPending;
        if ((s.pendingModifiers & ~t.k.modifiers & (ModShort | ModLong | ModNear | ModFar)) != 0) flags |= MisModifier;
    }
    return flags | testSpecial(t, kind);
}

// ---------------------------------------------------------------------------------------
// Search passes

enum class PassResult { Done, Failed };

constexpr struct {
    int flag;
    AsmError error;
} kMismatchErrors[] = {
    // clang-format off
    {MisModifier,     AsmError::InvalidJumpModifier},
    {MisCount,        AsmError::WrongOperandCount},
    {MisKind,         AsmError::OperandsNotSupported},
    {MisSize,         AsmError::BadOperandSize},
    {MisSizeConflict, AsmError::DifferentSizes},
    {MisSegment,      AsmError::InvalidSegment},
    {MisRange,        AsmError::ConstantOutOfRange},
    // clang-format on
};

// Everything one AssembleLine call works on; it lives on the caller's stack, so calls may overlap.
struct LineCall {
    ScanState scan;
    SearchState search;
    int encodedRow = -1;
};

// The message of a pass that found no fitting row, from the tally of the rows that decide.
AsmError failureError(LineCall& call, const NameTally& tally) {
    const ParsedOperand* operands = call.search.operands;
    if (tally.nameMatches == 0) {
        call.scan.cursor = call.search.mnemonicEnd;
        if (tally.otherModeRows > 0) return call.search.mode64 ? AsmError::NotIn64 : AsmError::Command64Only;
        return AsmError::UnrecognizedCommand;
    }
    if (tally.fewestOperands >= 1 && operands[tally.fewestOperands - 1].operandClass == ParsedNone)
        return AsmError::TooFewOperands;
    if (tally.mostOperands < kMaxOperands && operands[tally.mostOperands].operandClass != ParsedNone)
        return AsmError::TooManyOperands;
    if ((tally.anyMismatch & MisWide) != 0) return AsmError::Wide64Constant;
    if ((tally.anyMismatch & MisTooBig) != 0) return AsmError::ConstantTooBig;
    if (tally.nameMatches == 1) {
        for (const auto& m : kMismatchErrors)
            if ((tally.mismatch & m.flag) != 0) return m.error;
    }
    return AsmError::OperandsNotSupported;
}

}  // namespace

bool NameFits(const char* tableName, const char* searchName, int* dataSize, int* addressSize) {
    return ForEachSpelling(tableName, [&](const char* text, int, int data, int address) {
        const char* s = searchName;
        for (; *text != '\0' && upper(*text) == upper(*s); ++text, ++s) {}
        if (*text != '\0' || *s != '\0') return false;
        *dataSize = data;
        *addressSize = address;
        return true;
    });
}

int LookUpName(const char* searchName, const NameEntry** entries, bool code64) {
    return nameIndex(code64).lookUp(searchName, entries);
}

const char* AliasOf(const char* searchName) {
    static constexpr struct {
        const char* spelling;
        const char* tableName;
    } kAliases[] = {
        // clang-format off
        // Condition codes: NASM's AE and NAE beside NB and B.
        {"JAE",      "JNB"},
        {"JNAE",     "JB"},
        {"SETAE",    "SETNB"},
        {"SETNAE",   "SETB"},
        {"CMOVAE",   "CMOVNB"},
        {"CMOVNAE",  "CMOVB"},
        // SAL shifts as SHL does; D0-D3 /6 stays unnamed.
        {"SAL",      "SHL"},
        // RET with a count to pop.
        {"RET",      "RETN"},
        // The table's x87 control rows are the no-wait encodings.
        {"FNINIT",   "FINIT"},
        {"FNCLEX",   "FCLEX"},
        {"FNSAVE",   "FSAVE"},
        {"FNSTENV",  "FSTENV"},
        {"FNSTCW",   "FSTCW"},
        {"FNSTSW",   "FSTSW"},
        {"FNDISI",   "FDISI"},
        {"FNENI",    "FENI"},
        // clang-format on
    };
    for (const auto& alias : kAliases) {
        if (std::strcmp(alias.spelling, searchName) == 0) return alias.tableName;
    }
    return nullptr;
}

namespace {

// What 64-bit code adds to a row's operand test, once every operand fitted.
int testRow64(const CommandEntry& row, const SearchState& s) {
    // 90 is NOP, also behind REX.W, not XCHG EAX,EAX (which clears the upper half): that and
    // XCHG RAX,RAX take 87 C0.
    if (row.matchCode == 0x90 && row.matchMask == 0xF8 && s.dataSize != 2 && s.operands[1].index == 0) return MisKind;
    // The REX.W twins of MOVQ are for general registers: a quadword in memory takes the rows
    // without REX (F3 0F 7E, 66 0F D6, 0F 6F, 0F 7F), as NASM and the listing have it; so do
    // VMOVQ's VEX.W1 rows.
    const bool vmovq = IsVexRow(row) && (row.vex & kVexWMask) == VexW1 && WrittenOperandCount(row) == 2;
    if ((row.rowFlags & RowRexW) != 0 || vmovq) {
        for (int i = 0; i < 2; ++i)
            if (row.operandKinds[i] == OpRm64 && s.operands[i].operandClass == ParsedMemory) return MisKind;
    }
    // IN and OUT have no 64-bit operands.
    if ((row.rowFlags & RowIo) != 0 && s.dataSize == 8) return MisSize;
    // CRC32: a 64-bit source needs a 64-bit destination, which takes a byte source too.
    if (row.operandKinds[0] == OpReg32Only && s.operands[0].operandClass == ParsedRegister &&
        (s.operands[0].size == 8) != (s.dataSize == 8 || s.dataSize == 1))
        return MisSizeConflict;
    return 0;
}

// CRC32 R64,r/m8 takes REX.W beside the byte operand.
bool wantsRexW(const CommandEntry& row, const SearchState& s) {
    return s.mode64 && row.operandKinds[0] == OpReg32Only && s.operands[0].size == 8 && s.dataSize == 1;
}

}  // namespace

namespace {

// Names whose VEX.vvvv source NASM wants written even where it is the destination's register:
// the fused multiply-adds, which read the destination too, and the masked loads, whose
// VEX.vvvv is the mask.
constexpr const char* kNoShorthandPrefixes[] = {"VFMADD", "VFMSUB", "VFNMADD", "VFNMSUB", "VMASKMOVP"};

bool refusesShorthand(const char* mnemonic) {
    for (const char* prefix : kNoShorthandPrefixes)
        if (std::strncmp(mnemonic, prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

}  // namespace

bool TakesShorthand(const CommandEntry& row, const SearchState& s) {
    const int written = WrittenOperandCount(row);
    if (!IsVexRow(row) || written < 3) return false;
    int count = 0;  // up to the last operand written
    for (int i = 0; i < kMaxOperands; ++i)
        if (s.operands[i].operandClass != ParsedNone) count = i + 1;
    if (count != written - 1) return false;
    const OperandKindInfo& first = KindInfo(row.operandKinds[0]);
    const OperandKindInfo& second = KindInfo(row.operandKinds[1]);
    const bool vector = first.regClass == RegisterClass::Xmm || first.regClass == RegisterClass::Ymm;
    const bool vvvv = first.field == OperandField::Vvvv || second.field == OperandField::Vvvv;
    return vector && first.regClass == second.regClass && (first.flags & KindMemoryOnly) == 0 &&
           (second.flags & KindMemoryOnly) == 0 && vvvv && !refusesShorthand(row.mnemonic);
}

namespace {

// The operand test of a row against operands as the row reads them.
int testOperandList(const CommandEntry& row, SearchState& s, const ParsedOperand* operands) {
    const uint8_t* kinds = row.operandKinds;
    const int written = WrittenOperandCount(row);
    for (int i = 0; i < written; ++i) {
        const ParsedOperand& op = operands[i];
        if (op.operandClass == ParsedMemory && KindInfo(kinds[i]).field == OperandField::ModrmRm &&
            FixesRegisterForm(row))
            return MisKind;
        if (op.vectorIndex != 0 && (KindInfo(kinds[i]).flags & (KindVsibXmm | KindVsibYmm)) == 0) return MisKind;
        int flags = op.operandClass == ParsedNone ? int(MisCount) : testOperand(kinds[i], op, row, s, i == 0);
        if ((s.pendingModifiers & kModifiersPending) != 0) flags |= MisModifier;
        if (flags != 0) return flags;
    }
    if (written < kMaxOperands && operands[written].operandClass != ParsedNone) return MisCount;
    if (s.dataSize == 2 && XmmEraRowRefusesOperandSize(row)) return MisSize;  // NOP AX,AX is no 66 0F 1C C0
    return s.mode64 ? testRow64(row, s) : 0;
}

}  // namespace

int TestOperands(const CommandEntry& row, SearchState& s) {
    s.shorthand = RowTakesShorthand(row, s);
    if (!s.shorthand) return testOperandList(row, s, s.operands);
    ParsedOperand expanded[kMaxOperands + 1];  // the first operand twice, then the others
    expanded[0] = s.operands[0];
    for (int i = 0; i < kMaxOperands; ++i) expanded[i + 1] = s.operands[i];
    return testOperandList(row, s, expanded);
}

namespace {

EncodeRequest requestFor(const SearchState& s, const CommandEntry& row, unsigned long long address, int constSize) {
    EncodeRequest request;
    request.row = &row;
    request.dataSize = s.dataSize;
    request.addressSize = s.addressSize;
    request.lockPrefix = s.lockPrefix;
    request.repPrefix = s.repPrefix != RepNone;
    request.operands = s.operands;
    request.shorthand = s.shorthand;
    request.pendingModifiers = s.pendingModifiers;
    request.searchName = s.searchName;
    request.address = unsigned(address);
    request.address64 = address;
    request.mode64 = s.mode64;
    request.rexW = wantsRexW(row, s);
    request.anyAddress = (s.options & AsmAnyAddress) != 0;
    request.constSize = (s.options & AsmShortest) != 0 ? kShortConstants : constSize;
    request.longFormPass = s.longFormPass;
    return request;
}

// The shortest search: one fitting row, with short constants, kept when shorter than the
// best so far (the first of equal length stays). False ends the search: a row that cannot
// be encoded ends it as it would end a caller's walk over the attempts.
bool keepShorter(LineCall& call, const EncodeRequest& request, int row, AsmModel* model, int* length, AsmStatus& status,
                 bool* wantLongForm) {
    AsmModel candidate;
    int n = 0;
    AsmStatus rowStatus;
    const EncodeStatus encoded = EncodeRow(request, &candidate, &n, rowStatus);
    const bool haveBest = call.encodedRow >= 0;
    if (encoded == EncodeStatus::Done) {
        if (!haveBest || n < *length) {
            *model = candidate;
            *length = n;
            call.encodedRow = row;
        }
        return true;
    }
    // A short jump out of reach: the long form is another row of the same name.
    if (haveBest) return encoded == EncodeStatus::NeedLongForm;
    status = rowStatus;
    if (encoded == EncodeStatus::NeedLongForm) *wantLongForm = true;
    return false;
}

// The operand and address sizes the spelling gives. A bare operand-size name (PUSHF, IRET)
// is the 16-bit form, as the listing writes it; with AsmBareNames32 it is NASM's: the 32-bit
// form, and in 64-bit code the 64-bit form where the command defaults to it (PUSHF is PUSHFQ).
// In 64-bit code addresses are 64 bits unless a '$' name says 32 (LOOPD, JECXZ).
void setNameSizes(SearchState& s, const NameEntry& entry, const CommandEntry& row) {
    s.dataSize = entry.dataSize;
    s.addressSize = entry.addressSize;
    if (s.mode64) {
        if (SizingOf(row.mnemonic) != NameSizing::ByAddressSize) s.addressSize = 8;
        if (entry.bareSized && s.dataSize == 2 && (s.options & AsmBareNames32) != 0)
            s.dataSize = DefaultsTo64(row) ? 8 : 4;
        return;
    }
    if (entry.bareSized && (s.options & AsmBareNames32) != 0) {
        if (s.dataSize == 2) s.dataSize = 4;
        if (s.addressSize == 2) s.addressSize = 4;
    }
}

// One pass over the rows of this name; ends in the encoder or with a message.
PassResult searchPass(LineCall& call, unsigned long long address, int constSize, AsmModel* model, int* length,
                      AsmStatus& status, bool* wantLongForm) {
    SearchState& s = call.search;
    *wantLongForm = false;
    s.olderRows = NameTally{};
    s.xmmRows = NameTally{};
    const NameEntry* entries = nullptr;
    const int count = LookUpName(s.searchName, &entries, s.mode64);
    // A name only the other mode knows gets a message of its own.
    const NameEntry* otherEntries = nullptr;
    if (count == 0 && LookUpName(s.searchName, &otherEntries, !s.mode64) > 0) {
        s.olderRows.otherModeRows = 1;
        s.xmmRows.otherModeRows = 1;
    }
    // Entries come in table order, so the older rows bearing the name come first.
    s.olderRowsBearName = count > 0 && !IsXmmSetRow(InstructionTable[entries[0].row]);
    for (int e = 0; e < count; ++e) {
        const CommandEntry& row = InstructionTable[entries[e].row];
        NameTally& tally = IsXmmSetRow(row) ? s.xmmRows : s.olderRows;
        setNameSizes(s, entries[e], row);
        // The shortest search passes over rows that cannot beat its best, unless a jump
        // modifier still waits for the row that takes it.
        if ((s.options & AsmShortest) != 0 && call.encodedRow >= 0 && s.pendingModifiers == 0 &&
            entries[e].minLength >= *length)
            continue;
        ++tally.nameMatches;
        const int n = WrittenOperandCount(row) - (RowTakesShorthand(row, s) ? 1 : 0);
        if (tally.fewestOperands > n) tally.fewestOperands = n;
        if (tally.mostOperands < n) tally.mostOperands = n;
        if (row.sizeBits == BitsWord) s.dataSize = 2;
        tally.mismatch = TestOperands(row, s);
        tally.anyMismatch |= tally.mismatch;
        if ((tally.mismatch & MisUnknownKind) != 0) {
            status.error = AsmError::Internal;
            return PassResult::Failed;
        }
        if (tally.mismatch != 0) continue;
        if (s.attemptsLeft > 0) {
            --s.attemptsLeft;
            tally.nameMatches = 0;
            continue;
        }
        const EncodeRequest request = requestFor(s, row, address, constSize);
        if ((s.options & AsmShortest) != 0) {
            if (keepShorter(call, request, entries[e].row, model, length, status, wantLongForm)) continue;
            return call.encodedRow >= 0 ? PassResult::Done : PassResult::Failed;
        }
        const EncodeStatus encoded = EncodeRow(request, model, length, status);
        if (encoded == EncodeStatus::Done) {
            call.encodedRow = entries[e].row;
            return PassResult::Done;
        }
        if (encoded == EncodeStatus::NeedLongForm) *wantLongForm = true;
        return PassResult::Failed;
    }

    if ((s.options & AsmShortest) != 0 && call.encodedRow >= 0) return PassResult::Done;
    status.error = failureError(call, s.olderRowsBearName ? s.olderRows : s.xmmRows);
    return PassResult::Failed;
}

// Both passes (the short forms, then the long ones when a short jump did not reach) for the
// name in the search state.
PassResult searchByName(LineCall& call, unsigned long long address, int attempt, int constSize, AsmModel* model,
                        int* length, AsmStatus& status) {
    SearchState& s = call.search;
    s.pendingModifiers = s.operands[0].jumpModifiers;
    if (s.pendingModifiers != 0) s.pendingModifiers |= kModifiersPending;
    s.attemptsLeft = attempt;
    s.longFormPass = false;
    bool wantLongForm = false;
    PassResult result = searchPass(call, address, constSize, model, length, status, &wantLongForm);
    if (result == PassResult::Failed && wantLongForm) {
        s.longFormPass = true;
        result = searchPass(call, address, constSize, model, length, status, &wantLongForm);
        // A name without a long form (LOOP, JECXZ): at real addresses the reason is the range.
        if (result == PassResult::Failed && (s.options & AsmAnyAddress) != 0 && (s.olderRows.mismatch & MisKind) != 0)
            status.error = AsmError::JumpOutOfReach;
    }
    return result;
}

// Whether a row of the name takes four written operands (VBLENDVPS, VPERM2F128): only then is
// a fourth operand read, so other lines keep ending at the third.
bool takesFourOperands(const char* searchName, bool code64) {
    const NameEntry* entries = nullptr;
    const int count = LookUpName(searchName, &entries, code64);
    for (int e = 0; e < count; ++e)
        if (WrittenOperandCount(InstructionTable[entries[e].row]) == kMaxOperands) return true;
    return false;
}

// Whether an operand is one 32-bit code has too (no REX register, no 64-bit size or address).
bool sharedOperand(const ParsedOperand& op) {
    const auto low = [](int r) { return r <= 8; };  // none, 0-7 or the wildcard
    return op.size != 8 && low(op.index) && low(op.base) && op.addressSize != 8 && !op.ripRelative && !op.relTarget;
}

// 64-bit code: whether a row of 32-bit code only takes the line (JMP 10:20, PUSH ES, LDS), so
// the message can say that the command does not exist here rather than that its operands do not fit.
bool onlyIn32BitCode(const SearchState& line) {
    for (const ParsedOperand& op : line.operands)
        if (!sharedOperand(op)) return false;
    SearchState s = line;
    s.mode64 = false;
    const NameEntry* entries = nullptr;
    const int count = LookUpName(s.searchName, &entries, false);
    for (int e = 0; e < count; ++e) {
        const CommandEntry& row = InstructionTable[entries[e].row];
        if ((row.modes & M64) != 0) continue;
        setNameSizes(s, entries[e], row);
        s.pendingModifiers = line.pendingModifiers;
        if (row.sizeBits == BitsWord) s.dataSize = 2;
        if (TestOperands(row, s) == 0) return true;
    }
    return false;
}

// Whether a row of the name takes the line once the vector registers chosen by flip are written
// in the other size (XMM as YMM, YMM as XMM).
bool fitsWithOtherVectorSize(const SearchState& line, const bool (&flip)[kMaxOperands]) {
    SearchState s = line;
    for (int i = 0; i < kMaxOperands; ++i) {
        ParsedOperand& op = s.operands[i];
        if (!flip[i]) continue;
        op.operandClass = op.operandClass == ParsedXmmRegister ? ParsedYmmRegister : ParsedXmmRegister;
    }
    const NameEntry* entries = nullptr;
    const int count = LookUpName(s.searchName, &entries, s.mode64);
    for (int e = 0; e < count; ++e) {
        const CommandEntry& row = InstructionTable[entries[e].row];
        setNameSizes(s, entries[e], row);
        s.pendingModifiers = line.pendingModifiers;
        if (row.sizeBits == BitsWord) s.dataSize = 2;
        if (TestOperands(row, s) == 0) return true;
    }
    return false;
}

// The message for a line whose XMM and YMM registers no row takes as written, but would in
// the other size: mixed where one size throughout fits, else the register that must change.
AsmError vectorSizeError(const SearchState& s) {
    bool xmm[kMaxOperands] = {};
    bool ymm[kMaxOperands] = {};
    bool anyXmm = false;
    bool anyYmm = false;
    for (int i = 0; i < kMaxOperands; ++i) {
        xmm[i] = s.operands[i].operandClass == ParsedXmmRegister;
        ymm[i] = s.operands[i].operandClass == ParsedYmmRegister;
        anyXmm = anyXmm || xmm[i];
        anyYmm = anyYmm || ymm[i];
    }
    if (!anyYmm && !anyXmm) return AsmError::None;
    // A memory operand of a vector size has its own mismatch, which flipping registers hides.
    for (const ParsedOperand& op : s.operands)
        if (op.operandClass == ParsedMemory && op.size >= 16) return AsmError::None;
    if (anyXmm && anyYmm && (fitsWithOtherVectorSize(s, xmm) || fitsWithOtherVectorSize(s, ymm)))
        return AsmError::MixedVectorSizes;
    for (int i = 0; i < kMaxOperands; ++i) {
        if (!xmm[i] && !ymm[i]) continue;
        bool one[kMaxOperands] = {};
        one[i] = true;
        if (fitsWithOtherVectorSize(s, one)) return ymm[i] ? AsmError::YmmNotAllowed : AsmError::YmmNeeded;
    }
    if (anyYmm && fitsWithOtherVectorSize(s, ymm)) return AsmError::YmmNotAllowed;
    if (anyXmm && fitsWithOtherVectorSize(s, xmm)) return AsmError::YmmNeeded;
    return AsmError::None;
}

}  // namespace

int AssembleLine(const char* text, unsigned address, AsmModel* model, int attempt, int constSize, AsmStatus& status,
                 int* encodedRow, int options) {
    return AssembleLineIn(ZandrelMode32, text, address, model, attempt, constSize, status, encodedRow, options);
}

int AssembleLineIn(int mode, const char* text, unsigned long long address, AsmModel* model, int attempt, int constSize,
                   AsmStatus& status, int* encodedRow, int options) {
    status.error = AsmError::None;
    LineCall call;
    ScanState& scan = call.scan;
    SearchState& s = call.search;
    s.mode64 = mode == ZandrelMode64;
    if (encodedRow != nullptr) *encodedRow = -1;

    auto failure = [&](AsmError error) {
        if (error != AsmError::None) status.error = error;
        model->codeLength = 0;
        return -ScanPosition(scan);
    };

    StartScan(scan, text, s.mode64);
    NextToken(scan, true);
    if (scan.tokenKind == TokEnd) return 0;

    // Prefix words, in any order.
    for (;;) {
        const TokenKind kind = scan.tokenKind;
        if (kind == TokRep || kind == TokRepe || kind == TokRepne) {
            if (s.repPrefix != RepNone) return failure(AsmError::DuplicatedRep);
            s.repPrefix = kind == TokRep ? RepPlain : kind == TokRepe ? RepEqual : RepNotEqual;
        } else if (kind == TokLock) {
            if (s.lockPrefix) return failure(AsmError::DuplicatedLock);
            s.lockPrefix = true;
        } else {
            break;
        }
        NextToken(scan, true);
    }

    if (scan.tokenKind != TokName || scan.tokenValue > kMaxMnemonic) return failure(AsmError::MnemonicExpected);
    static constexpr const char* kRepWords[] = {"", "REP ", "REPE ", "REPNE "};
    char* out = s.searchName;
    for (const char* p = kRepWords[s.repPrefix]; *p; ++p) *out++ = *p;
    for (int i = 0; i < scan.tokenValue && scan.tokenText[i]; ++i) *out++ = upper(scan.tokenText[i]);
    *out = '\0';
    s.mnemonicEnd = scan.cursor;

    // Up to three operands, four for the names that take four; a trailing comma leaves the
    // next one empty.
    NextToken(scan, false);
    ParseOperand(scan, s.operands[0]);
    if (IsPunct(scan, ',')) {
        NextToken(scan, false);
        ParseOperand(scan, s.operands[1]);
        if (IsPunct(scan, ',')) {
            NextToken(scan, false);
            ParseOperand(scan, s.operands[2]);
            if (IsPunct(scan, ',') && takesFourOperands(s.searchName, s.mode64)) {
                NextToken(scan, false);
                ParseOperand(scan, s.operands[3]);
            }
        }
    }
    if (scan.tokenKind == TokError) return failure(scan.tokenError);
    if (scan.tokenKind != TokEnd) return failure(AsmError::ExtraInput);

    s.options = options;
    s.idealSyntax = gOptions.idealSyntax != 0;
    int length = 0;
    PassResult result = searchByName(call, address, attempt, constSize, model, &length, status);
    if (result == PassResult::Failed) {
        // An alias is tried only where the spelling as written fails; its own failure is
        // not shown, the written spelling's is.
        if (const char* alias = AliasOf(s.searchName)) {
            const AsmStatus written = status;
            const char* cursor = scan.cursor;
            std::strcpy(s.searchName, alias);
            result = searchByName(call, address, attempt, constSize, model, &length, status);
            if (result == PassResult::Failed) {
                status = written;
                scan.cursor = cursor;
            }
        }
    }
    if (result == PassResult::Failed) {
        const AsmError e = status.error;
        const bool operandsRefused = e == AsmError::OperandsNotSupported || e == AsmError::WrongOperandCount ||
                                     e == AsmError::TooFewOperands || e == AsmError::TooManyOperands ||
                                     e == AsmError::BadOperandSize || e == AsmError::DifferentSizes;
        if (s.mode64 && operandsRefused && onlyIn32BitCode(s)) {
            scan.cursor = s.mnemonicEnd;
            return failure(AsmError::NotIn64);
        }
        if (operandsRefused) return failure(vectorSizeError(s));
        return failure(AsmError::None);
    }
    if (encodedRow != nullptr) *encodedRow = call.encodedRow;
    return length;
}

}  // namespace zandrel
