/*
 * Converts machine code to and from the text forms in kNames, and reads a text whose form is not
 * given by looking at its first characters. formatBytes builds each form from joinBytes and wrap.
 * readBytes calls the one strict reader for the chosen form. readAnyBytes trims the text and lets
 * readAnyTrimmed choose a reader by its leading marks. Readers report failure through a FailPoint
 * that keeps only the first position it is handed, and readAnyBytes turns that position into an
 * offset into the caller's untrimmed text.
 */
#include "app/byte_formats.h"

#include <array>
#include <cctype>

#include "app/base64.h"

namespace kovrel::app {
namespace {

// byteFormatNames hands out the entries in this order, and byteFormatNamed looks each name up by
// exactly this spelling.
constexpr std::array<ByteFormatName, 10> kNames = {{
    // clang-format off
    // format               name
    {ByteFormat::Hex,       "hex"},
    {ByteFormat::E,         "e"},
    {ByteFormat::C,         "c"},
    {ByteFormat::Str,       "str"},
    {ByteFormat::Py,        "py"},
    {ByteFormat::Db,        "db"},
    {ByteFormat::Nasm,      "nasm"},
    {ByteFormat::Pascal,    "pascal"},
    {ByteFormat::Base64,    "base64"},
    {ByteFormat::Raw,       "raw"},
    // clang-format on
}};

constexpr std::string_view kUpperDigits = "0123456789ABCDEF";
constexpr std::string_view kLowerDigits = "0123456789abcdef";

// Where a reader gave up: the first character of the token it could not read. Readers that
// are tried one after another each start from a fresh one.
struct FailPoint {
    const char* at = nullptr;
    // It returns nullopt so that a reader can write "return fail(p)"; later calls never move the
    // recorded point, so the first failure recorded wins.
    std::nullopt_t operator()(const char* where) {
        if (at == nullptr) at = where;
        return std::nullopt;
    }
};

// These are the same six characters that isspace accepts in the C locale, tested directly.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        // Only the text is lowered, so the prefix must be passed in lower case, as every caller
        // here does ("0x", "db").
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// Each byte as prefix + two digits + suffix, separators between.
std::string joinBytes(const Bytes& bytes, std::string_view prefix, std::string_view separator,
                      std::string_view digits = kUpperDigits) {
    std::string out;
    // The reserve also counts one unused separator: 3 bytes with prefix "0x" and separator ", "
    // reserve 3*6 = 18 characters for the 16 written.
    out.reserve(bytes.size() * (prefix.size() + 2 + separator.size()));
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out += separator;
        out += prefix;
        // The high nibble comes first, then the low one: 0xC7 gives 'C' then '7'.
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

// One number of a list: 0x.. or $.. or ..h is hex, otherwise `bareRadix` (10 or 16).
std::optional<uint8_t> readNumber(std::string_view token, int bareRadix) {
    int radix = bareRadix;
    // "0x90", "$90" and "90h" all give 0x90. A lone "h" fails the size check, so it is not taken
    // as a suffix and then fails as a digit.
    if (startsWithNoCase(token, "0x")) {
        token.remove_prefix(2);
        radix = 16;
    } else if (token.starts_with('$')) {
        token.remove_prefix(1);
        radix = 16;
    } else if (token.size() > 1 && (token.back() == 'h' || token.back() == 'H')) {
        token.remove_suffix(1);
        radix = 16;
    }
    // With at most eight digits the value stays within unsigned before the range check, so "256"
    // and "0x100" are both refused at the check below.
    if (token.empty() || token.size() > 8) return std::nullopt;
    unsigned value = 0;
    for (char c : token) {
        const int digit = hexValue(c);
        // A digit beyond the radix fails, so "A" in a decimal list is refused rather than read as
        // 10.
        if (digit < 0 || digit >= radix) return std::nullopt;
        value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
    }
    if (value > 255) return std::nullopt;
    return static_cast<uint8_t>(value);
}

// Numbers separated by commas and/or blanks; an empty list is no bytes.
std::optional<Bytes> readNumberList(std::string_view text, int bareRadix, FailPoint& fail) {
    Bytes out;
    size_t i = 0;
    bool needNumber = false;  // after a comma
    while (i < text.size()) {
        if (isBlank(text[i])) {
            ++i;
            continue;
        }
        if (text[i] == ',') {
            // A comma must follow a number: a leading comma, or two in a row as in "1,,2", fails
            // at that comma.
            if (out.empty() || needNumber) return fail(text.data() + i);
            needNumber = true;
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !isBlank(text[end]) && text[end] != ',') ++end;
        const std::optional<uint8_t> value = readNumber(text.substr(i, end - i), bareRadix);
        if (!value) return fail(text.data() + i);
        out.push_back(*value);
        needNumber = false;
        i = end;
    }
    // A trailing comma, as in "1, 2,", fails at the end of the text.
    if (needNumber) return fail(text.data() + text.size());
    return out;
}

// Blank-separated groups of hex pairs ("C7 C0", "C7C0 01").
std::optional<Bytes> readHexPairs(std::string_view text, FailPoint& fail) {
    Bytes out;
    out.reserve(text.size() / 2);
    int high = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (isBlank(c)) {
            // A blank after an unpaired digit fails at that digit, so "C7 C 0" is refused; pairs
            // may still run together, as in "C7C0".
            if (high >= 0) return fail(text.data() + i - 1);
            continue;
        }
        const int digit = hexValue(c);
        if (digit < 0) return fail(text.data() + i);
        if (high < 0) {
            high = digit;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    // An odd count of digits fails at the last character: "C7C" fails at its final "C".
    if (high >= 0) return fail(text.data() + text.size() - 1);
    return out;
}

std::optional<Bytes> readBraceList(std::string_view text, FailPoint& fail) {
    text = trimBlanks(text);
    // Text without both braces fails at its end. Inside the braces, bare numbers are decimal, so
    // "{85,139}" gives 55 8B.
    if (text.size() < 2 || text.front() != '{' || text.back() != '}') return fail(text.data() + text.size());
    return readNumberList(text.substr(1, text.size() - 2), 10, fail);
}

// The body of a C or Python string: printable characters stand for themselves.
std::optional<Bytes> readEscapedBody(std::string_view body, char quote, FailPoint& fail) {
    Bytes out;
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        // The outer reader has already removed the real closing quote, so a bare quote of the same
        // kind inside the body fails.
        if (c == quote) return fail(body.data() + i);
        if (c != '\\') {
            out.push_back(static_cast<uint8_t>(c));
            continue;
        }
        // A backslash as the last character fails at that backslash.
        if (++i == body.size()) return fail(body.data() + i - 1);
        const char e = body[i];
        switch (e) {
            case 'x': {
                const int high = i + 1 < body.size() ? hexValue(body[i + 1]) : -1;
                const int low = i + 2 < body.size() ? hexValue(body[i + 2]) : -1;
                // \x takes exactly two hex digits: "\x5" fails at its backslash, and "\x555" gives
                // 55 followed by the character '5'.
                if (high < 0 || low < 0) return fail(body.data() + i - 1);
                out.push_back(static_cast<uint8_t>(high << 4 | low));
                i += 2;
                break;
            }
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case '0': out.push_back(0); break;
            case '\\':
            case '\'':
            case '"': out.push_back(static_cast<uint8_t>(e)); break;
            // Only the escapes listed above are read; any other, such as \a, fails at its
            // backslash.
            default: return fail(body.data() + i - 1);
        }
    }
    return out;
}

std::optional<Bytes> readQuoted(std::string_view text, FailPoint& fail) {
    text = trimBlanks(text);
    // Text too short to hold two quotes fails at its start; a closing quote of the other kind
    // fails at the last character.
    if (text.size() < 2) return fail(text.data());
    const char quote = text.front();
    if (quote != '"' && quote != '\'') return fail(text.data());
    if (text.back() != quote) return fail(text.data() + text.size() - 1);
    return readEscapedBody(text.substr(1, text.size() - 2), quote, fail);
}

std::optional<Bytes> readPython(std::string_view text, FailPoint& fail) {
    text = trimBlanks(text);
    // Only the b prefix is checked here; readQuoted checks the quotes, so b'' (size 3) gives no
    // bytes.
    if (text.size() < 3 || (text.front() != 'b' && text.front() != 'B')) return fail(text.data());
    return readQuoted(text.substr(1), fail);
}

// "db" and its list; bare numbers are hex in the db form, decimal in NASM's own.
std::optional<Bytes> readDb(std::string_view text, int bareRadix, FailPoint& fail) {
    text = trimBlanks(text);
    // "db" must stand as a word: "dbx" fails, while a bare "db" reads as an empty list.
    if (!startsWithNoCase(text, "db") || (text.size() > 2 && !isBlank(text[2]))) return fail(text.data());
    return readNumberList(text.substr(2), bareRadix, fail);
}

std::optional<Bytes> readPascal(std::string_view text, FailPoint& fail) {
    text = trimBlanks(text);
    Bytes out;
    size_t i = 0;
    while (i < text.size()) {
        // Every byte starts with '#', and readNumber handles the '$' mark, so "#$55#139" gives 55
        // 8B; blanks may sit between items.
        if (text[i] != '#') return fail(text.data() + i);
        size_t end = i + 1;
        while (end < text.size() && text[end] != '#' && !isBlank(text[end])) ++end;
        const std::optional<uint8_t> value = readNumber(text.substr(i + 1, end - i - 1), 10);
        if (!value) return fail(text.data() + i);
        out.push_back(*value);
        i = end;
        while (i < text.size() && isBlank(text[i])) ++i;
    }
    return out;
}

bool hasBareHexLetter(std::string_view text);

// A db line of either kind: NASM's (commas or 0x) takes bare numbers as decimal unless one
// has a hex letter; the db form's blank-separated numbers are hex.
std::optional<Bytes> readDbList(std::string_view text, FailPoint& fail) {
    // Only lines whose trimmed form starts with db reach this function, so dropping two characters
    // leaves just the list.
    const std::string_view list = trimBlanks(text).substr(2);
    const bool nasm = list.find(',') != std::string_view::npos || list.find("0x") != std::string_view::npos ||
                      list.find("0X") != std::string_view::npos;
    // "db 10, 20" is decimal (0A 14). "db 0x10, 1F" has a bare hex letter and is read as hex. "db
    // 10 20" has no comma or 0x and is read as hex (10 20).
    return readDb(text, nasm && !hasBareHexLetter(list) ? 10 : 16, fail);
}

bool hasBareHexLetter(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (isBlank(text[i]) || text[i] == ',')) ++i;
        size_t end = i;
        while (end < text.size() && !isBlank(text[end]) && text[end] != ',') ++end;
        const std::string_view token = text.substr(i, end - i);
        // Tokens marked with 0x are skipped, since their letters are already hex: "0xFF, 10" has
        // no bare hex letter, while "FF, 10" has one.
        if (!startsWithNoCase(token, "0x")) {
            for (char c : token) {
                if (hexValue(c) >= 10) return true;
            }
        }
        i = end;
    }
    return false;
}

// Built by appending: GCC 12 warns falsely on "literal" + std::string&&.
std::string wrap(std::string_view before, const std::string& body, std::string_view after) {
    std::string out;
    out.reserve(before.size() + body.size() + after.size());
    out.append(before).append(body).append(after);
    return out;
}

// Each format is told by its mark; plain hex is the rest. Base64 has no mark and is never
// guessed: "zz 90" is not machine code, whatever base64 would make of it.
std::optional<Bytes> readAnyTrimmed(std::string_view text, FailPoint& fail) {
    // Empty or all-blank text is an empty result, not a failure.
    if (text.empty()) return Bytes{};
    const char first = text.front();
    // A b counts as the Python prefix only when a quote follows it, so "b0" goes on to be read as
    // the hex byte B0.
    if ((first == 'b' || first == 'B') && text.size() > 1 && (text[1] == '"' || text[1] == '\'')) {
        return readPython(text, fail);
    }
    if (first == '"' || first == '\'') return readQuoted(text, fail);
    // The mask form's bytes, without quotes.
    if (first == '\\') return readEscapedBody(text, '"', fail);
    if (first == '#') return readPascal(text, fail);
    if (first == '{') return readBraceList(text, fail);
    // "DB 90" is also hex text: only a lower-case "db" is taken for the db form before hex.
    const bool db = startsWithNoCase(text, "db") && (text.size() == 2 || isBlank(text[2]));
    // A lower-case db line is read at once, so "db 90" gives 90 without first trying hex.
    if (db && text.starts_with("db")) return readDbList(text, fail);
    FailPoint hexFail;
    // Hex gets its own FailPoint, so a failed hex attempt does not take the position that a later
    // reader may report; "DB 90" succeeds here as the two bytes DB 90.
    if (std::optional<Bytes> hex = readHexPairs(text, hexFail)) return hex;
    // Upper-case DB reaches the db reader only when the text is not plain hex, as in "DB 0x90".
    if (db) return readDbList(text, fail);
    const bool list = text.find(',') != std::string_view::npos || startsWithNoCase(text, "0x");
    // "1, 2" is decimal. "0x90 0xC3" is read as hex through its marks. "A, 10" is read as hex
    // because of its bare letter.
    if (list) return readNumberList(text, hasBareHexLetter(text) ? 16 : 10, fail);
    // When nothing matched, the position reported is where the plain hex reading gave up.
    return fail(hexFail.at);
}

}  // namespace

