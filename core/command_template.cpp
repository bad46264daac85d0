/*
 * Turns one snippet command into a template. CommandReader walks the operands after the mnemonic.
 * It leaves untouched what the engine can read itself and records every other expression as a
 * slot, along with the source range that slot replaces. finish then cuts the line into pieces that
 * alternate verbatim text with slot pieces, and it allocates a CommandRewrite only when there are
 * slots or unknown names. On each pass the slots are evaluated: commandText writes their values
 * back as hex numbers, and sourceColumn maps an engine error position in that text back to the
 * line.
 */
#include "core/command_template.h"

#include <cstdio>

#include "core/register_names.h"
#include "core/snippet_tokens.h"

namespace kovrel::core {
namespace {

// clang-format off
// Commands whose distance fits one byte only.
constexpr std::string_view kShortOnlyJumps[] = {
    "loop", "loope", "loopz", "loopne", "loopnz", "loopd", "looped", "loopzd", "loopned", "loopnzd",
    "loopw", "loopew", "loopzw", "loopnew", "loopnzw", "jcxz", "jecxz",
};
// clang-format on

struct Replacement {
    // Line columns: the start of the first replaced token and the end of the last.
    size_t begin, end;   // source range replaced
    // For a memory operand, the register terms rebuilt without spaces; they stay in front of the
    // number.
    std::string prefix;  // text before the slot
    int slot;
    bool signedTerm;
};

class CommandReader {
public:
    CommandReader(std::span<const Token> tokens, const LabelResolver& labels, ExprError& error)
        : tokens_(tokens), labels_(labels), error_(error) {}

    bool isLabel(const Token& t) const { return t.kind == TokenKind::Identifier && labels_.find(t.text); }

    // A name that is neither a label nor a size word: the engine's (a register) or a typo.
    bool namesOther(size_t a, size_t b) {
        // Every identifier that is not a label marks the range as not purely constant, keyword or
        // not; only names outside the operand keywords are kept as possible typos.
        bool other = false;
        for (size_t i = a; i < b; ++i) {
            const Token& t = tokens_[i];
            if (t.kind != TokenKind::Identifier || isLabel(t)) continue;
            other = true;
            // A dotted name can only be a label, so it is an error; the scan still goes on, and
            // the failure is reported through failed().
            if (t.text.starts_with('.')) {
                error_ = {t.start, "undefined label " + std::string(t.text)};
                failed_ = true;
            }
            if (!isOperandKeyword(t.text)) rw_.otherNames.push_back({t.text, t.start, t.end});
        }
        return other;
    }

    bool hasKind(size_t a, size_t b, TokenKind kind) const {
        for (size_t i = a; i < b; ++i) {
            if (tokens_[i].kind == kind) return true;
        }
        return false;
    }

    // An expression over exactly tokens [a, b).
    std::optional<Expression> expressionOver(size_t a, size_t b) {
        size_t pos = a;
        // The subspan ends at b, so the parser cannot read past the operand; if it stops early, a
        // stray token is left and is reported at its column.
        std::optional<Expression> e = parseExpression(tokens_.subspan(0, b), pos, labels_, error_);
        if (e && pos != b) {
            error_ = {tokens_[pos].start, "unexpected \"" + std::string(tokens_[pos].text) + "\" in an expression"};
            return std::nullopt;
        }
        return e;
    }

    bool immediate(size_t a, size_t b) {
        // Size and distance words stay in the text; "short" also limits the jump to a one-byte
        // distance.
        while (a < b && tokens_[a].kind == TokenKind::Identifier && isSizeOrDistance(tokens_[a].text)) {
            if (lowerCase(tokens_[a].text) == "short") out_.shortJump = true;
            ++a;
        }
        // Operands holding a register or other name, far pointers, bad tokens and lone numbers are
        // all left for the engine to read.
        if (a >= b || namesOther(a, b)) return true;
        if (hasKind(a, b, TokenKind::Colon) || hasKind(a, b, TokenKind::Bad))
            return true;  // far pointers; the engine's errors
        if (b - a == 1 && tokens_[a].kind == TokenKind::Number) return true;
        std::optional<Expression> e = expressionOver(a, b);
        if (!e) return false;
        // The slot replaces the whole expression from its first to its last token, with no prefix
        // and no sign.
        replacements_.push_back({tokens_[a].start, tokens_[b - 1].end, "", addSlot(std::move(*e)), false});
        return true;
    }

