#include "core/snippet.h"

#include <algorithm>
#include <cstdio>

#include "core/command_assembly.h"
#include "core/plain_command.h"
#include "core/snippet_program.h"
#include "core/source_statements.h"

namespace kovrel::core {
namespace {

constexpr char kNop = '\x90';
constexpr uint64_t kAddressLimit32 = uint64_t{1} << 32;
constexpr uint64_t kAlignLimit = uint64_t{1} << 31;

// Where the mode's addresses end: code may reach it but not pass it. 64-bit code may fill
// the whole space; past its end the address wraps below the start.
struct AddressSpace {
    uint64_t end;  // 0: 2^64
    const char* pastEnd;
};
AddressSpace addressSpace(int bits) {
    if (bits == 64) return {0, "the code runs past address FFFFFFFFFFFFFFFF"};
    return {kAddressLimit32, "the code runs past address FFFFFFFF"};
}
// Code from `start` that reached `address` lies past the end.
bool runsPast(const AddressSpace& space, uint64_t start, uint64_t address) {
    if (space.end == 0) return address < start && address != 0;
    return address > space.end;
}

// What a statement made on the last pass, and what it was made from.
struct StatementState {
    static constexpr uint32_t kNone = UINT32_MAX;
    std::string bytes;      // all of the statement's bytes
    uint64_t address = 0;   // where its command was last given to the engine
    uint32_t more = kNone;  // its CommandState, for a command with slots or a jump
    bool made = false;
    bool relative = false;  // a jump: its bytes depend on its address
};

// What only commands with slots and jumps keep.
struct CommandState {
    std::string text;  // the command last given to the engine, when it has slots
    // A jump whose distance field ends it (1 or 4 bytes; 0: the engine makes it again):
    // where it goes, the value of its one slot then, and whether it was near although a short
    // distance fit (CALL, LONG, the first form), which no distance changes.
    uint8_t field = 0;
    bool nearAlways = false;
    uint64_t target = 0;
    uint64_t slotValue = 0;
};

struct Fault {
    size_t offset;
    std::string message;
    bool settled;  // the same on every pass: report at once
};

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

// A name that reads as hex digits was most likely meant as a number.
std::string undefinedName(std::string_view name) {
    std::string message = "undefined label " + std::string(name);
    const bool digits = name.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
    if (digits) message += " (a number starts with a digit: 0" + std::string(name) + ")";
    return message;
}

class Assembler {
public:
    // `start`: where the program's first byte lies (the base, or later for a part of a snippet).
    Assembler(const core::Assembler& assemble, const Program& program, const SnippetOptions& options, uint64_t start)
        : assemble_(assemble),
          space_(addressSpace(options.bits)),
          program_(program),
          options_(options),
          start_(start),
          states_(program.statements.size()),
          labels_(program.labels.size()),
          placedIn_(program.labels.size()),
          starts_(program.items.size()) {}

    // One pass over the whole snippet; the first fault, if any.
    // `moved`: a label or a statement lies elsewhere than on the pass before.
    std::optional<std::pair<size_t, Fault>> pass(uint32_t number, bool& moved, bool& usedUnknown) {
        Walk w{number, start_, false, false, false, std::nullopt};
        if (number == 1 || runs_.empty()) {
            for (size_t i = 0; i < program_.items.size(); ++i) {
                if (std::optional<std::pair<size_t, Fault>> stop = step(i, w)) return stop;
            }
        } else {
            for (const Run& run : runs_) {
                if (std::optional<std::pair<size_t, Fault>> stop = skip(run, w)) return stop;
            }
        }
        moved = w.moved;
        usedUnknown = w.usedUnknown;
        if (number == 1) findRuns();
        return std::move(w.first);
    }

    const LargeVector<StatementState>& states() const { return states_; }
    const std::vector<uint64_t>& labels() const { return labels_; }
    uint32_t lastMoved() const { return lastMoved_; }

private:
    // Where a pass stands.
    struct Walk {
        uint32_t number;
        uint64_t address;
        bool moved = false;
        bool usedUnknown = false;
        bool labelMoved = false;
        std::optional<std::pair<size_t, Fault>> first;  // the first fault that may yet go away
    };

    // Items [begin, end): one label or statement that is made again on every pass, or a run of
    // statements whose bytes are final (made, no label or "$" read, no jump), which later
    // passes step over in one go.
    struct Run {
        uint32_t begin, end;
        uint64_t bytes;  // of a run of final statements; 0 for a single other item
        bool final;
    };