std::span<const ByteFormatName> byteFormatNames() { return kNames; }

std::string formatBytes(ByteFormat format, const Bytes& bytes) {
    switch (format) {
        case ByteFormat::Hex: return formatHexByteText(bytes);
        case ByteFormat::E: return formatByteSetLiteral(bytes);
        // Empty input keeps the braces with one space, "{ }"; 55 8B gives "{ 0x55, 0x8B }".
        case ByteFormat::C: return bytes.empty() ? "{ }" : wrap("{ ", joinBytes(bytes, "0x", ", "), " }");
        case ByteFormat::Str: return wrap("\"", joinBytes(bytes, "\\x", ""), "\"");
        case ByteFormat::Py: return wrap("b\"", joinBytes(bytes, "\\x", "", kLowerDigits), "\"");
        // An empty db line is the bare keyword, which readDb reads back as no bytes.
        case ByteFormat::Db: return bytes.empty() ? "db" : wrap("db ", joinBytes(bytes, "", " "), "");
        case ByteFormat::Nasm: return bytes.empty() ? "db" : wrap("db ", joinBytes(bytes, "0x", ","), "");
        // There is no separator: 55 8B gives "#$55#$8B", which readPascal reads back.
        case ByteFormat::Pascal: return joinBytes(bytes, "#$", "");
        case ByteFormat::Base64: return encodeBase64(bytes);
        case ByteFormat::Raw: return std::string(bytes.begin(), bytes.end());
    }
    return {};
}

