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
    int size = 0;                // sized names: 2 for the first alternative, 4 for the second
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
        out.size = sizing_ == NameSizing::Plain ? 0 : count_ == 0 ? 2 : 4;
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

// The name a listing shows for a command with the given operand and address sizes (2 or 4):
// the first alternative, for a sized name the second at 32 bits, '*' as D at 32 bits and as
// nothing below. put(char) receives the letters.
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
    const int size = reader.sizing() == NameSizing::ByAddressSize ? addressSize : operandSize;
    if (size == 4) {
        NameAlternative later;
        while (reader.next(later)) chosen = later;
    }
    for (const char* c = chosen.begin; c != chosen.end; ++c) {
        if (c != chosen.star) {
            put(*c);
        } else if (size == 4) {
            put('D');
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
template <class Visit>
bool ForEachSpelling(const char* tableName, Visit&& visit) {
    MnemonicReader reader(tableName);
    const NameSizing sizing = reader.sizing();
    auto sized = [&](const char* text, int length, int size) {
        if (sizing == NameSizing::ByOperandSize) return visit(text, length, size, 4);
        if (sizing == NameSizing::ByAddressSize) return visit(text, length, 0, size);
        return visit(text, length, 0, 4);
    };
    NameAlternative alt;
    while (reader.next(alt)) {
        const int length = int(alt.end - alt.begin);
        if (length > kMaxSpelling) continue;
        char text[kMaxSpelling + 2];
        if (alt.star == nullptr) {
            for (int i = 0; i < length; ++i) text[i] = alt.begin[i];
            text[length] = '\0';
            if (sized(text, length, alt.size)) return true;
            continue;
        }
        // '*' overrides the alternative's size: no letter and W are 16 bits, D is 32.
        static constexpr struct {
            char letter;
            int size;
        } kLetters[] = {{'\0', 2}, {'W', 2}, {'D', 4}};
        for (const auto& choice : kLetters) {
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
