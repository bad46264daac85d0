#include "core/plain_command.h"

#include <cstdint>

#include "core/register_names.h"

namespace kovrel::core {
namespace {

enum class Kind : uint8_t { Name, Number, Sign, Times, Open, Close, Comma, Colon };

struct Piece {
    Kind kind;
    std::string_view text;
};

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Commands rarely have more pieces; a longer one takes the reader's way.
constexpr size_t kMaxPieces = 48;

// Pieces of the statement over a narrow alphabet; false on any other character (quotes,
// "$", ".", parentheses and the other operators all need the reader).
bool cut(std::string_view s, Piece (&out)[kMaxPieces], size_t& count) {
    count = 0;
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        if (count == kMaxPieces) return false;
        Kind kind;
        size_t j = i + 1;
        if (isLetter(c) || isDigit(c)) {
            while (j < s.size() && (isLetter(s[j]) || isDigit(s[j]))) ++j;
            kind = isDigit(c) ? Kind::Number : Kind::Name;
        } else if (c == '+' || c == '-') {
            kind = Kind::Sign;
        } else if (c == '*') {
            kind = Kind::Times;
        } else if (c == '[') {
            kind = Kind::Open;
        } else if (c == ']') {
            kind = Kind::Close;
        } else if (c == ',') {
            kind = Kind::Comma;
        } else if (c == ':') {
            kind = Kind::Colon;
        } else {
            return false;
        }
        out[count++] = {kind, s.substr(i, j - i)};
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
    for (std::string_view d : {"times", "align", "db", "dw", "dd", "dq"}) {
        if (equalsLower(word, d)) return true;
    }
    return false;
}

// Inside brackets: every term without a name (split at + and - as the reader splits) is one
// number, so no sum needs working out.
bool plainMemory(const Piece* p, size_t n) {
    size_t a = 0;
    if (n >= 2 && p[0].kind == Kind::Name && p[1].kind == Kind::Colon) a = 2;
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

// Outside brackets: after sizes and distances, a name (a register), a colon (far pointer),
// one number or nothing.
bool plainImmediate(const Piece* p, size_t n) {
    size_t a = 0;
    while (a < n && p[a].kind == Kind::Name && isSizeOrDistance(p[a].text)) ++a;
    if (n - a <= 1 && (a == n || (p[a].kind != Kind::Sign && p[a].kind != Kind::Times))) return true;
    for (size_t i = a; i < n; ++i) {
        if (p[i].kind == Kind::Name || p[i].kind == Kind::Colon) return true;
    }
    return false;
}

bool plainOperand(const Piece* p, size_t n) {
    bool brackets = false;
    for (size_t i = 0; i < n; ++i) {
        if (p[i].kind != Kind::Open) continue;
        brackets = true;
        size_t j = i + 1;
        while (j < n && p[j].kind != Kind::Close) ++j;
        if (j == n || !plainMemory(p + i + 1, j - i - 1)) return false;
        i = j;
    }
    return brackets || plainImmediate(p, n);
}

}  // namespace

bool isPlainCommand(std::string_view statement) {
    Piece pieces[kMaxPieces];
    size_t count = 0;
    if (!cut(statement, pieces, count) || count == 0) return false;
    if (pieces[0].kind != Kind::Name || isDirective(pieces[0].text)) return false;
    // Operands end at commas outside brackets; brackets must pair up and not nest.
    int depth = 0;
    size_t start = 1;
    for (size_t i = 1; i < count; ++i) {
        if (pieces[i].kind == Kind::Open && ++depth > 1) return false;
        if (pieces[i].kind == Kind::Close && --depth < 0) return false;
        if (pieces[i].kind != Kind::Comma || depth != 0) continue;
        if (!plainOperand(pieces + start, i - start)) return false;
        start = i + 1;
    }
    return depth == 0 && plainOperand(pieces + start, count - start);
}

}  // namespace kovrel::core
