// Turns the engine's listing text into text its assembler reads back.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace kovrel::testing {

// The listing writes hexadecimal numbers without the leading 0 that the assembler needs before
// a letter (A, FFFFFFF0); this puts it in, and changes nothing else.
inline std::string withLeadingZeros(const char* text) {
    std::string out;
    const char* p = text;
    // Prefix words and the mnemonic are names, never numbers.
    for (;;) {
        const char* word = p;
        while (*p && *p != ' ') ++p;
        const std::string w(word, size_t(p - word));
        out += w;
        if (*p) out += *p++;
        if (w != "LOCK" && w != "REP" && w != "REPE" && w != "REPNE" && w != "lock" && w != "rep" && w != "repe" &&
            w != "repne")
            break;
    }
    while (*p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            const char* start = p;
            bool hex = true;
            while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_') {
                hex = hex && std::isxdigit(static_cast<unsigned char>(*p));
                ++p;
            }
            if (hex && !std::isdigit(static_cast<unsigned char>(*start))) out += '0';
            out.append(start, size_t(p - start));
        } else {
            out += *p++;
        }
    }
    return out;
}

// Writes memory terms sorted, comma-separated, in brackets: one spelling for any term order.
inline void appendSortedTerms(std::string& out, std::vector<std::string>& terms) {
    std::sort(terms.begin(), terms.end());
    out += '[';
    for (size_t i = 0; i < terms.size(); ++i) out += (i ? "," : "") + terms[i];
    out += ']';
}

// Memory operands with their terms sorted, so base and index order does not count.
inline std::string withSortedMemoryTerms(const char* text) {
    std::string out;
    for (const char* p = text; *p;) {
        if (*p != '[') {
            out += *p++;
            continue;
        }
        const char* close = std::strchr(p, ']');
        if (close == nullptr) {
            out += p;
            break;
        }
        std::vector<std::string> terms;
        std::string term;
        for (const char* q = p + 1; q < close; ++q) {
            if ((*q == '+' || *q == '-') && !term.empty()) {
                terms.push_back(term);
                term.clear();
            }
            if (*q != '+') term += *q;
        }
        terms.push_back(term);
        appendSortedTerms(out, terms);
        p = close + 1;
    }
    return out;
}

}  // namespace kovrel::testing
