/*
 * Turns one statement's text into tokens: tokenize scans line[begin, end) from left to right,
 * picks each token's kind from its first character, and records the token's byte offsets and its
 * text as a view into the line. A word that starts with a digit is gathered whole and passed to
 * readNumber, which picks the base from a prefix or suffix and lets readDigits build the value. A
 * number that fails becomes a Bad token carrying readDigits' problem text, and badTokenMessage
 * later turns that into a message. Tokens hold views into `line`, so the line must outlive them.
 */
#include "core/snippet_tokens.h"

#include <cctype>

#include "core/text_characters.h"

namespace kovrel::core {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits in `base`; false on a non-digit or past 64 bits.
bool readDigits(std::string_view digits, unsigned base, uint64_t& value, const char*& problem) {
    value = 0;
    if (digits.empty()) {
        problem = "digits expected";
        return false;
    }
    for (char c : digits) {
        const int d = hexDigitValue(c);
        // hexDigitValue accepts both letter cases, so only this base check keeps letters out of a
        // decimal word; for example, "1A." fails here with the decimal message.
        if (d < 0 || static_cast<unsigned>(d) >= base) {
            problem = base == 10 ? "decimal digits expected before \".\"" : "hexadecimal digits expected";
            return false;
        }
        // The overflow test runs before the multiply: value * base + d fits only while value <=
        // (max - d) / base. For example, with sixteen "F" digits value is UINT64_MAX, and a
        // seventeenth "F" fails here.
        if (value > (UINT64_MAX - static_cast<unsigned>(d)) / base) {
            problem = "number does not fit in 64 bits";
            return false;
        }
        value = value * base + static_cast<unsigned>(d);
    }
    return true;
}

// A word that starts with a digit: 1F, 10., 0x1F, 1Fh.
bool readNumber(std::string_view word, uint64_t& value, const char*& message) {
    // The size check needs at least one character after "0x". A lone "0x" falls through to the
    // bare-hexadecimal case and fails there, because "x" is no hex digit.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        return readDigits(word.substr(2), 16, value, message);
    }
    // The marks are tried in order: "0x" first, then ".", then "h". So "10." gives 10, "10h" gives
    // 16, and "1Fh." fails as decimal.
    if (word.ends_with('.')) return readDigits(word.substr(0, word.size() - 1), 10, value, message);
    if (word.ends_with('h') || word.ends_with('H'))
        return readDigits(word.substr(0, word.size() - 1), 16, value, message);
    // A word with no mark is hexadecimal too, so "10" gives 16, the same as "10h".
    return readDigits(word, 16, value, message);
}

}  // namespace

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string badTokenMessage(const Token& token) {
    // This is the fallback for a Bad token whose problem was never set; every Bad token built in
    // this file sets one.
    const std::string problem = token.problem ? token.problem : "unexpected text";
    // Only a token that starts with a digit gets the word-prefixed form, e.g. "bad number 1G:
    // hexadecimal digits expected".
    if (!token.text.empty() && token.text[0] >= '0' && token.text[0] <= '9') {
        return "bad number " + std::string(token.text) + ": " + problem;
    }
    return problem;
}

void tokenize(std::string_view line, size_t begin, size_t end, std::vector<Token>& tokens) {
    tokens.clear();
    size_t i = begin;
    // add slices from the current i and then moves i past the token, so a branch that calls it
    // must not move i first.
    auto add = [&](TokenKind kind, size_t length) {
        tokens.push_back({kind, i, i + length, line.substr(i, length)});
        i += length;
    };
    while (i < end) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (isDigit(c)) {
            size_t j = i;
            while (j < end && (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '_')) ++j;
            // Only one "." right after the word is taken. So "10.5" gives the number "10." and
            // then the identifier ".5", since "." starts an identifier.
            if (j < end && line[j] == '.') ++j;  // decimal mark
            Token t{TokenKind::Number, i, j, line.substr(i, j - i)};
            if (!readNumber(t.text, t.value, t.problem)) t.kind = TokenKind::Bad;
            tokens.push_back(t);
            i = j;
        } else if (isIdentifierStart(c)) {
            size_t j = i + 1;
            while (j < end && isIdentifierChar(line[j])) ++j;
            add(TokenKind::Identifier, j - i);
        } else if (c == '\'' || c == '"') {
            size_t j = i + 1;
            while (j < end && line[j] != c) ++j;
            // An unclosed quote turns the rest of the range into one Bad token and ends the scan.
            if (j >= end) {
                Token t{TokenKind::Bad, i, end, line.substr(i, end - i)};
                t.problem = "missing closing quote";
                tokens.push_back(t);
                break;
            }
            // start and end include both quotes, but text holds only what lies between them; ''
            // gives an empty text.
            tokens.push_back({TokenKind::String, i, j + 1, line.substr(i + 1, j - i - 1)});
            i = j + 1;
        } else if (c == '$') {
            // "$$" is matched before "$", so it stays one token.
            if (i + 1 < end && line[i + 1] == '$') {
                add(TokenKind::DollarDollar, 2);
            } else {
                add(TokenKind::Dollar, 1);
            }
        } else if ((c == '<' || c == '>') && i + 1 < end && line[i + 1] == c) {
            add(TokenKind::Operator, 2);
        } else if (c == '+' || c == '-' || c == '*' || c == '/' || c == '%' || c == '&' || c == '|' || c == '^' ||
                   c == '~') {
            add(TokenKind::Operator, 1);
        } else if (c == '(') {
            add(TokenKind::LeftParen, 1);
        } else if (c == ')') {
            add(TokenKind::RightParen, 1);
        } else if (c == '[') {
            add(TokenKind::LeftBracket, 1);
        } else if (c == ']') {
            add(TokenKind::RightBracket, 1);
        } else if (c == ',') {
            add(TokenKind::Comma, 1);
        } else if (c == ':') {
            add(TokenKind::Colon, 1);
        } else {
            // Each unknown character becomes its own one-byte Bad token and the scan goes on, so
            // the caller sees all of them.
            Token t{TokenKind::Bad, i, i + 1, line.substr(i, 1)};
            t.problem = "unexpected character";
            tokens.push_back(t);
            ++i;
        }
    }
}

}  // namespace kovrel::core
