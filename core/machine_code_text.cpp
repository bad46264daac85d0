/*
 * Provides text helpers, plus machine-code readers and writers, over GBK byte strings. Every scan
 * advances by characterLength, so a match, a blank or a separator is only ever tested at a
 * character start, never on a trail byte. The private walkers leadingRun, forEachNonBlank,
 * contentEnd and forEachSegment take their blank test as a parameter. The trimming helpers pass
 * spaceAt, and the machine-code readers pass blankAt, which adds tabs and line breaks.
 * readMachineCode trims its text with outline and hands it to one of three readers. These turn
 * decimal segments into bytes through textToByte or pair up hex digits, wrapping every value to a
 * byte instead of failing.
 */
#include "core/machine_code_text.h"

#include "core/text_characters.h"

namespace kovrel::core {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

inline uint8_t byteAt(std::string_view text, size_t i) { return static_cast<uint8_t>(text[i]); }

inline bool isLeadByte(uint8_t b) { return b >= 0x81 && b <= 0xFE; }

// Length of the space starting at text[i]: 1 for " ", 2 for the full-width space, else 0.
inline size_t spaceAt(std::string_view text, size_t i) {
    if (text[i] == ' ') return 1;
    // The i + 1 check keeps a lone 0xA1 at the very end from counting as a space.
    if (byteAt(text, i) == 0xA1 && i + 1 < text.size() && byteAt(text, i + 1) == 0xA1) return 2;
    return 0;
}

// Length of the blank starting at text[i] in hex text: a space, a tab or a line-break byte.
inline size_t blankAt(std::string_view text, size_t i) {
    if (text[i] == '\t' || text[i] == '\r' || text[i] == '\n') return 1;
    return spaceAt(text, i);
}

// Length of the run of blanks (as `blankAt` tells them) at the start of the text.
template <typename BlankAt>
size_t leadingRun(std::string_view text, BlankAt blankAt) {
    size_t i = 0;
    // The step n is assigned inside the condition, and the loop stops at the first non-blank or at
    // the end.
    for (size_t n; i < text.size() && (n = blankAt(text, i)) != 0;) i += n;
    return i;
}

// Visits every character that is no blank, in order; blanks count at character starts only.
template <typename BlankAt, typename Visit>
void forEachNonBlank(std::string_view text, BlankAt blankAt, Visit&& visit) {
    // Because i only lands on character starts, an A1 A1 pair whose first byte is a trail byte is
    // never taken for a full-width space.
    for (size_t i = 0; i < text.size();) {
        if (const size_t n = blankAt(text, i); n != 0) {
            i += n;
            continue;
        }
        const size_t len = characterLength(text, i);
        visit(text.substr(i, len));
        i += len;
    }
}

// End of the last character that is no blank.
template <typename BlankAt>
size_t contentEnd(std::string_view text, BlankAt blankAt) {
    size_t end = 0;
    // Stays 0 when the text holds only blanks, so the trimmed text comes out empty.
    forEachNonBlank(text, blankAt, [&](std::string_view c) { end = static_cast<size_t>(c.end() - text.begin()); });
    return end;
}

inline bool startsAt(std::string_view text, size_t i, std::string_view part) {
    // The first byte decides most of the time, without a call.
    return text.size() - i >= part.size() && (part.empty() || text[i] == part[0]) &&
           text.compare(i, part.size(), part) == 0;
}

// A hex digit's value, case ignored; a bad digit counts as -2.
inline int digitOrBad(char c) {
    const int value = hexDigitValue(c);
    return value < 0 ? -2 : value;
}

// C++ % keeps the sign of the dividend, hence the second + 256: -31 % 256 is -31, and -31 + 256 is
// 225.
inline uint8_t wrapToByte(long long value) { return static_cast<uint8_t>(((value % 256) + 256) % 256); }

// Walks the segments of split() without building them.
template <typename Visit>
void forEachSegment(std::string_view text, std::string_view separator, Visit&& visit) {
    // Empty text gives no segments; an empty separator gives the whole text as one segment.
    if (text.empty()) return;
    if (separator.empty()) {
        visit(text);
        return;
    }
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        // "1,,2" yields "1", "", "2", and ",1" yields "", "1".
        if (startsAt(text, i, separator)) {
            visit(text.substr(start, i - start));
            i += separator.size();
            start = i;
        } else {
            i += characterLength(text, i);
        }
    }
    // After a trailing separator, start equals the size, so "1," yields only "1".
    if (start < text.size()) visit(text.substr(start));
}

}  // namespace

size_t characterLength(std::string_view text, size_t i) {
    // A lead byte in the last position counts as one byte, so no caller reads past the end.
    return isLeadByte(byteAt(text, i)) && i + 1 < text.size() ? 2 : 1;
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> segments;
    forEachSegment(text, separator, [&](std::string_view segment) { segments.push_back(segment); });
    return segments;
}