    // Item i on this pass; a fault that ends the pass at once.
    std::optional<std::pair<size_t, Fault>> step(size_t i, Walk& w) {
        const ProgramItem& item = program_.items[i];
        const int64_t shift = static_cast<int64_t>(w.address - starts_[i]);
        if (w.number > 1 && shift != 0) w.moved = true;
        starts_[i] = w.address;
        if (item.isLabel) {
            if (placedIn_[item.index] == 0 || labels_[item.index] != w.address) {
                if (!w.labelMoved) lastMoved_ = item.index;
                w.labelMoved = w.moved = true;
            }
            labels_[item.index] = w.address;
            placedIn_[item.index] = w.number;
            return std::nullopt;
        }
        StatementState& state = states_[item.index];
        EvalContext context{labels_, placedIn_, w.number, shift, w.address, options_.base, false};
        std::optional<Fault> fault = make(program_.statements[item.index], state, context);
        w.usedUnknown |= context.usedUnknown;
        if (fault) {
            if (fault->settled) return std::pair{size_t{item.index}, std::move(*fault)};
            if (!w.first) w.first = std::pair{size_t{item.index}, std::move(*fault)};
        }
        w.address += state.bytes.size();
        total_ = w.address - options_.base;
        const bool past = runsPast(space_, options_.base, w.address);
        if (past || total_ > kMaxSnippetBytes) {
            return std::pair{size_t{item.index},
                             Fault{program_.statements[item.index].begin,
                                   past ? space_.pastEnd : "the snippet makes more than 64 MiB", true}};
        }
        return std::nullopt;
    }

    std::optional<std::pair<size_t, Fault>> skip(const Run& run, Walk& w) {
        if (!run.final) return step(run.begin, w);
        // The run moves as a whole: its first item tells how far.
        const uint64_t from = w.address;
        const uint64_t to = from + run.bytes;
        const bool plainRange = from >= options_.base && to >= from && !runsPast(space_, options_.base, to) &&
                                to - options_.base <= kMaxSnippetBytes;
        if (!plainRange) {  // an end lies inside the run: find the statement where, item by item
            for (uint32_t i = run.begin; i < run.end; ++i) {
                if (std::optional<std::pair<size_t, Fault>> stop = step(i, w)) return stop;
            }
            return std::nullopt;
        }
        if (from != starts_[run.begin]) w.moved = true;
        starts_[run.begin] = from;
        w.address = to;
        total_ = to - options_.base;
        return std::nullopt;
    }

    // After the first pass: the runs later passes take.
    void findRuns() {
        runs_.clear();
        for (uint32_t i = 0; i < program_.items.size(); ++i) {
            const ProgramItem& item = program_.items[i];
            const StatementState* state = item.isLabel ? nullptr : &states_[item.index];
            const bool final =
                state != nullptr && state->made && !state->relative && !program_.statements[item.index].dependsOnPlace;
            if (!final) {
                runs_.push_back({i, i + 1, 0, false});
            } else if (!runs_.empty() && runs_.back().final) {
                runs_.back().end = i + 1;
                runs_.back().bytes += state->bytes.size();
            } else {
                runs_.push_back({i, i + 1, state->bytes.size(), true});
            }
        }
    }

    std::optional<Fault> make(const Statement& st, StatementState& state, EvalContext& context) {
        if (state.made && !st.dependsOnPlace && !state.relative) return std::nullopt;  // as before
        // A jump as written that lies where it lay: the same distance, the same bytes.
        if (state.made && st.plain && state.address == context.dollar) return std::nullopt;
        const uint64_t address = context.dollar;
        if (st.kind == StatementKind::Command && st.repeat() == nullptr) {
            // One command: its bytes are replaced only when it is given to the engine again.
            std::optional<Fault> fault = command(st, state, context, address, state.bytes);
            if (!fault) state.made = true;
            return fault;
        }
        uint64_t count = 1;
        ExprError error{};
        if (const Expression* repeat = st.repeat()) {
            const std::optional<uint64_t> n = evaluate(*repeat, context, error);
            if (!n) return Fault{error.column, error.message, !st.dependsOnPlace};
            if (static_cast<int64_t>(*n) < 0 || *n > kMaxSnippetBytes) {
                return Fault{repeat->column, "times needs a count from 0 to " + hex(kMaxSnippetBytes) + "h",
                             !st.dependsOnPlace};
            }
            count = *n;
        }
        std::string bytes;
        // "$" stays the statement's start in every repetition, as in NASM.
        for (uint64_t i = 0; i < count; ++i) {
            const size_t before = bytes.size();
            if (std::optional<Fault> f = makeOnce(st, state, context, address + before, bytes)) return f;
            // The same bytes again, unless they depend on where they lie (a jump).
            if (!state.relative && i == 0 && count > 1) {
                const size_t one = bytes.size() - before;
                if (one != 0 && one * count > kMaxSnippetBytes) {
                    return Fault{st.begin, "the snippet makes more than 64 MiB", true};
                }
                bytes.reserve(one * count);
                for (uint64_t k = 1; k < count; ++k) bytes.append(bytes, before, one);
                break;
            }
            if (bytes.size() > kMaxSnippetBytes) return Fault{st.begin, "the snippet makes more than 64 MiB", true};
        }
        state.bytes = std::move(bytes);
        state.made = true;
        return std::nullopt;
    }

