// A command of a snippet as the engine will read it: the text as written, with every
// expression the engine does not read itself (labels, "$", operators, parentheses, character
// constants) turned into a slot that each pass fills with a number. Operands that name a
// register are the engine's; inside brackets, the constant terms beside the registers are
// summed into one displacement.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/expression.h"

namespace kovrel::core {

struct CommandPiece {
    std::string text;         // written before the slot
    int slot = -1;            // index into slots, or -1
    bool signedTerm = false;  // the slot is a displacement: written "+N" or "-N"
    size_t sourceBegin = 0;   // where the piece stands in the line
    size_t sourceEnd = 0;
};

struct NameUse {
    std::string_view name;
    size_t begin, end;
};

// What only some commands have; most are given to the engine as written.
struct CommandRewrite {
    std::vector<CommandPiece> pieces;  // only when there are slots
    std::vector<Expression> slots;
    std::vector<NameUse> otherNames;  // operand names that are no label nor register (typos?)
};

struct CommandTemplate {
    std::string_view written;  // the command as written (in the snippet's text)
    size_t begin = 0;          // where it stands in its line
    bool shortJump = false;    // LOOP/JCXZ family or "short": one-byte distance only
    std::unique_ptr<CommandRewrite> rewrite;

    std::span<const CommandPiece> pieces() const { return rewrite ? rewrite->pieces : std::span<const CommandPiece>(); }
    std::span<const Expression> slots() const { return rewrite ? rewrite->slots : std::span<const Expression>(); }
    std::span<const NameUse> otherNames() const { return rewrite ? rewrite->otherNames : std::span<const NameUse>(); }
};

// Reads line[begin, end), whose tokens are given. An expression of the snippet's own syntax
// that does not parse is an error; anything else the engine judges.
std::optional<CommandTemplate> readCommand(std::string_view line, size_t begin, size_t end,
                                           std::span<const Token> tokens, const LabelResolver& labels,
                                           ExprError& error);

// The slot values must fit 32 bits, signed or not (any 64-bit value when `wide`, as in 64-bit
// code, where the engine judges the operand); otherwise `error` names the slot.
std::optional<std::string> commandText(const CommandTemplate& command, std::span<const uint64_t> values,
                                       ExprError& error, bool wide = false);

// One slot's value as commandText writes it: whether it may stand in the command, and its text.
bool slotFits(uint64_t value, bool wide);
void appendSlotValue(std::string& text, uint64_t value, bool signedTerm);

// The line column of a position in commandText's result.
size_t sourceColumn(const CommandTemplate& command, std::span<const uint64_t> values, size_t position);

}  // namespace kovrel::core