size_t countSegments(std::string_view text, std::string_view separator) {
    size_t count = 0;
    forEachSegment(text, separator, [&](std::string_view) { ++count; });
    return count;
}

long long find(std::string_view text, std::string_view part) {
    // An empty part counts as not found, unlike std::string_view::find, which returns 0.
    if (part.empty()) return -1;
    for (size_t i = 0; i < text.size(); i += characterLength(text, i)) {
        if (startsAt(text, i, part)) return static_cast<long long>(i) + 1;
    }
    return -1;
}

long long findLast(std::string_view text, std::string_view part) {
    long long last = -1;
    if (part.empty()) return last;
    for (size_t i = 0; i < text.size(); i += characterLength(text, i)) {
        // Scanning continues after each hit and hits may overlap: findLast("aaa", "aa") gives 2.
        if (startsAt(text, i, part)) last = static_cast<long long>(i) + 1;
    }
    return last;
}

bool contains(std::string_view text, std::string_view part) { return find(text, part) != -1; }

std::string_view trimStart(std::string_view text) { return text.substr(leadingRun(text, spaceAt)); }

std::string_view trimBothEnds(std::string_view text) {
    text = trimStart(text);
    // Only spaceAt blanks are trimmed here; tabs and line breaks stay.
    return text.substr(0, contentEnd(text, spaceAt));
}

std::string removeSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    forEachNonBlank(text, spaceAt, [&](std::string_view character) { out.append(character); });
    return out;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    if (from.empty()) return std::string(text);
    for (size_t i = 0; i < text.size();) {
        // Replacement goes left to right and never overlaps, so replaceAll("aaa", "aa", "b") gives
        // "ba".
        if (startsAt(text, i, from)) {
            out.append(to);
            i += from.size();
        } else {
            const size_t len = characterLength(text, i);
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out;
}

uint8_t textToByte(std::string_view text) {
    // Blanks are skipped first, then at most one sign is taken, then digits are read until the
    // first non-digit. Keeping the value modulo 256 after each digit means it never overflows: "
    // 300" gives 44, and "-1" gives 255.
    enum { kLeadingSpace, kSign, kDigits } phase = kLeadingSpace;
    bool negative = false;
    unsigned value = 0;
    for (size_t i = 0; i < text.size();) {
        // Full-width ASCII reads as ASCII; any other double-byte character ends the number.
        int c;
        size_t len = characterLength(text, i);
        if (len == 2) {
            const uint8_t lead = byteAt(text, i), trail = byteAt(text, i + 1);
            // The trail byte's low seven bits give the ASCII code, so A3 B1 reads as '1'.
            if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) c = trail & 0x7F;
            else if (lead == 0xA1 && trail == 0xA1) c = ' ';
            else c = -1;
        } else {
            c = byteAt(text, i);
        }
        i += len;
        if (phase == kLeadingSpace) {
            if (isBlank(static_cast<char>(c))) continue;
            phase = kSign;
        }
        if (phase == kSign) {
            phase = kDigits;
            if (c == '+' || c == '-') {
                negative = c == '-';
                continue;
            }
        }
        if (c < '0' || c > '9') break;
        value = (value * 10 + static_cast<unsigned>(c - '0')) % 256;
    }
    // The outer % 256 makes "-0" come out as 0 instead of 256.
    return static_cast<uint8_t>(negative ? (256 - value) % 256 : value);
}

std::string toUpperCase(std::string_view text) {
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(out[i]);
        // Any byte of 0x80 or more skips the byte after it, whether or not isLeadByte holds.
        if (b >= 0x80) ++i;  // the trail byte stays even when it looks like a letter
        else if (b >= 'a' && b <= 'z') out[i] = static_cast<char>(b - 'a' + 'A');
    }
    return out;
}

std::string toLowerCase(std::string_view text) {
    std::string out(text);
    makeLowerCase(out);
    return out;
}

void makeLowerCase(std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        if (b >= 0x80) ++i;
        else if (b >= 'A' && b <= 'Z') text[i] = static_cast<char>(b - 'A' + 'a');
    }
}

std::string bytesAsText(const Bytes& bytes) {
    std::string out;
    for (uint8_t b : bytes) {
        if (b == 0) break;
        out.push_back(static_cast<char>(b));
    }
    return out;
}

std::string formatByteSetLiteral(const Bytes& bytes) {
    // parseByteSetLiteral reads "{ }" back as no bytes.
    if (bytes.empty()) return "{ }";
    std::string out;
    out.reserve(bytes.size() * 4 + 2);
    out.push_back('{');
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) out.push_back(',');
        const unsigned b = bytes[i];
        // Writes decimal without leading zeros, so {184,1} for B8 01.
        if (b >= 100) out.push_back(static_cast<char>('0' + b / 100));
        if (b >= 10) out.push_back(static_cast<char>('0' + b / 10 % 10));
        out.push_back(static_cast<char>('0' + b % 10));
    }
    out.push_back('}');
    return out;
}