    std::optional<Fault> makeOnce(const Statement& st, StatementState& state, EvalContext& context, uint64_t here,
                                  std::string& bytes) {
        ExprError error{};
        switch (st.kind) {
            case StatementKind::Data:
                if (!emitData(st.parts->data, context, bytes, error))
                    return Fault{error.column, error.message, !st.dependsOnPlace};
                return std::nullopt;
            case StatementKind::Align: {
                const Expression& alignment = st.parts->alignment;
                const std::optional<uint64_t> n = evaluate(alignment, context, error);
                if (!n) return Fault{error.column, error.message, !alignment.usesLabels};
                if (*n == 0 || (*n & (*n - 1)) != 0 || *n > kAlignLimit) {
                    return Fault{alignment.column, "align needs a power of two up to 80000000h", !alignment.usesLabels};
                }
                bytes.append((*n - here % *n) % *n, kNop);
                return std::nullopt;
            }
            case StatementKind::Command: return command(st, state, context, here, bytes);
        }
        return std::nullopt;
    }

    std::optional<Fault> command(const Statement& st, StatementState& state, EvalContext& context, uint64_t address,
                                 std::string& bytes) {
        if (space_.end != 0 && address >= space_.end) return Fault{st.begin, space_.pastEnd, true};
        if (st.labelOperand) return labelCommand(st, state, context, address);
        const CommandTemplate& c = st.command();
        const std::span<const Expression> slotExpressions = c.slots();
        uint64_t values[8];
        std::vector<uint64_t> many;
        std::span<uint64_t> slots(values, slotExpressions.size() <= 8 ? slotExpressions.size() : 0);
        if (slotExpressions.size() > 8) {
            many.resize(slotExpressions.size());
            slots = many;
        }
        ExprError error{};
        for (size_t i = 0; i < slotExpressions.size(); ++i) {
            const std::optional<uint64_t> v = evaluate(slotExpressions[i], context, error);
            if (!v) return Fault{error.column, error.message, !st.dependsOnPlace};
            slots[i] = *v;
        }
        // A command without slots is given as written (its one piece); one with slots is
        // written out again and given anew only when its text changed.
        std::string written;
        if (!slotExpressions.empty()) {
            std::optional<std::string> text = commandText(c, slots, error, options_.bits == 64);
            if (!text) return Fault{error.column, error.message, !st.dependsOnPlace};
            written = std::move(*text);
        }
        // The bytes of the last pass serve again when nothing they were made from changed
        // (not for repeated statements, whose bytes are many commands').
        CommandState* more = slotExpressions.empty() ? known(state) : &commandState(state);
        const bool again = st.repeat() != nullptr || !state.made ||
                           (!slotExpressions.empty() && written != more->text) ||
                           (state.relative && state.address != address);
        const bool inPlace = &bytes == &state.bytes;
        if (!again) {
            if (!inPlace) bytes = state.bytes;
            return std::nullopt;
        }
        // A jump that keeps its form only needs its distance written again.
        if (inPlace && more != nullptr && more->field != 0 &&
            moveJump(state, *more, address, more->target + (slots.empty() ? 0 : slots[0] - more->slotValue))) {
            if (!slots.empty()) {
                more->slotValue = slots[0];
                more->text = std::move(written);
            }
            return std::nullopt;
        }
        const char* text = written.c_str();
        if (slotExpressions.empty()) {  // the engine reads to a NUL
            text = scratch_.assign(st.parts ? c.written : st.written()).c_str();
        }
        const CommandResult r = assembleCommand(assemble_, text, address, options_.shortest);
        if (r.length <= 0) return engineFault(st, slots, r, address, !st.dependsOnPlace && !r.relative());
        state.relative = r.relative();
        if (!slotExpressions.empty()) more->text = std::move(written);
        state.address = address;
        if (inPlace) bytes.clear();
        bytes.append(reinterpret_cast<const char*>(r.model.codeBytes),
                     std::min<size_t>(static_cast<size_t>(r.length), sizeof r.model.codeBytes));
        if (inPlace && (more != nullptr || state.relative)) noteJump(state, commandState(state), r.model, slots);
        return std::nullopt;
    }

