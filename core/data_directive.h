// db, dw, dd and dq: a list of values and quoted strings. A string is stored byte for byte and,
// in units wider than a byte, padded with zeros to a whole unit, as NASM does. A value must fit
// its unit, signed or unsigned: nothing is cut.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/expression.h"
#include "core/snippet_tokens.h"

namespace kovrel::core {

struct DataItem {
    bool isString = false;
    std::string_view bytes;  // a string's characters (they live in the snippet's text)
    Expression value;
};

struct DataDirective {
    unsigned unit = 1;  // bytes per value
    std::vector<DataItem> items;
};

// The unit of a directive name ("db" 1 ... "dq" 8, any case), or 0.
unsigned dataUnit(std::string_view name);

// Reads the list that follows the directive name at tokens[pos].
std::optional<DataDirective> readData(unsigned unit, std::span<const Token> tokens, size_t pos,
                                      const LabelResolver& labels, ExprError& error);

// Appends the bytes; false with `error` when a value does not fit its unit.
bool emitData(const DataDirective& data, EvalContext& context, std::string& out, ExprError& error);

// Bytes emitData would add, known without evaluating.
size_t dataSize(const DataDirective& data);

}  // namespace kovrel::core
