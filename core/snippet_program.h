// A snippet read once: its label definitions and its statements in order, every expression
// in postfix form with label references resolved (local ".x" under the last global label).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command_template.h"
#include "core/data_directive.h"
#include "core/expression.h"
#include "core/large_allocator.h"
#include "core/snippet.h"

namespace kovrel::core {

enum class StatementKind : uint8_t { Command, Data, Align };

// What only some statements have.
struct StatementParts {
    std::optional<Expression> repeat;  // "times N"
    DataDirective data;
    Expression alignment;
    CommandTemplate command;  // a command that was read
};

struct Statement {
    StatementKind kind;
    bool dependsOnPlace = false;  // reads labels or "$": evaluated again on every pass
    bool plain = false;           // a command given as written, not read (see plain_command.h)
    // A command whose one operand is a global label's name, after its words ("JNZ again",
    // "JMP SHORT done"): given as written with the label's address in place of its name, not
    // read (readLabelCommand gives its template when an error needs it).
    bool labelOperand = false;
    uint32_t label = 0;  // that label
    size_t line;
    std::string_view lineText;
    size_t begin, end;  // the statement after its labels
    std::unique_ptr<StatementParts> parts;

    std::string_view written() const { return lineText.substr(begin, end - begin); }
    // A command that was read; a plain one (or none) has no slots and no names of its own.
    const CommandTemplate& command() const { return parts ? parts->command : kNoTemplate; }
    const Expression* repeat() const { return parts && parts->repeat ? &*parts->repeat : nullptr; }
    StatementParts& ensureParts() {
        if (!parts) parts = std::make_unique<StatementParts>();
        return *parts;
    }

private:
    static const CommandTemplate kNoTemplate;
};

struct LabelDefinition {
    std::string name;
    size_t line;
    size_t offset;
    std::string_view lineText;
};

struct ProgramItem {
    bool isLabel;
    uint32_t index;  // into labels or statements
};

struct Program {
    LargeVector<Statement> statements;
    std::vector<LabelDefinition> labels;
    LargeVector<ProgramItem> items;
};

// "name:" at `at` in line[at, end): the name's end (`colon` then where the colon stands), or
// `at` when no label is defined there.
size_t labelAt(std::string_view line, size_t at, size_t end, size_t& colon);

// With `skipPlain`, commands the engine takes as written are not read: `command` has only
// `written` and `begin` (readPlainCommand gives the rest when an error needs it).
std::optional<Program> readProgram(std::string_view text, SnippetError& error, bool skipPlain = true);

// The full template of a plain statement (its names that are no register, for errors).
CommandTemplate readPlainCommand(const Statement& statement);

// Where a label-operand statement's label name starts in its statement text.
size_t labelOperandAt(const Statement& statement);

// The full template of a label-operand statement, read as the reader reads it.
CommandTemplate readLabelCommand(const Program& program, const Statement& statement);

}  // namespace kovrel::core