std::optional<Bytes> readBytes(ByteFormat format, std::string_view text) {
    FailPoint fail;
    switch (format) {
        case ByteFormat::Hex: return readHexPairs(text, fail);
        case ByteFormat::E:
        case ByteFormat::C: return readBraceList(text, fail);
        case ByteFormat::Str: return readQuoted(text, fail);
        case ByteFormat::Py: return readPython(text, fail);
        // Db and Nasm differ only in the radix of bare numbers, 16 and 10.
        case ByteFormat::Db: return readDb(text, 16, fail);
        case ByteFormat::Nasm: return readDb(text, 10, fail);
        case ByteFormat::Pascal: return readPascal(text, fail);
        // Base64 does not use the FailPoint; positions are reported only through readAnyBytes.
        case ByteFormat::Base64: return decodeBase64(text);
        case ByteFormat::Raw: return Bytes(text.begin(), text.end());
    }
    return std::nullopt;
}

std::optional<Bytes> readAnyBytes(std::string_view whole, size_t* unreadableAt) {
    const std::string_view text = trimBlanks(whole);
    FailPoint fail;
    const std::optional<Bytes> bytes = readAnyTrimmed(text, fail);
    if (unreadableAt != nullptr) {
        *unreadableAt = bytes || fail.at == nullptr ? whole.size() : static_cast<size_t>(fail.at - whole.data());
        if (*unreadableAt > whole.size()) *unreadableAt = whole.size();
    }
    return bytes;
}

}  // namespace kovrel::app
