// Tokens of one snippet statement. Numbers are hexadecimal unless they end in "." (then
// decimal); "0x" before or "h" after hexadecimal digits is read too. Identifiers start with a
// letter, "_", "." , "?" or "@". A character that fits no token becomes a Bad token, which
// only the contexts that need a clean expression reject.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kovrel::core {

enum class TokenKind : uint8_t {
    Number,
    Identifier,
    String,  // quoted with ' or "; `text` holds the characters between the quotes
    Dollar,
    DollarDollar,
    Operator,  // `text`: + - * / % << >> & | ^ ~
    LeftParen,
    RightParen,
    LeftBracket,
    RightBracket,
    Comma,
    Colon,
    Bad,  // `text` holds the message
};

struct Token {
    TokenKind kind;
    size_t start;  // byte offsets in the line
    size_t end;
    std::string_view text;          // the token as written (see String and Bad)
    uint64_t value = 0;             // Number
    const char* problem = nullptr;  // Bad
};

// ASCII letters, "_", ".", "?" and "@" start an identifier; digits and "$" may follow.
constexpr bool isIdentifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.' || c == '?' || c == '@';
}
constexpr bool isIdentifierChar(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9') || c == '$'; }

// Tokens of line[begin, end), into `out` (cleared first; its storage is reused).
void tokenize(std::string_view line, size_t begin, size_t end, std::vector<Token>& out);

// What is wrong with a Bad token.
std::string badTokenMessage(const Token& token);

// ASCII lower case of an identifier, for keywords and directives.
std::string lowerCase(std::string_view text);

}  // namespace kovrel::core
