#include "scanner.h"

#include "instruction_table.h"
#include "text_hash.h"

namespace zandrel {

namespace {

// Fixed words after the name tables, in comparison order.
struct KeywordRow {
    const char* word;
    TokenKind kind;
    int value;
};
// word        kind              value
constexpr KeywordRow kKeywords[] = {
    // clang-format off
    {"EIP",      TokReserved,     0},
    {"SHORT",    TokJumpModifier, ModShort},
    {"LONG",     TokJumpModifier, ModLong},
    {"NEAR",     TokJumpModifier, ModNear},
    {"FAR",      TokJumpModifier, ModFar},
    {"LOCAL",    TokLocal,        0},
    {"ARG",      TokArg,          0},
    {"REP",      TokRep,          0},
    {"REPE",     TokRepe,         0},
    {"REPZ",     TokRepe,         0},
    {"REPNE",    TokRepne,        0},
    {"REPNZ",    TokRepne,        0},
    {"LOCK",     TokLock,         0},
    {"PTR",      TokPtr,          0},
    {"CONST",    TokAnyConst,     0},
    {"OFFSET",   TokAnyConst,     0},
    {"SIGNED",   TokReserved,     0},
    {"UNSIGNED", TokReserved,     0},
    {"CHAR",     TokReserved,     0},
    {"FLOAT",    TokReserved,     0},
    {"DOUBLE",   TokReserved,     0},
    {"FLOAT10",  TokReserved,     0},
    {"STRING",   TokReserved,     0},
    {"UNICODE",  TokReserved,     0},
    {"MSG",      TokReserved,     0},
    // clang-format on
};

// Two-character operators that come out as one token.
constexpr const char* kDoubleOperators[] = {"||", "&&", "==", "!=", "<=", ">=", "<<", ">>"};

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentStart(char c) { return isLetter(c) || c == '_' || c == '@'; }
bool isIdentChar(char c) { return isIdentStart(c) || isDigit(c); }
char toUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int hexDigitValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool sameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

const char* skipBlanks(const char* p) {
    while (isBlank(*p)) ++p;
    return p;
}

// True when p starts the identifier `word` (upper case) written in any case.
bool startsWord(const char* p, const char* word) {
    for (; *word != '\0'; ++word, ++p) {
        if (toUpper(*p) != *word) return false;
    }
    return !isIdentChar(*p);
}

void setToken(ScanState& s, TokenKind kind, int value) {
    s.tokenKind = kind;
    s.tokenValue = value;
}

void setError(ScanState& s, AsmError error) {
    s.tokenKind = TokError;
    s.tokenValue = 0;
    s.tokenError = error;
}

void setPunctText(ScanState& s, char first, char second) {
    s.tokenText[0] = first;
    s.tokenText[1] = second;
    s.tokenText[2] = '\0';
}

// Name-table words; the position in the table is the token value.
struct NameGroup {
    const char* const* names;
    int count;
    TokenKind kind;
};
// names              count  kind
const NameGroup kRegisterGroups[] = {
    // compared before "ST"
    // clang-format off
    {RegisterNames[0],   9,     TokReg8},
    {RegisterNames[1],   9,     TokReg16},
    {RegisterNames[2],   9,     TokReg32},
    {SegmentNames,       6,     TokSegReg},
    // clang-format on
};
const NameGroup kLaterGroups[] = {
    // compared after "ST"
    // clang-format off
    {FpuNames,           9,     TokFpuReg},
    {MmxNames,           9,     TokMmxReg},
    {XmmNames,           9,     TokXmmReg},
    {ControlRegNames,    9,     TokCtrlReg},
    {DebugRegNames,      9,     TokDbgReg},
    {SizeNames,          11,    TokSize},
    // clang-format on
};

// The 32-byte registers, kept here until the name tables carry them: YMM0-YMM7 and the
// wildcard in both modes; YMM8-YMM15 come with the words of 64-bit code.
constexpr const char* kYmmNames[9] = {"YMM0", "YMM1", "YMM2", "YMM3", "YMM4", "YMM5", "YMM6", "YMM7", "YMM"};
// The 32-byte size: written YMMWORD, also read as QQWORD.
constexpr int kYmmSize = 32;
constexpr const char* kYmmSizeNames[] = {"YMMWORD", "QQWORD"};

// The words only 64-bit code knows: they come first there, so R8 is a register and no
// longer the byte wildcard.
struct WideWord {
    const char* word;
    TokenKind kind;
    int value;
};
// word     kind          value
constexpr WideWord kWideWords[] = {
    // clang-format off
    {"RAX",   TokReg64,   0},
    {"RCX",   TokReg64,   1},
    {"RDX",   TokReg64,   2},
    {"RBX",   TokReg64,   3},
    {"RSP",   TokReg64,   4},
    {"RBP",   TokReg64,   5},
    {"RSI",   TokReg64,   6},
    {"RDI",   TokReg64,   7},
    {"R64",   TokReg64,   8},
    {"SPL",   TokReg8,    kRegNeedsRex + 4},
    {"BPL",   TokReg8,    kRegNeedsRex + 5},
    {"SIL",   TokReg8,    kRegNeedsRex + 6},
    {"DIL",   TokReg8,    kRegNeedsRex + 7},
    {"CR8",   TokCtrlReg, kRegRexBit},
    {"RIP",   TokRip,     0},
    {"REL",   TokRel,     0},
    // clang-format on
};

// Every fixed word, upper case, with what it makes, found by hash instead of walking the
// groups: built once, in the order the groups were compared, so the first meaning of a
// word stays its meaning. The 64-bit index puts its own words first.
class WordIndex {
public:
    enum Special : uint8_t { Plain, FpuStack };
    struct Word {
        char text[12];
        TokenKind kind;
        int value;
        Special special;
    };