    bool memory(size_t a, size_t b) {
        // A segment prefix, an identifier followed by ":", stays in the text; the displacement
        // work starts after it.
        if (b - a >= 2 && tokens_[a].kind == TokenKind::Identifier && tokens_[a + 1].kind == TokenKind::Colon) a += 2;
        if (a >= b || hasKind(a, b, TokenKind::Bad)) return true;
        // [REL x] in 64-bit code: the word stays, x is the address reached and is read as
        // any other displacement (written without a sign when it stands alone).
        const bool rel = tokens_[a].kind == TokenKind::Identifier && lowerCase(tokens_[a].text) == "rel";
        if (rel && ++a >= b) return true;
        struct Term {
            size_t a, b;
            bool minus;
            bool constant;
        };
        std::vector<Term> terms;
        int depth = 0;
        size_t start = a;
        bool minus = false;
        auto close = [&](size_t end) {
            if (start < end) terms.push_back({start, end, minus, !namesOther(start, end)});
        };
        for (size_t i = a; i < b; ++i) {
            const Token& t = tokens_[i];
            if (t.kind == TokenKind::LeftParen) ++depth;
            if (t.kind == TokenKind::RightParen) --depth;
            const bool sign = t.kind == TokenKind::Operator && (t.text == "+" || t.text == "-");
            // Terms split at a top-level + or - unless the token before it is an operator, so a
            // unary sign after an operator stays inside its term; a leading - marks the first term
            // as negative.
            if (depth == 0 && sign && (i == a || tokens_[i - 1].kind != TokenKind::Operator)) {
                close(i);
                start = i + 1;
                minus = t.text == "-";
            }
        }
        close(b);
        bool needed = false;
        for (const Term& t : terms) {
            // A memory operand whose constant terms are all plain numbers needs no slot: [ebx+8]
            // goes to the engine as written.
            if (t.constant && !(t.b - t.a == 1 && tokens_[t.a].kind == TokenKind::Number)) needed = true;
        }
        if (!needed) return true;
        Expression sum;
        std::string registers;
        bool first = true;
        for (const Term& t : terms) {
            if (!t.constant) {
                // Register terms keep their signs; the first one gets no "+" unless it is
                // negative.
                if (t.minus || !registers.empty()) registers += t.minus ? '-' : '+';
                for (size_t i = t.a; i < t.b; ++i) registers += tokens_[i].text;
                continue;
            }
            std::optional<Expression> e = expressionOver(t.a, t.b);
            if (!e) return false;
            sum.usesLabels |= e->usesLabels;
            sum.usesDollar |= e->usesDollar;
            // The postfix code of each constant term is appended and joined with Add, a minus term
            // being negated first, so the slot holds their sum.
            sum.postfix.insert(sum.postfix.end(), e->postfix.begin(), e->postfix.end());
            const size_t column = tokens_[t.a].start;
            if (t.minus) sum.postfix.push_back({ExprOp::Negate, 0, column});
            if (!first) sum.postfix.push_back({ExprOp::Add, 0, column});
            first = false;
        }
        for (const Term& t : terms) {
            if (t.constant) {
                // The sum takes the first constant term's column, which is where a range error
                // will point.
                sum.column = tokens_[t.a].start;
                break;
            }
        }
        // A displacement beside registers is written with a sign; a [REL x] with no register
        // writes x unsigned.
        const bool signedTerm = !(rel && registers.empty());
        // Example: [ebx+label+4] with label at 0x1000 becomes the prefix "ebx" and a signed slot
        // of 0x1004, written [ebx+01004].
        replacements_.push_back({tokens_[a].start, tokens_[b - 1].end, registers, addSlot(std::move(sum)), signedTerm});
        return true;
    }

    bool operand(size_t a, size_t b) {
        bool any = false;
        for (size_t i = a; i < b; ++i) {
            // Each bracketed part is read as memory up to its first "]"; an operand with any
            // brackets is never read as an immediate.
            if (tokens_[i].kind != TokenKind::LeftBracket) continue;
            any = true;
            size_t j = i + 1;
            while (j < b && tokens_[j].kind != TokenKind::RightBracket) ++j;
            if (!memory(i + 1, j)) return false;
            i = j;
        }
        return any || immediate(a, b);
    }

    bool operands(size_t a) {
        int depth = 0;
        size_t start = a;
        for (size_t i = a; i < tokens_.size(); ++i) {
            const TokenKind k = tokens_[i].kind;
            // Commas inside parentheses or brackets do not split operands.
            if (k == TokenKind::LeftParen || k == TokenKind::LeftBracket) ++depth;
            if (k == TokenKind::RightParen || k == TokenKind::RightBracket) --depth;
            if (k == TokenKind::Comma && depth == 0) {
                if (!operand(start, i)) return false;
                start = i + 1;
            }
        }
        // The last operand runs to the end of the tokens, so every command with a mnemonic gets at
        // least one operand() call; an empty one returns true.
        return operand(start, tokens_.size());
    }

    CommandTemplate finish(std::string_view line, size_t begin, size_t end) {
        out_.written = line.substr(begin, end - begin);
        out_.begin = begin;
        if (!replacements_.empty()) {
            size_t at = begin;
            for (Replacement& r : replacements_) {
                // Text between replacements is copied from the line with slot -1 and its own
                // source range, so columns can be mapped back.
                rw_.pieces.push_back({std::string(line.substr(at, r.begin - at)), -1, false, at, r.begin});
                rw_.pieces.push_back({std::move(r.prefix), r.slot, r.signedTerm, r.begin, r.end});
                at = r.end;
            }
            rw_.pieces.push_back({std::string(line.substr(at, end - at)), -1, false, at, end});
        }
        // A command with neither slots nor unknown names keeps a null rewrite.
        if (!rw_.pieces.empty() || !rw_.otherNames.empty()) {
            out_.rewrite = std::make_unique<CommandRewrite>(std::move(rw_));
        }
        return std::move(out_);
    }