    // A command whose one operand is a label: the regular way without a template (never repeated).
    std::optional<Fault> labelCommand(const Statement& st, StatementState& state, EvalContext& context,
                                      uint64_t address) {
        uint64_t value = context.dollar;
        if (context.placedIn[st.label] == context.pass) {
            value = context.labels[st.label];
        } else if (context.placedIn[st.label] != 0) {
            value = context.labels[st.label] + static_cast<uint64_t>(context.shift);
        } else {
            context.usedUnknown = true;
        }
        const uint64_t slots[] = {value};
        if (!slotFits(value, options_.bits == 64)) {
            ExprError error{};
            commandText(readLabelCommand(program_, st), slots, error, false);
            return Fault{error.column, error.message, false};
        }
        CommandState& more = commandState(state);
        if (state.made && value == more.slotValue && !(state.relative && state.address != address)) {
            return std::nullopt;
        }
        if (state.made && more.field != 0 && moveJump(state, more, address, more.target + (value - more.slotValue))) {
            more.slotValue = value;
            return std::nullopt;
        }
        scratch_.assign(st.written().substr(0, labelOperandAt(st)));
        appendSlotValue(scratch_, value, false);
        const CommandResult r = assembleCommand(assemble_, scratch_.c_str(), address, options_.shortest);
        if (r.length <= 0) return engineFault(readLabelCommand(program_, st), slots, r, address, false);
        state.relative = r.relative();
        state.address = address;
        state.bytes.assign(reinterpret_cast<const char*>(r.model.codeBytes),
                           std::min<size_t>(static_cast<size_t>(r.length), sizeof r.model.codeBytes));
        noteJump(state, more, r.model, slots);
        more.slotValue = value;
        return std::nullopt;
    }

    CommandState* known(StatementState& state) {
        return state.more == StatementState::kNone ? nullptr : &commands_[state.more];
    }
    CommandState& commandState(StatementState& state) {
        if (state.more == StatementState::kNone) {
            state.more = static_cast<uint32_t>(commands_.size());
            commands_.emplace_back();
        }
        return commands_[state.more];
    }

    // After the engine made a lone command: whether it is a jump whose distance field ends it.
    void noteJump(const StatementState& state, CommandState& more, const AsmModel& model,
                  std::span<const uint64_t> slots) {
        more.field = 0;
        const size_t n = state.bytes.size();
        const auto size = static_cast<size_t>(model.jumpSize);
        if (!options_.direct || slots.size() > 1 || (size != 1 && size != 4) ||
            static_cast<size_t>(model.jumpPosition) + size != n) {
            return;
        }
        uint32_t raw = 0;
        for (size_t i = size; i-- > 0;) raw = raw << 8 | static_cast<uint8_t>(state.bytes[n - size + i]);
        const int64_t distance = size == 1 ? int8_t(raw) : int32_t(raw);
        more.field = static_cast<uint8_t>(size);
        more.nearAlways = size == 4 && distance >= -128 && distance <= 127;
        more.target = state.address + n + static_cast<uint64_t>(distance);
        more.slotValue = slots.empty() ? 0 : slots[0];
    }

    // The jump made at `address` to `target` in the form it has; false when the engine must
    // choose the form (a short jump that no longer reaches, a near one that a short one now
    // reaches, a distance past 2 GiB in 64-bit code).
    bool moveJump(StatementState& state, CommandState& more, uint64_t address, uint64_t target) {
        const size_t n = state.bytes.size();
        const uint64_t raw = target - (address + n);
        const int64_t distance = options_.bits == 64 ? static_cast<int64_t>(raw) : int32_t(uint32_t(raw));
        const bool shortReaches = distance >= -128 && distance <= 127;
        if (more.field == 1 && !shortReaches) return false;
        if (more.field == 4 && ((shortReaches && !more.nearAlways) || distance != int32_t(distance))) return false;
        for (size_t i = 0; i < more.field; ++i) state.bytes[n - more.field + i] = static_cast<char>(raw >> (8 * i));
        state.address = address;
        more.target = target;
        return true;
    }