std::string formatHexByteText(const Bytes& bytes) {
    std::string out;
    if (bytes.empty()) return out;
    out.reserve(bytes.size() * 3);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) out.push_back(' ');
        // High nibble first, in upper case, with one space between pairs: "B8 01".
        out.push_back(kHexDigits[bytes[i] >> 4]);
        out.push_back(kHexDigits[bytes[i] & 15]);
    }
    return out;
}

std::string hexDigitPair(uint8_t byte) { return {kHexDigits[byte >> 4], kHexDigits[byte & 15]}; }

namespace {

// The inner text of a literal, or false when the braces are not where they must be.
bool literalInner(std::string_view text, std::string_view& inner) {
    // "{}" passes here, and its empty interior then counts as all blanks.
    if (text.size() < 2 || text.front() != '{' || text.back() != '}') return false;
    inner = text.substr(1, text.size() - 2);
    return true;
}

bool isAllBlanks(std::string_view text) { return leadingRun(text, blankAt) == text.size(); }

// A machine-code text without the blanks around it, and whether it holds a "," (at a
// character start), found in one pass.
struct Outline {
    std::string_view code;
    bool hasComma = false;
};

Outline outline(std::string_view text) {
    Outline o;
    text.remove_prefix(leadingRun(text, blankAt));
    size_t end = 0;
    forEachNonBlank(text, blankAt, [&](std::string_view c) {
        // c[0] of a double-byte character is its lead byte, which is never ",".
        o.hasComma = o.hasComma || c[0] == ',';
        end = static_cast<size_t>(c.end() - text.begin());
    });
    o.code = text.substr(0, end);
    return o;
}

}  // namespace

Bytes parseByteSetLiteral(std::string_view text, const PendingEvents& pendingEvents) {
    Bytes bytes;
    std::string_view inner;
    // Any interior that is not all blanks gives one byte per segment, empty segments included:
    // "{1,,2}" gives 1, 0, 2, because textToByte("") is 0.
    if (!literalInner(text, inner) || isAllBlanks(inner)) return bytes;
    forEachSegment(inner, ",", [&](std::string_view segment) {
        bytes.push_back(textToByte(segment));
        // Called once per byte, and only when a callback was given.
        if (pendingEvents) pendingEvents();
    });
    return bytes;
}

Bytes readByteList(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // A brace that is the trail byte of a double-byte character is part of that character.
        const size_t len = characterLength(text, i);
        if (len == 2) {
            plain.push_back(text[i]);
            plain.push_back(text[i + 1]);
        } else if (text[i] != '{' && text[i] != '}') {
            plain.push_back(text[i]);
        }
        i += len;
    }
    Bytes bytes;
    forEachSegment(plain, ",", [&](std::string_view segment) { bytes.push_back(textToByte(segment)); });
    return bytes;
}

Bytes parseHexByteText(std::string_view text) {
    Bytes bytes;
    bytes.reserve(text.size() / 2);
    int high = 0;
    bool haveHigh = false;
    const auto digit = [&](char c) {
        if (haveHigh) bytes.push_back(wrapToByte(high * 16 + digitOrBad(c)));
        else high = digitOrBad(c);
        // Toggling pairs the digits up. A last unpaired digit stays in high and is never pushed.
        // "G1" gives wrapToByte(-2 * 16 + 1) = 225.
        haveHigh = !haveHigh;
    };
    // Each byte of a double-byte character is one (bad) digit.
    forEachNonBlank(text, blankAt, [&](std::string_view character) {
        for (char c : character) digit(c);
    });
    return bytes;
}

std::string hexPairValue(std::string_view group) {
    // Groups are one or two digits; longer ones wrap rather than overflow.
    uint64_t value = 0;
    // A bad digit's -2 wraps through uint64_t, so "1G" gives 16 - 2 = 14 and "G" gives "-2".
    for (char c : group) value = value * 16 + static_cast<uint64_t>(static_cast<int64_t>(digitOrBad(c)));
    return std::to_string(static_cast<int64_t>(value));
}

Bytes readMachineCode(std::string_view text, const PendingEvents& pendingEvents) {
    const Outline o = outline(text);
    std::string_view inner;
    // Braces are tested first, so "{1,2}" goes to the strict reader even though it holds a comma.
    // The already-trimmed o.code is what gets passed.
    if (literalInner(o.code, inner)) return parseByteSetLiteral(o.code, pendingEvents);
    if (o.hasComma) return readByteList(o.code);
    return parseHexByteText(o.code);
}

}  // namespace kovrel::core
