// The table's mnemonic mini-language, read here and nowhere else (the rows file shows it
// with examples). Both the decoder's listing and the assembler's name index go through
// MnemonicReader; inline, since the decoder names every command it lists.
#pragma once

namespace zandrel {

constexpr char kOperandSizeMark = '&';
constexpr char kAddressSizeMark = '$';
constexpr char kPlainSeparator = ',';
constexpr char kSizedSeparator = ':';
constexpr char kSizeLetterMark = '*';

enum class NameSizing { Plain, ByOperandSize, ByAddressSize };

// One alternative name of a row: the text [begin, end), and where in it the '*' stands.
struct NameAlternative {
    const char* begin = nullptr;
    const char* end = nullptr;
    const char* star = nullptr;  // nullptr when the alternative has none
    int size = 0;                // sized names: 2, 4 and 8 for the first, second and third alternative
};

class MnemonicReader {
public:
    explicit MnemonicReader(const char* tableName) : next_(tableName) {
        if (*next_ == kOperandSizeMark) sizing_ = NameSizing::ByOperandSize;
        if (*next_ == kAddressSizeMark) sizing_ = NameSizing::ByAddressSize;
        if (sizing_ != NameSizing::Plain) ++next_;
        separator_ = sizing_ == NameSizing::Plain ? kPlainSeparator : kSizedSeparator;
    }

    NameSizing sizing() const { return sizing_; }

    // The next alternative, left to right; false after the last.
    bool next(NameAlternative& out) {
        if (*next_ == '\0') return false;
        out.begin = next_;
        out.star = nullptr;
        while (*next_ != '\0' && *next_ != separator_) {
            if (*next_ == kSizeLetterMark && sizing_ != NameSizing::Plain) out.star = next_;
            ++next_;
        }
        out.end = next_;
        out.size = sizing_ == NameSizing::Plain ? 0 : count_ == 0 ? 2 : count_ == 1 ? 4 : 8;
        ++count_;
        if (*next_ != '\0') ++next_;
        return true;
    }

private:
    const char* next_;
    NameSizing sizing_ = NameSizing::Plain;
    char separator_ = kPlainSeparator;
    int count_ = 0;
};

inline NameSizing SizingOf(const char* tableName) { return MnemonicReader(tableName).sizing(); }

// The name a listing shows for a command with the given operand and address sizes (2, 4 or
// 8): the first alternative; for a sized name the one of that size, or the last before it;
// '*' as D at 32 bits, as Q at 64 bits in '&' names, and as nothing otherwise. put(char)
// receives the letters.
template <class Put>
void ListingName(const char* tableName, int operandSize, int addressSize, Put&& put) {
    MnemonicReader reader(tableName);
    if (reader.sizing() == NameSizing::Plain) {
        // Most names: the first alternative as it stands, in one pass.
        for (const char* c = tableName; *c != '\0' && *c != kPlainSeparator; ++c) put(*c);
        return;
    }
    NameAlternative chosen;
    if (!reader.next(chosen)) return;
    const bool byOperand = reader.sizing() == NameSizing::ByOperandSize;
    const int size = byOperand ? operandSize : addressSize;
    NameAlternative later;
    while (later.size < size && reader.next(later) && later.size <= size) chosen = later;
    const char letter = size == 4 ? 'D' : size == 8 && byOperand ? 'Q' : '\0';
    for (const char* c = chosen.begin; c != chosen.end; ++c) {
        if (c != chosen.star) {
            put(*c);
        } else if (letter != '\0') {
            put(letter);
        }
    }
}

// Longest spelling ForEachSpelling hands out, without the terminating zero.
constexpr int kMaxSpelling = 31;

// Every spelling the assembler accepts, in order: alternatives left to right, and a '*' as no
// letter, W, then D. visit(text, length, dataSize, addressSize) gets each zero-terminated
// spelling as written in the table: dataSize is the operand size an '&' name implies (else 0),
// addressSize the address size a '$' name implies (else 4). A visit returning true ends the
// walk, and so does ForEachSpelling with true.
// For 64-bit code (code64) the 64-bit spellings come too: a third alternative with size 8,
// and '*' as Q (size 8) in '&' names; in '$' names 16-bit addresses do not exist, so the
// first alternative is left out and a '*' as no letter means 64-bit addresses.
template <class Visit>
bool ForEachSpelling(const char* tableName, Visit&& visit, bool code64 = false) {
    MnemonicReader reader(tableName);
    const NameSizing sizing = reader.sizing();
    auto sized = [&](const char* text, int length, int size) {
        if (sizing == NameSizing::ByOperandSize) return visit(text, length, size, 4);
        if (sizing == NameSizing::ByAddressSize) return visit(text, length, 0, size);
        return visit(text, length, 0, 4);
    };
    const bool byAddress = sizing == NameSizing::ByAddressSize;
    NameAlternative alt;
    while (reader.next(alt)) {
        const int length = int(alt.end - alt.begin);
        if (length > kMaxSpelling) continue;
        if (alt.size == 8 && !code64) continue;
        char text[kMaxSpelling + 2];
        if (alt.star == nullptr) {
            if (code64 && byAddress && alt.size == 2) continue;
            for (int i = 0; i < length; ++i) text[i] = alt.begin[i];
            text[length] = '\0';
            if (sized(text, length, alt.size)) return true;
            continue;
        }
        // '*' overrides the alternative's size: no letter and W are 16 bits, D is 32, Q is 64.
        struct Letter {
            char letter;
            int size;
        };
        static constexpr Letter kLetters[] = {{'\0', 2}, {'W', 2}, {'D', 4}};
        static constexpr Letter kLetters64[] = {{'\0', 2}, {'W', 2}, {'D', 4}, {'Q', 8}};
        static constexpr Letter kAddressLetters64[] = {{'\0', 8}, {'D', 4}};
        const Letter* letters = !code64 ? kLetters : byAddress ? kAddressLetters64 : kLetters64;
        const int letterCount = !code64 ? 3 : byAddress ? 2 : 4;
        for (int l = 0; l < letterCount; ++l) {
            const Letter& choice = letters[l];
            int n = 0;
            for (const char* c = alt.begin; c != alt.end; ++c) {
                if (c != alt.star) {
                    text[n++] = *c;
                } else if (choice.letter != '\0') {
                    text[n++] = choice.letter;
                }
            }
            text[n] = '\0';
            if (sized(text, n, choice.size)) return true;
        }
    }
    return false;
}

}  // namespace zandrel