    Fault engineFault(const Statement& st, std::span<const uint64_t> slots, const CommandResult& r, uint64_t address,
                      bool settled) {
        if (st.plain) return engineFault(readPlainCommand(st), slots, r, address, settled);
        return engineFault(st.command(), slots, r, address, settled);
    }

    Fault engineFault(const CommandTemplate& c, std::span<const uint64_t> slots, const CommandResult& r,
                      uint64_t address, bool settled) {
        const size_t at = sourceColumn(c, slots, static_cast<size_t>(r.errorPosition));
        // The engine stopped at a name that is neither a label nor one of its own words.
        for (const NameUse& n : c.otherNames()) {
            if (at >= n.begin && at <= n.end) return {n.begin, undefinedName(n.name), true};
        }
        if (c.shortJump && c.slots().size() == 1) {
            // Counted from the end of the two-byte form.
            const int64_t distance = static_cast<int64_t>(slots[0] - address - 2);
            if (distance < -128 || distance > 127) {
                return {c.slots()[0].column,
                        "short jump out of range: the target lies " + std::to_string(distance) +
                            " bytes past the jump; one byte reaches -128 to 127",
                        settled};
            }
        }
        return {at, r.message, settled};
    }

    const core::Assembler& assemble_;
    AddressSpace space_;
    const Program& program_;
    const SnippetOptions& options_;
    uint64_t start_;
    LargeVector<StatementState> states_;
    std::vector<uint64_t> labels_;
    std::vector<uint32_t> placedIn_;
    LargeVector<uint64_t> starts_;  // where each item lay on the last pass
    uint64_t total_ = 0;
    uint32_t lastMoved_ = 0;  // the first label that moved on the last pass
    LargeVector<Run> runs_;
    LargeVector<CommandState> commands_;  // of the statements that need one (no reference kept over a call)
    std::string scratch_;                 // a command as written, with its NUL
};

SnippetError faultAt(const Program& program, size_t statement, Fault fault) {
    const Statement& st = program.statements[statement];
    return {st.line, fault.offset, std::move(fault.message), std::string(st.lineText),
            std::string(st.lineText.substr(st.begin, st.end - st.begin))};
}

Snippet collect(const Program& program, const Assembler& assembler, const SnippetOptions& options) {
    Snippet out;
    if (options.listing) out.lines.reserve(program.statements.size());
    size_t total = 0;
    for (const StatementState& state : assembler.states()) total += state.bytes.size();
    out.code.reserve(total);
    uint64_t address = options.base;
    for (const ProgramItem& item : program.items) {
        if (item.isLabel) continue;
        const std::string& bytes = assembler.states()[item.index].bytes;
        const Statement& st = program.statements[item.index];
        if (options.listing) {
            out.lines.push_back({address, out.code.size(), bytes.size(),
                                 std::string(st.lineText.substr(st.begin, st.end - st.begin)), st.line});
        }
        out.code.insert(out.code.end(), bytes.begin(), bytes.end());
        address += bytes.size();
    }
    for (size_t i = 0; i < program.labels.size(); ++i) {
        out.labels.push_back({program.labels[i].name, assembler.labels()[i], program.labels[i].line});
    }
    return out;
}

// One statement of a snippet without labels, read on its own and made at `address`; false on
// any fault.
bool readAlone(const core::Assembler& assemble, std::string_view statement, uint64_t address,
               const SnippetOptions& options, std::vector<uint8_t>& code) {
    SnippetError error;
    const std::optional<Program> program = readProgram(statement, error);
    if (!program || !program->labels.empty() || program->statements.size() != 1) return false;
    Assembler assembler(assemble, *program, options, address);
    bool moved = false, usedUnknown = false;
    if (assembler.pass(1, moved, usedUnknown) || usedUnknown) return false;
    const std::string& bytes = assembler.states()[0].bytes;
    code.insert(code.end(), bytes.begin(), bytes.end());
    return true;
}

// A snippet that defines no label: every address is known when its statement is reached, so
// one pass in order makes the final bytes, streamed into the result. Commands that need no
// reading go to the engine as written. Nothing when a label is defined or a statement fails:
// the full way then gives the result or the error.
std::optional<Snippet> assembleInOrder(const core::Assembler& assemble, std::string_view text,
                                       const SnippetOptions& options) {
    const AddressSpace space = addressSpace(options.bits);
    Snippet out;
    out.code.reserve(text.size() / 2 + 16);  // about the bytes of typical commands
    std::string command;
    uint64_t address = options.base;
    const bool made = forEachStatement(text, [&](const SourceStatement& s) {
        const std::string_view written = s.lineText.substr(s.begin, s.end - s.begin);
        const size_t before = out.code.size();
        size_t colon = 0;
        if (isPlainCommand(written)) {
            if (space.end != 0 && address >= space.end) return false;
            command.assign(written);  // the engine reads to a NUL
            const CommandResult r = assembleCommand(assemble, command.c_str(), address, options.shortest);
            if (r.length <= 0) return false;
            const size_t length = std::min<size_t>(static_cast<size_t>(r.length), sizeof r.model.codeBytes);
            out.code.insert(out.code.end(), r.model.codeBytes, r.model.codeBytes + length);
        } else if (labelAt(s.lineText, s.begin, s.end, colon) != s.begin ||
                   !readAlone(assemble, written, address, options, out.code)) {
            return false;
        }
        if (options.listing)
            out.lines.push_back({address, before, out.code.size() - before, std::string(written), s.line});
        address = options.base + out.code.size();
        return !runsPast(space, options.base, address) && out.code.size() <= kMaxSnippetBytes;
    });
    if (!made) return std::nullopt;
    out.passes = 1;
    return out;
}

Snippet assembleWith(const core::Assembler& assemble, std::string_view text, const SnippetOptions& options) {
    Snippet result;
    if (std::optional<std::string> message = unsupportedBits(options.bits)) {
        result.error = SnippetError{0, 0, std::move(*message), {}, {}};
        return result;
    }
    if (options.direct) {
        if (std::optional<Snippet> made = assembleInOrder(assemble, text, options)) return std::move(*made);
    }
    SnippetError error;
    const std::optional<Program> program = readProgram(text, error, options.direct);
    if (!program) {
        result.error = std::move(error);
        return result;
    }
    Assembler assembler(assemble, *program, options, options.base);
    for (int pass = 0; pass < kMaxSnippetPasses; ++pass) {
        bool moved = false, usedUnknown = false;
        std::optional<std::pair<size_t, Fault>> fault =
            assembler.pass(static_cast<uint32_t>(pass + 1), moved, usedUnknown);
        const bool stable = pass == 0 ? !usedUnknown : !moved;
        if (fault && (fault->second.settled || stable || pass + 1 == kMaxSnippetPasses)) {
            result.error = faultAt(*program, fault->first, std::move(fault->second));
            result.passes = pass + 1;
            return result;
        }
        if (!fault && stable) {
            result = collect(*program, assembler, options);
            result.passes = pass + 1;
            return result;
        }
    }
    const LabelDefinition& label = program->labels[assembler.lastMoved()];
    result.error =
        SnippetError{label.line,
                     label.offset,
                     "the sizes did not settle after " + std::to_string(kMaxSnippetPasses) + " passes: label " +
                         label.name + " still moves (a size that depends on itself, through times, align or jumps)",
                     std::string(label.lineText),
                     {}};
    result.passes = kMaxSnippetPasses;
    return result;
}

}  // namespace

std::optional<std::string> unsupportedBits(int bits) {
    if (bits == 32 || bits == 64) return std::nullopt;
    return "bits must be 32 or 64, not " + std::to_string(bits);
}

Snippet assembleSnippet(AssembleWithFn assemble, std::string_view text, const SnippetOptions& options) {
    if (options.bits == 64) {
        Snippet result;
        result.error = SnippetError{0, 0, "64-bit mode needs the engine's AssembleEx", {}, {}};
        return result;
    }
    return assembleWith(toolAssembler(assemble), text, options);
}

Snippet assembleSnippet(AssembleExFn assemble, std::string_view text, const SnippetOptions& options) {
    return assembleWith(toolAssembler(assemble, options.bits == 64 ? ZandrelMode64 : ZandrelMode32), text, options);
}

}  // namespace kovrel::core