    explicit WordIndex(bool wide) {
        if (wide) addWideWords();
        for (const NameGroup& g : kRegisterGroups) addGroup(g);
        add("ST", TokFpuReg, 0, FpuStack);
        for (const NameGroup& g : kLaterGroups) addGroup(g);
        for (const char* name : XmmSizeNames) add(name, TokSize, kXmmSize, Plain);
        addGroup({kYmmNames, 9, TokYmmReg});
        for (const char* name : kYmmSizeNames) add(name, TokSize, kYmmSize, Plain);
        for (const KeywordRow& k : kKeywords) add(k.word, k.kind, k.value, Plain);
    }

    const Word* find(const char* upper, int length) const {
        if (length >= int(sizeof(Word::text))) return nullptr;
        for (unsigned i = TextHash(upper) & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
            const Word& w = slots_[i];
            if (w.text[0] == '\0') return nullptr;
            if (sameText(w.text, upper)) return &w;
        }
    }

private:
    static constexpr unsigned kSlots = 512;  // power of two, well above the number of words

    // R8-R15 in every size, XMM8-XMM15, YMM8-YMM15, and the named words.
    void addWideWords() {
        static constexpr struct {
            const char* prefix;
            const char* suffix;
            TokenKind kind;
        } kNumbered[] = {{"R", "", TokReg64}, {"R", "D", TokReg32},   {"R", "W", TokReg16},
                         {"R", "B", TokReg8}, {"XMM", "", TokXmmReg}, {"YMM", "", TokYmmReg}};
        for (const auto& n : kNumbered) {
            for (int r = 8; r < 16; ++r) {
                char text[12];
                int k = 0;
                for (const char* c = n.prefix; *c; ++c) text[k++] = *c;
                if (r >= 10) text[k++] = '1';
                text[k++] = char('0' + r % 10);
                for (const char* c = n.suffix; *c; ++c) text[k++] = *c;
                text[k] = '\0';
                add(text, n.kind, kRegRexBit + r - 8, Plain);
            }
        }
        for (const WideWord& w : kWideWords) add(w.word, w.kind, w.value, Plain);
    }

    void addGroup(const NameGroup& g) {
        for (int i = 0; i < g.count; ++i) add(g.names[i], g.kind, i, Plain);
    }
    void add(const char* text, TokenKind kind, int value, Special special) {
        int length = 0;
        while (text[length] != '\0') ++length;
        if (length >= int(sizeof(Word::text)) || !isIdentStart(text[0])) return;  // "(3-BYTE)" is no word
        for (unsigned i = TextHash(text) & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
            Word& w = slots_[i];
            if (w.text[0] != '\0') {
                if (sameText(w.text, text)) return;  // an earlier meaning stays
                continue;
            }
            for (int c = 0; c <= length; ++c) w.text[c] = text[c];
            w.kind = kind;
            w.value = value;
            w.special = special;
            return;
        }
    }

