/*
 * Turns a run of tokens into a postfix Expression and evaluates it with 64-bit unsigned
 * arithmetic. The Parser climbs precedence: binary() walks the levels of kBinaryOperators from
 * loosest to tightest, unary() handles prefix signs, and atom() pushes operands. Each pushes its
 * node after its operands, so the vector is already in postfix order. parseExpression advances the
 * caller's position through a reference it shares with the Parser, so the caller learns where the
 * expression ended. evaluate replays the nodes on a fixed stack sized from kMaxDepth and kLevels,
 * reading label addresses from the EvalContext of the current pass.
 */
#include "core/expression.h"

namespace kovrel::core {
namespace {

// clang-format off
struct BinaryOperator { std::string_view text; ExprOp op; int level; };
// Loosest first, as NASM binds them.
constexpr BinaryOperator kBinaryOperators[] = {
    {"|",  ExprOp::Or,         0},
    {"^",  ExprOp::Xor,        1},
    {"&",  ExprOp::And,        2},
    {"<<", ExprOp::ShiftLeft,  3},
    {">>", ExprOp::ShiftRight, 3},
    {"+",  ExprOp::Add,        4},
    {"-",  ExprOp::Subtract,   4},
    {"*",  ExprOp::Multiply,   5},
    {"/",  ExprOp::Divide,     5},
    {"%",  ExprOp::Modulo,     5},
};
// clang-format on
constexpr int kLevels = 6;
// Bounds the parser's recursion, and with it the size of evaluate's stack.
constexpr size_t kMaxDepth = 64;        // parentheses and unary operators nested
constexpr size_t kMaxCharConstant = 8;  // bytes of a character constant

// Only an Operator token whose text matches an entry of exactly this level counts. Past the end it
// returns nullptr, so the loop in binary() ends there.
const BinaryOperator* binaryAt(std::span<const Token> tokens, size_t pos, int level) {
    if (pos >= tokens.size() || tokens[pos].kind != TokenKind::Operator) return nullptr;
    for (const BinaryOperator& b : kBinaryOperators) {
        if (b.level == level && b.text == tokens[pos].text) return &b;
    }
    return nullptr;
}

class Parser {
public:
    Parser(std::span<const Token> tokens, size_t& pos, const LabelResolver& labels, ExprError& error)
        : tokens_(tokens), pos_(pos), labels_(labels), error_(error) {}

    // Level 6 is the unary level. The loop pushes each operator right after its right operand,
    // which makes operators of one level left-associative: "1-2-3" gives 1 2 - 3 -, and "1+2*3"
    // gives 1 2 3 * +.
    bool binary(int level, size_t depth) {
        if (level == kLevels) return unary(depth);
        if (!binary(level + 1, depth)) return false;
        while (const BinaryOperator* b = binaryAt(tokens_, pos_, level)) {
            // The operator's column is kept in its node so that evaluate can point at it for a
            // division by zero.
            const size_t column = tokens_[pos_].start;
            ++pos_;
            if (!binary(level + 1, depth)) return false;
            out_.postfix.push_back({b->op, 0, column});
        }
        return true;
    }

    // Moves the result out, so call it once, after binary() has succeeded.
    Expression take() { return std::move(out_); }

private:
    bool fail(size_t column, std::string message) {
        error_ = {column, std::move(message)};
        return false;
    }

    size_t here() const {
        // Gives the column of the next token, or the end of the last token once all are used, or 0
        // when there are no tokens.
        return pos_ < tokens_.size() ? tokens_[pos_].start : (tokens_.empty() ? 0 : tokens_.back().end);
    }

    bool unary(size_t depth) {
        // The depth grows by one for each unary operator and each opening parenthesis, so the 65th
        // nested level fails here instead of overflowing the recursion or evaluate's stack.
        if (depth > kMaxDepth) return fail(here(), "expression nested too deeply");
        if (pos_ < tokens_.size() && tokens_[pos_].kind == TokenKind::Operator) {
            const std::string_view text = tokens_[pos_].text;
            const size_t column = tokens_[pos_].start;
            // A unary "+" consumes its token and pushes nothing, so "+5" is just 5, while "--5"
            // gives 5 Negate Negate.
            if (text == "-" || text == "~" || text == "+") {
                ++pos_;
                if (!unary(depth + 1)) return false;
                if (text == "-") out_.postfix.push_back({ExprOp::Negate, 0, column});
                if (text == "~") out_.postfix.push_back({ExprOp::Not, 0, column});
                return true;
            }
        }
        return atom(depth);
    }

