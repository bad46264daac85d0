/*
 * Reads, sizes and emits db/dw/dd/dq statements. dataUnit maps the directive name to its item
 * size, and readData parses the comma-separated items into strings and expressions. dataSize gives
 * the byte count before any value is known, and emitData evaluates each expression and writes its
 * bytes least significant first.
 */
#include "core/data_directive.h"

#include <cstdio>

namespace kovrel::core {

unsigned dataUnit(std::string_view name) {
    const std::string lower = lowerCase(name);
    if (lower == "db") return 1;
    if (lower == "dw") return 2;
    if (lower == "dd") return 4;
    if (lower == "dq") return 8;
    // Zero for any other name, which no real unit can be.
    return 0;
}

std::optional<DataDirective> readData(unsigned unit, std::span<const Token> tokens, size_t pos,
                                      const LabelResolver& labels, ExprError& error) {
    DataDirective data{unit, {}};
    // The directive token comes just before pos, so pos must be at least 1; the directive's end is
    // where a missing first value is reported.
    const size_t directiveEnd = tokens[pos - 1].end;
    while (true) {
        if (pos >= tokens.size()) {
            // Nothing after the directive, or nothing after a trailing comma, is an error.
            error = {data.items.empty() ? directiveEnd : tokens.back().end, "value expected"};
            return std::nullopt;
        }
        const Token& t = tokens[pos];
        // Only a string standing alone in its item is taken as raw bytes; a string inside a larger
        // expression is left to parseExpression.
        const bool lone = pos + 1 == tokens.size() || tokens[pos + 1].kind == TokenKind::Comma;
        if (t.kind == TokenKind::String && lone) {
            data.items.push_back({true, t.text, {}});
            ++pos;
        } else {
            std::optional<Expression> e = parseExpression(tokens, pos, labels, error);
            if (!e) return std::nullopt;
            data.items.push_back({false, {}, std::move(*e)});
        }
        if (pos == tokens.size()) return data;
        if (tokens[pos].kind != TokenKind::Comma) {
            error = {tokens[pos].start, "\",\" or the end of the statement expected"};
            return std::nullopt;
        }
        ++pos;
    }
}

size_t dataSize(const DataDirective& data) {
    size_t size = 0;
    for (const DataItem& item : data.items) {
        // Strings round up to whole units: "abc" takes 4 bytes under dw and dd but 3 under db, and
        // every expression takes one unit.
        size += item.isString ? (item.bytes.size() + data.unit - 1) / data.unit * data.unit : data.unit;
    }
    return size;
}

bool emitData(const DataDirective& data, EvalContext& context, std::string& out, ExprError& error) {
    const unsigned bits = data.unit * 8;
    for (const DataItem& item : data.items) {
        if (item.isString) {
            out.append(item.bytes);
            // Zero bytes fill the string to the next unit boundary, matching dataSize.
            out.append((data.unit - item.bytes.size() % data.unit) % data.unit, '\0');
            continue;
        }
        const std::optional<uint64_t> v = evaluate(item.value, context, error);
        if (!v) return false;
        if (bits < 64) {
            const int64_t s = static_cast<int64_t>(*v);
            const int64_t low = -(int64_t{1} << (bits - 1));
            // Accepts values from -2^(bits-1) to 2^bits-1, so db takes -128 to 255, and 300 or
            // -129 fail; dq values skip this check.
            if (s < low || (s >= 0 && *v >> bits != 0)) {
                char shown[40];
                if (s < 0) {
                    std::snprintf(shown, sizeof shown, "-0x%llX", static_cast<unsigned long long>(0 - *v));
                } else {
                    std::snprintf(shown, sizeof shown, "0x%llX", static_cast<unsigned long long>(*v));
                }
                error = {item.value.column, std::string("value ") + shown + " does not fit in " +
                                                std::to_string(data.unit) + (data.unit == 1 ? " byte" : " bytes")};
                return false;
            }
        }
        // Least significant byte first: dw 0x1234 writes 34 then 12.
        for (unsigned i = 0; i < data.unit; ++i) out.push_back(static_cast<char>(*v >> (8 * i)));
    }
    return true;
}

}  // namespace kovrel::core
