#include "core/plain_command.h"

#include <array>
#include <cstdint>

#include "core/register_names.h"

namespace kovrel::core {
namespace {

enum class Kind : uint8_t { Name, Number, Sign, Times, Open, Close, OpenParen, CloseParen, Comma, Colon, Blank, Other };

// Plain data, so that an array of them costs nothing to set up.
struct Piece {
    Kind kind;
    const char* begin;
    size_t size;
    std::string_view text() const { return {begin, size}; }
};

// The narrow alphabet of plain commands; everything else (quotes, "$", ".", the other
// operators, bytes above 127) is Other and needs the reader.
constexpr std::array<Kind, 256> kKinds = [] {
    std::array<Kind, 256> kinds{};
    kinds.fill(Kind::Other);
    for (int c = 'a'; c <= 'z'; ++c) kinds[static_cast<size_t>(c)] = Kind::Name;
    for (int c = 'A'; c <= 'Z'; ++c) kinds[static_cast<size_t>(c)] = Kind::Name;
    kinds['_'] = Kind::Name;
    for (int c = '0'; c <= '9'; ++c) kinds[static_cast<size_t>(c)] = Kind::Number;
    kinds['+'] = kinds['-'] = Kind::Sign;
    kinds['*'] = Kind::Times;
    kinds['['] = Kind::Open;
    kinds[']'] = Kind::Close;
    kinds['('] = Kind::OpenParen;  // ST(1)
    kinds[')'] = Kind::CloseParen;
    kinds[','] = Kind::Comma;
    kinds[':'] = Kind::Colon;
    kinds[' '] = kinds['\t'] = Kind::Blank;
    return kinds;
}();

Kind kindOf(char c) { return kKinds[static_cast<unsigned char>(c)]; }

// Commands rarely have more pieces; a longer one takes the reader's way.
constexpr size_t kMaxPieces = 48;

// Pieces of the statement; false on a character outside the alphabet.
bool cut(std::string_view s, Piece (&out)[kMaxPieces], size_t& count) {
    count = 0;
    for (size_t i = 0; i < s.size();) {
        Kind kind = kindOf(s[i]);
        size_t j = i + 1;
        if (kind == Kind::Blank) {
            i = j;
            continue;
        }
        if (kind == Kind::Other || count == kMaxPieces) return false;
        if (kind == Kind::Name || kind == Kind::Number) {
            while (j < s.size() && (kindOf(s[j]) == Kind::Name || kindOf(s[j]) == Kind::Number)) ++j;
        }
        out[count++] = {kind, s.data() + i, j - i};
        i = j;
    }
    return true;
}

bool equalsLower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lower[i]) return false;
    }
    return true;
}

// Words that start a statement the reader treats apart.
bool isDirective(std::string_view word) {
    static constexpr std::string_view kDirectives[] = {"times", "align", "db", "dw", "dd", "dq"};
    for (std::string_view d : kDirectives) {
        if (equalsLower(word, d)) return true;
    }
    return false;
}

// Inside brackets: every term without a name (split at + and - as the reader splits) is one
// number, so no sum needs working out.
bool plainMemory(const Piece* p, size_t n) {
    size_t a = 0;
    if (n >= 2 && p[0].kind == Kind::Name && p[1].kind == Kind::Colon) a = 2;
    // [REL x]: the reader reads x, as it reads it after a register.
    if (a < n && p[a].kind == Kind::Name && equalsLower(p[a].text(), "rel")) return false;
    size_t start = a;
    auto termPlain = [&](size_t end) {
        bool named = false;
        for (size_t i = start; i < end; ++i) named |= p[i].kind == Kind::Name;
        return named || (end - start <= 1 && (end == start || p[start].kind == Kind::Number));
    };
    for (size_t i = a; i < n; ++i) {
        const bool afterOperator = i > a && (p[i - 1].kind == Kind::Sign || p[i - 1].kind == Kind::Times);
        if (p[i].kind == Kind::Sign && !afterOperator) {
            if (!termPlain(i)) return false;
            start = i + 1;
        }
    }
    return termPlain(n);
}

// Outside brackets: after sizes and distances, nothing, one number, or anything with a name
// (a register: ST(1)) or a colon (a far pointer).
bool plainImmediate(const Piece* p, size_t n) {
    size_t a = 0;
    while (a < n && p[a].kind == Kind::Name && isSizeOrDistance(p[a].text())) ++a;
    if (a == n || (n - a == 1 && p[a].kind == Kind::Number)) return true;
    for (size_t i = a; i < n; ++i) {
        if (p[i].kind == Kind::Name || p[i].kind == Kind::Colon) return true;
    }
    return false;
}

bool plainOperand(const Piece* p, size_t n) {
    bool brackets = false, parentheses = false;
    for (size_t i = 0; i < n; ++i) parentheses |= p[i].kind == Kind::OpenParen || p[i].kind == Kind::CloseParen;
    for (size_t i = 0; i < n; ++i) {
        if (p[i].kind != Kind::Open) continue;
        if (parentheses) return false;
        brackets = true;
        size_t j = i + 1;
        while (j < n && p[j].kind != Kind::Close) ++j;
        if (j == n || !plainMemory(p + i + 1, j - i - 1)) return false;
        i = j;
    }
    return brackets || plainImmediate(p, n);
}

}  // namespace

bool isPlainCommand(std::string_view statement, const LabelResolver* labels) {
    Piece pieces[kMaxPieces];
    size_t count = 0;
    if (!cut(statement, pieces, count) || count == 0) return false;
    if (labels != nullptr) {
        for (size_t i = 1; i < count; ++i) {
            // No piece starts with "." (a local name), so its length is the full name's.
            if (pieces[i].kind == Kind::Name && labels->mayName(pieces[i].size) && labels->find(pieces[i].text()))
                return false;
        }
    }
    if (pieces[0].kind != Kind::Name || isDirective(pieces[0].text())) return false;
    if (count > 1 && pieces[1].kind == Kind::Colon) return false;  // a label, or a prefix written like one
    // Operands end at commas outside brackets and parentheses. Brackets pair up and do not
    // nest; parentheses pair up and stand outside brackets.
    int depth = 0, parentheses = 0;
    size_t start = 1;
    for (size_t i = 1; i < count; ++i) {
        switch (pieces[i].kind) {
            case Kind::Open:
                if (++depth > 1 || parentheses != 0) return false;
                break;
            case Kind::Close:
                if (--depth < 0) return false;
                break;
            case Kind::OpenParen:
                if (depth != 0) return false;
                ++parentheses;
                break;
            case Kind::CloseParen:
                if (--parentheses < 0) return false;
                break;
            default: break;
        }
        if (pieces[i].kind != Kind::Comma || depth != 0 || parentheses != 0) continue;
        if (!plainOperand(pieces + start, i - start)) return false;
        start = i + 1;
    }
    return depth == 0 && parentheses == 0 && plainOperand(pieces + start, count - start);
}

}  // namespace kovrel::core