    bool atom(size_t depth) {
        if (pos_ >= tokens_.size()) return fail(here(), "value expected");
        const Token& t = tokens_[pos_];
        switch (t.kind) {
            case TokenKind::Number: out_.postfix.push_back({ExprOp::Constant, t.value, t.start}); break;
            case TokenKind::Dollar:
                out_.usesDollar = true;
                out_.postfix.push_back({ExprOp::Dollar, 0, t.start});
                break;
            case TokenKind::DollarDollar: out_.postfix.push_back({ExprOp::Start, 0, t.start}); break;
            case TokenKind::String: {
                if (t.text.empty() || t.text.size() > kMaxCharConstant) {
                    return fail(t.start, "a character constant holds 1 to 8 characters");
                }
                uint64_t value = 0;  // first character in the lowest byte, as NASM stores it
                // Walks from the last character to the first, so "ab" becomes 0x6261: the first
                // character ends up in the lowest byte.
                for (size_t i = t.text.size(); i-- > 0;) value = value << 8 | static_cast<unsigned char>(t.text[i]);
                out_.postfix.push_back({ExprOp::Constant, value, t.start});
                break;
            }
            case TokenKind::Identifier: {
                // A name must resolve while parsing. Only the label's index is stored, and
                // evaluate looks up its address on each pass.
                const std::optional<uint32_t> label = labels_.find(t.text);
                if (!label) return fail(t.start, "undefined label " + std::string(t.text));
                out_.usesLabels = true;
                out_.postfix.push_back({ExprOp::Label, *label, t.start});
                break;
            }
            case TokenKind::LeftParen: {
                // The inner expression starts again at level 0 with depth + 1. Its closing ")" is
                // consumed by the shared ++pos_ below.
                ++pos_;
                if (!binary(0, depth + 1)) return false;
                if (pos_ >= tokens_.size() || tokens_[pos_].kind != TokenKind::RightParen) {
                    return fail(here(), "\")\" expected");
                }
                break;
            }
            case TokenKind::Bad: return fail(t.start, badTokenMessage(t));
            default: return fail(t.start, "value expected, not \"" + std::string(t.text) + "\"");
        }
        // Each successful case consumes exactly one token here; for parentheses that token is the
        // ")".
        ++pos_;
        return true;
    }

    std::span<const Token> tokens_;
    size_t& pos_;
    const LabelResolver& labels_;
    ExprError& error_;
    Expression out_;
};

}  // namespace

std::optional<Expression> parseExpression(std::span<const Token> tokens, size_t& pos, const LabelResolver& labels,
                                          ExprError& error) {
    const size_t first = pos;
    Parser parser(tokens, pos, labels, error);
    if (!parser.binary(0, 0)) return std::nullopt;
    Expression e = parser.take();
    // The column of the first token, which the error messages for the whole expression point at.
    e.column = first < tokens.size() ? tokens[first].start : 0;
    return e;
}

std::optional<uint64_t> evaluate(const Expression& expression, EvalContext& context, ExprError& error) {
    // Each level of nesting holds at most one pending value per binding level.
    uint64_t stack[(kMaxDepth + 2) * (kLevels + 1)];
    size_t top = 0;
    for (const ExprNode& n : expression.postfix) {
        switch (n.op) {
            case ExprOp::Constant: stack[top++] = n.value; continue;
            case ExprOp::Dollar: stack[top++] = context.dollar; continue;
            case ExprOp::Start: stack[top++] = context.start; continue;
            case ExprOp::Label:
                // Indices outside placedIn fall through to the last branch, as do labels never
                // placed.
                if (n.value < context.placedIn.size() && context.placedIn[n.value] == context.pass) {
                    stack[top++] = context.labels[n.value];
                } else if (n.value < context.placedIn.size() && context.placedIn[n.value] != 0) {
                    // The signed shift is added through unsigned wraparound: with a label at 0x10
                    // from an earlier pass and a shift of -2, this reads 0x0E.
                    stack[top++] = context.labels[n.value] + static_cast<uint64_t>(context.shift);
                } else {
                    context.usedUnknown = true;
                    // An unknown label reads as "$" and sets usedUnknown, so the caller can tell
                    // that the result is only provisional.
                    stack[top++] = context.dollar;
                }
                continue;
            // Negation wraps modulo 2^64: -1 becomes 0xFFFFFFFFFFFFFFFF.
            case ExprOp::Negate: stack[top - 1] = 0 - stack[top - 1]; continue;
            case ExprOp::Not: stack[top - 1] = ~stack[top - 1]; continue;
            default: break;
        }
        // b is the right operand and a the left. The result overwrites a in place, so each binary
        // operator shrinks the stack by one.
        const uint64_t b = stack[--top];
        uint64_t& a = stack[top - 1];
        switch (n.op) {
            case ExprOp::Add: a += b; break;
            case ExprOp::Subtract: a -= b; break;
            case ExprOp::Multiply: a *= b; break;
            case ExprOp::Divide:
            case ExprOp::Modulo:
                if (b == 0) {
                    error = {n.column, "division by zero"};
                    return std::nullopt;
                }
                // Both are unsigned, so -1 / 2 gives 0x7FFFFFFFFFFFFFFF.
                a = n.op == ExprOp::Divide ? a / b : a % b;
                break;
            // A shift count of 64 or more is undefined in C++; here it yields 0.
            case ExprOp::ShiftLeft: a = b >= 64 ? 0 : a << b; break;
            case ExprOp::ShiftRight: a = b >= 64 ? 0 : a >> b; break;
            case ExprOp::And: a &= b; break;
            case ExprOp::Or: a |= b; break;
            case ExprOp::Xor: a ^= b; break;
            default: break;
        }
    }
    // An empty expression leaves nothing on the stack and gives nullopt.
    return top == 1 ? std::optional<uint64_t>(stack[0]) : std::nullopt;
}

}  // namespace kovrel::core
