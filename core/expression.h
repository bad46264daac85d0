// Constant expressions of a snippet: numbers, character constants, labels, "$" and "$$",
// the operators + - * / % << >> & | ^ ~ and parentheses. An expression is read once into
// postfix form and evaluated on every pass with that pass's label addresses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/snippet_tokens.h"

namespace kovrel::core {

enum class ExprOp : uint8_t {
    Constant,
    Label,   // value: the label's index
    Dollar,  // the statement's address
    Start,   // "$$": the snippet's base
    Negate,
    Not,
    Add,
    Subtract,
    Multiply,
    Divide,
    Modulo,
    ShiftLeft,
    ShiftRight,
    And,
    Or,
    Xor,
};

struct ExprNode {
    ExprOp op;
    uint64_t value = 0;
    size_t column = 0;  // where the operator or operand stands in the line (division by zero)
};

struct Expression {
    std::vector<ExprNode> postfix;
    size_t column = 0;  // of its first token
    bool usesLabels = false;
    bool usesDollar = false;
    bool empty() const { return postfix.empty(); }
};

struct ExprError {
    size_t column;
    std::string message;
};

// What an identifier names: a label's index, or nothing (a register or keyword, left to the
// engine where operands allow it).
struct LabelResolver {
    virtual ~LabelResolver() = default;
    virtual std::optional<uint32_t> find(std::string_view name) const = 0;
    // Bit n (63: 63 or more): some label's full name may have n characters. Callers that look
    // up many names ask this first, without a call.
    uint64_t lengths = ~uint64_t{0};
    bool mayName(size_t length) const { return (lengths >> (length < 63 ? length : 63) & 1) != 0; }
};

// Reads an expression from tokens[pos], stopping before the first token that cannot continue
// it. Identifiers that name no label are errors ("undefined label").
std::optional<Expression> parseExpression(std::span<const Token> tokens, size_t& pos, const LabelResolver& labels,
                                          ExprError& error);

// Label addresses during a pass. A label already placed in this pass has its address; one
// placed only in an earlier pass has that address moved by `shift` (how far the code here
// moved since then: the best guess while the code between has not been seen); one never
// placed reads as "$".
struct EvalContext {
    std::span<const uint64_t> labels;    // addresses, by index
    std::span<const uint32_t> placedIn;  // the pass (counted from 1) that last placed each label, 0 never
    uint32_t pass = 1;
    int64_t shift = 0;
    uint64_t dollar = 0;
    uint64_t start = 0;
    bool usedUnknown = false;  // set when a label never placed was read
};

// 64-bit arithmetic as NASM does it: "/", "%" and ">>" are unsigned.
std::optional<uint64_t> evaluate(const Expression& expression, EvalContext& context, ExprError& error);

}  // namespace kovrel::core