    Word slots_[kSlots] = {};
};

const WordIndex& wordIndex(bool wide) {
    static const WordIndex index(false);
    static const WordIndex wideIndex(true);
    return wide ? wideIndex : index;
}

// "ST" with an optional "(index)". The cursor stands behind "ST" and its blanks.
// An "ST" met where the index or ")" belongs is itself resolved first; whatever it
// gives is not what was wanted, so every enclosing level fails behind it with its own
// message. Doing that in a loop keeps nesting from growing the stack.
void scanFpuRegister(ScanState& s) {
    AsmError outerError = AsmError::None;
    for (;;) {
        const char* p = skipBlanks(s.cursor);
        if (*p != '(') {
            setToken(s, TokFpuReg, 0);
            break;
        }
        s.cursor = skipBlanks(p + 1);
        if (startsWord(s.cursor, "ST")) {
            if (outerError == AsmError::None) outerError = AsmError::FpuIndex;
            s.cursor = skipBlanks(s.cursor + 2);
            continue;
        }
        NextToken(s, true);
        if (s.tokenKind != TokInteger || s.tokenValue < 0 || s.tokenValue > 7) {
            setError(s, AsmError::FpuIndex);
            break;
        }
        const int number = s.tokenValue;
        const char* q = skipBlanks(s.cursor);
        if (startsWord(q, "ST")) {
            if (outerError == AsmError::None) outerError = AsmError::CloseParen;
            s.cursor = skipBlanks(q + 2);
            continue;
        }
        NextToken(s, true);
        if (s.tokenKind != TokPunct || s.tokenValue != ')') {
            setError(s, AsmError::CloseParen);
            break;
        }
        setToken(s, TokFpuReg, number);
        break;
    }
    if (outerError != AsmError::None) setError(s, outerError);
}

// "LOCAL." or "ARG." and the slot number behind it.
void scanFrameSlot(ScanState& s, TokenKind kind) {
    const char* q = skipBlanks(s.cursor + 1);
    if (!isDigit(*q)) {
        s.cursor = q;
        setError(s, AsmError::IntegerExpected);
        return;
    }
    const char* digits = q;
    unsigned long long number = 0;
    while (isDigit(*q)) {
        number = number * 10u + static_cast<unsigned>(*q++ - '0');
        if (number > 0xFFFFFFFFull) {
            s.cursor = digits;
            setError(s, AsmError::ConstantTooBig);
            return;
        }
    }
    s.cursor = q;
    setToken(s, kind, static_cast<int>(number));
}

void scanIdentifier(ScanState& s, bool namesAllowed) {
    const char* start = s.cursor;
    const char* p = start;
    int length = 0;
    char upper[kTokenTextSize];
    while (isIdentChar(*p)) {
        if (length == kTokenTextSize - 1) {
            // The 256th character makes it too long; the cursor stops behind it.
            s.tokenText[length] = '\0';
            s.cursor = p + 1;
            setError(s, AsmError::TooLongIdentifier);
            return;
        }
        s.tokenText[length] = *p;
        upper[length] = toUpper(*p);
        ++length;
        ++p;
    }
    s.tokenText[length] = '\0';
    upper[length] = '\0';
    s.cursor = skipBlanks(p);

    const WordIndex::Word* word = wordIndex(s.mode64).find(upper, length);
    const bool knownWord = word != nullptr;
    // Only "LOCAL." and "ARG." are keywords; without the point the word is a name.
    const bool frameSlot = word != nullptr && (word->kind == TokLocal || word->kind == TokArg);
    if (frameSlot && *s.cursor != '.') word = nullptr;
    if (word == nullptr) {
        if (namesAllowed) {
            setToken(s, TokName, length);
        } else if (!s.mode64 && !knownWord && wordIndex(true).find(upper, length) != nullptr) {
            setError(s, AsmError::Register64Only);  // RAX, R9D, SPL, RIP in 32-bit code
        } else {
            setError(s, AsmError::UnknownIdentifier);
        }
        return;
    }
    if (word->special == WordIndex::FpuStack) {
        char written[kTokenTextSize];
        for (int i = 0; i <= length; ++i) written[i] = s.tokenText[i];
        scanFpuRegister(s);
        // The index look-ahead overwrote the text; the token is still "ST".
        if (s.tokenKind == TokFpuReg) {
            for (int i = 0; i <= length; ++i) s.tokenText[i] = written[i];
        }
        return;
    }
    if (frameSlot) {
        scanFrameSlot(s, word->kind);
        return;
    }
    setToken(s, word->kind, word->value);
    if (word->kind == TokSize && startsWord(s.cursor, "PTR")) s.cursor = skipBlanks(s.cursor + 3);
}

void setInteger(ScanState& s, unsigned long long value) {
    setToken(s, TokInteger, static_cast<int>(static_cast<unsigned>(value)));
    s.tokenWide = value;
}

void scanNumber(ScanState& s) {
    const char* p = s.cursor;
    bool hexPrefix = false;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        hexPrefix = true;
        p += 2;
    }
    const char* start = s.cursor;
    // 32-bit code takes constants below 2^32, 64-bit code below 2^64.
    const unsigned long long limit = s.mode64 ? ~0ull : 0xFFFFFFFFull;
    unsigned long long hexValue = 0;
    unsigned long long decimalValue = 0;
    // A constant beyond the limit is refused rather than cut to its low bits.
    bool hexTooBig = false;
    bool decimalTooBig = false;
    bool hexLetter = false;
    int digits = 0;
    for (int d; (d = hexDigitValue(*p)) >= 0; ++p, ++digits) {
        hexTooBig |= hexValue > (limit >> 4);
        hexValue = (hexValue << 4) | static_cast<unsigned>(d);
        if (d < 10) {
            decimalTooBig |= decimalValue > (limit - static_cast<unsigned>(d)) / 10u;
            decimalValue = decimalValue * 10u + static_cast<unsigned>(d);
        } else {
            hexLetter = true;
        }
    }
    const auto refuse = [&] {
        s.cursor = start;
        setError(s, AsmError::ConstantTooBig);
    };
    if (digits == 0) {
        s.cursor = p;
        setError(s, AsmError::HexDigits);
        return;
    }
    if (*p == 'H' || *p == 'h') {
        s.cursor = p;
        if (hexPrefix) {
            setError(s, AsmError::MixedHex);
            return;
        }
        if (hexTooBig) return refuse();
        s.cursor = skipBlanks(p + 1);
        setInteger(s, hexValue);
        return;
    }
    if (*p == '.') {
        if (hexPrefix || hexLetter) {
            s.cursor = p;
            setError(s, AsmError::NotDecimal);
            return;
        }
        ++p;
        if (!isDigit(*p) && *p != 'E' && *p != 'e') {
            if (decimalTooBig) return refuse();
            s.cursor = skipBlanks(p);
            setInteger(s, decimalValue);
            return;
        }
        while (isDigit(*p)) ++p;
        if (*p == 'E' || *p == 'e') {
            ++p;
            if (*p == '-') ++p;
            if (!isDigit(*p)) {
                s.cursor = p;
                setError(s, AsmError::BadExponent);
                return;
            }
            while (isDigit(*p)) ++p;
        }
        s.cursor = p;
        setToken(s, TokFloat, 0);
        return;
    }
    // A number without marks is hexadecimal.
    if (hexTooBig) return refuse();
    s.cursor = skipBlanks(p);
    setInteger(s, hexValue);
}

void scanCharConstant(ScanState& s) {
    const char* p = s.cursor + 1;  // behind the opening quote
    if (*p == '\0' || (p[0] == '\\' && p[1] == '\0')) {
        s.cursor = p;
        setError(s, AsmError::UnterminatedChar);
        return;
    }
    if (*p == '\'') {
        s.cursor = p;
        setError(s, AsmError::EmptyChar);
        return;
    }
    if (*p == '\\') ++p;  // no escape letters: the next character stands for itself
    const int value = static_cast<unsigned char>(*p);
    ++p;
    if (*p != '\'') {
        s.cursor = p;
        setError(s, AsmError::UnterminatedChar);
        return;
    }
    s.cursor = skipBlanks(p + 1);
    setInteger(s, static_cast<unsigned>(value));
}

void scanPunct(ScanState& s) {
    const char* p = s.cursor;
    const char c = p[0];
    const int code = static_cast<unsigned char>(c);
    if (c == '<' && p[1] == '&') {
        s.cursor = p + 1;
        setError(s, AsmError::Syntax);
        return;
    }
    for (const char* op : kDoubleOperators) {
        if (c == op[0] && p[1] == op[1]) {
            setPunctText(s, op[0], op[1]);
            s.cursor = p + 2;
            setToken(s, TokPunct, code * 256 + static_cast<unsigned char>(op[1]));
            return;
        }
    }
    if (c == ']') {
        // "][" reads as "+", so [EAX][EBX] is [EAX+EBX].
        const char* q = skipBlanks(p + 1);
        if (*q == '[') {
            setPunctText(s, '+', '\0');
            s.cursor = q + 1;
            setToken(s, TokPunct, '+');
            return;
        }
    }
    setPunctText(s, c, '\0');
    s.cursor = p + 1;
    setToken(s, TokPunct, code);
}

}  // namespace

void StartScan(ScanState& state, const char* line, bool mode64) {
    state.mode64 = mode64;
    state.tokenWide = 0;
    state.cursor = line;
    state.lineStart = line;
    state.tokenKind = TokEnd;
    state.tokenValue = 0;
    state.tokenText[0] = '\0';
    state.tokenError = AsmError::None;
}

void SetScanError(ScanState& state, AsmError error) { setError(state, error); }

void NextToken(ScanState& state, bool namesAllowed) {
    state.tokenText[0] = '\0';
    state.tokenValue = 0;
    state.tokenWide = 0;
    state.cursor = skipBlanks(state.cursor);
    const char c = *state.cursor;
    if (c == '\0' || c == ';') {
        setToken(state, TokEnd, 0);
    } else if (isIdentStart(c)) {
        scanIdentifier(state, namesAllowed);
    } else if (isDigit(c)) {
        scanNumber(state);
    } else if (c == '\'') {
        scanCharConstant(state);
    } else {
        scanPunct(state);
    }
}

}  // namespace zandrel