    CommandTemplate& out() { return out_; }
    bool failed() const { return failed_; }

private:
    int addSlot(Expression e) {
        rw_.slots.push_back(std::move(e));
        return static_cast<int>(rw_.slots.size() - 1);
    }

    std::span<const Token> tokens_;
    const LabelResolver& labels_;
    ExprError& error_;
    CommandTemplate out_;
    CommandRewrite rw_;
    std::vector<Replacement> replacements_;
    bool failed_ = false;  // a name that can only be a label (".x") is none
};

// "-0" or "0" ("+0" for a displacement), then the digits in upper case hex.
void appendNumber(std::string& text, uint64_t value, bool signedTerm) {
    // Values are read as signed, so a two's complement -16 is written "-010" and not as 16 hex
    // digits.
    const bool negative = static_cast<int64_t>(value) < 0;
    uint64_t magnitude = negative ? 0 - value : value;
    char digits[20];
    size_t at = sizeof digits;
    do {
        digits[--at] = "0123456789ABCDEF"[magnitude & 15];
        magnitude >>= 4;
    } while (magnitude != 0);
    // A leading 0 keeps a value such as 255 from starting with a letter: it is written 0FF.
    digits[--at] = '0';
    // Twenty characters hold the 16 digits of the largest magnitude, plus the 0 and a sign.
    if (negative || signedTerm) digits[--at] = negative ? '-' : '+';
    text.append(digits + at, sizeof digits - at);
}

bool fits32(uint64_t value) {
    const int64_t s = static_cast<int64_t>(value);
    // Accepts anything a 32-bit field holds, read signed or unsigned: -1 (all 64 bits set) and
    // 0xFFFFFFFF fit, but 0x100000000 does not.
    return s >= INT32_MIN && s <= static_cast<int64_t>(UINT32_MAX);
}

}  // namespace

bool slotFits(uint64_t value, bool wide) { return wide || fits32(value); }
void appendSlotValue(std::string& text, uint64_t value, bool signedTerm) { appendNumber(text, value, signedTerm); }

std::optional<CommandTemplate> readCommand(std::string_view line, size_t begin, size_t end,
                                           std::span<const Token> tokens, const LabelResolver& labels,
                                           ExprError& error) {
    CommandReader reader(tokens, labels, error);
    if (!tokens.empty() && tokens[0].kind == TokenKind::Identifier) {
        const std::string mnemonic = lowerCase(tokens[0].text);
        // Any member of the LOOP/JCXZ family marks the command as short-only, whatever its case.
        for (std::string_view j : kShortOnlyJumps) reader.out().shortJump |= mnemonic == j;
        // Operands start after the mnemonic, and a dotted unknown name fails the command even when
        // the operands parsed; a command whose first token is no identifier skips operand reading
        // altogether.
        if (!reader.operands(1) || reader.failed()) return std::nullopt;
    }
    return reader.finish(line, begin, end);
}

std::optional<std::string> commandText(const CommandTemplate& command, std::span<const uint64_t> values,
                                       ExprError& error, bool wide) {
    std::string text;
    for (const CommandPiece& p : command.pieces()) {
        text += p.text;
        if (p.slot < 0) continue;
        const uint64_t v = values[static_cast<size_t>(p.slot)];
        // Outside 64-bit code, a value beyond 32 bits stops the command, with the error at the
        // slot's expression column.
        if (!wide && !fits32(v)) {
            char shown[24];
            std::snprintf(shown, sizeof shown, "%llX", static_cast<unsigned long long>(v));
            error = {command.slots()[static_cast<size_t>(p.slot)].column,
                     "value 0x" + std::string(shown) + " does not fit in 32 bits"};
            return std::nullopt;
        }
        appendNumber(text, v, p.signedTerm);
    }
    return text;
}

size_t sourceColumn(const CommandTemplate& command, std::span<const uint64_t> values, size_t position) {
    if (command.pieces().empty()) {
        // Without pieces, the position maps straight into the written command, clamped to its end.
        return command.begin + std::min(position, command.written.size());
    }
    size_t at = 0;
    for (const CommandPiece& p : command.pieces()) {
        std::string rendered = p.text;
        if (p.slot >= 0) appendNumber(rendered, values[static_cast<size_t>(p.slot)], p.signedTerm);
        // Each piece is rendered again with the same values, which keeps the offsets in step with
        // commandText's result.
        if (p.slot >= 0 && position >= at + p.text.size() && position <= at + rendered.size()) {
            return command.slots()[static_cast<size_t>(p.slot)]
                .column;  // the engine stopped in or just after the value
        }
        // Example: for pieces "mov eax, " and a slot rendered "010", positions 9 to 12 report the
        // slot's expression column, while position 5 maps to the first piece's start plus 5.
        if (position < at + rendered.size()) return p.sourceBegin + (position - at);
        at += rendered.size();
    }
    // A position past all the rendered text points at the end of the last piece.
    return command.pieces().back().sourceEnd;
}

}  // namespace kovrel::core
