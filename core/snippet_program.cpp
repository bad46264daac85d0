#include "core/snippet_program.h"

#include <algorithm>

#include "core/data_directive.h"
#include "core/plain_command.h"
#include "core/register_names.h"
#include "core/snippet_tokens.h"
#include "core/source_statements.h"

namespace kovrel::core {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Bit n: some label's full name has n characters (63: 63 or more).
uint64_t lengthBit(size_t length) { return uint64_t{1} << std::min<size_t>(length, 63); }

// Label names to their index: open addressing over the names the label list keeps.
class NameIndex {
public:
    explicit NameIndex(const std::vector<LabelDefinition>& labels) : labels_(labels) {}

    // Adds the name of labels[index]; an earlier label of that name instead, if there is one.
    std::optional<uint32_t> add(uint32_t index) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        const std::string& name = labels_[index].name;
        for (size_t at = hashOf(name, {}) & mask();; at = (at + 1) & mask()) {
            if (slots_[at] == 0) {
                slots_[at] = index + 1;
                ++count_;
                lengths_ |= lengthBit(name.size());
                return std::nullopt;
            }
            if (labels_[slots_[at] - 1].name == name) return slots_[at] - 1;
        }
    }

    // The label named `prefix` + `name`. Most names are registers, shorter or longer than any
    // label: no hashing for them.
    std::optional<uint32_t> find(std::string_view prefix, std::string_view name) const {
        const size_t size = prefix.size() + name.size();
        if (count_ == 0 || (lengths_ & lengthBit(size)) == 0) return std::nullopt;
        for (size_t at = hashOf(prefix, name) & mask(); slots_[at] != 0; at = (at + 1) & mask()) {
            const std::string_view label = labels_[slots_[at] - 1].name;
            if (label.size() == size && label.starts_with(prefix) && label.ends_with(name)) return slots_[at] - 1;
        }
        return std::nullopt;
    }

    uint64_t lengths() const { return lengths_; }

private:
    // FNV-1a over both parts, as over their concatenation.
    static uint64_t hashOf(std::string_view a, std::string_view b) {
        uint64_t h = 14695981039346656037u;
        for (const char c : a) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
        for (const char c : b) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
        return h;
    }
    size_t mask() const { return slots_.size() - 1; }
    void grow() {
        std::vector<uint32_t> old(std::max<size_t>(16, slots_.size() * 2), 0);
        old.swap(slots_);
        for (const uint32_t slot : old) {
            if (slot == 0) continue;
            size_t at = hashOf(labels_[slot - 1].name, {}) & mask();
            while (slots_[at] != 0) at = (at + 1) & mask();
            slots_[at] = slot;
        }
    }

    const std::vector<LabelDefinition>& labels_;
    std::vector<uint32_t> slots_;  // label index + 1; 0: free
    size_t count_ = 0;
    uint64_t lengths_ = 0;
};

class Names : public LabelResolver {
public:
    explicit Names(const NameIndex& index) : index_(index) { lengths = index.lengths(); }
    void setScope(std::string_view scope) { scope_ = scope; }
    std::optional<uint32_t> find(std::string_view name) const override {
        return index_.find(name.starts_with('.') ? scope_ : std::string_view(), name);
    }

private:
    const NameIndex& index_;
    std::string_view scope_;  // the last global label
};

SnippetError errorAt(const SourceStatement& s, size_t offset, std::string message) {
    return {s.line, offset, std::move(message), std::string(s.lineText),
            std::string(s.lineText.substr(s.begin, s.end - s.begin))};
}

bool readStatement(Statement& st, const Names& names, std::vector<Token>& tokens, ExprError& error) {
    size_t begin = st.begin;
    tokenize(st.lineText, begin, st.end, tokens);
    size_t pos = 0;
    std::string word = tokens[0].kind == TokenKind::Identifier ? lowerCase(tokens[0].text) : "";
    if (word == "times") {
        pos = 1;
        std::optional<Expression> count = parseExpression(tokens, pos, names, error);
        if (!count) return false;
        st.dependsOnPlace = count->usesLabels || count->usesDollar;
        st.ensureParts().repeat = std::move(*count);
        if (pos >= tokens.size()) {
            error = {st.end, "a command or data after the count expected"};
            return false;
        }
        begin = tokens[pos].start;
        word = tokens[pos].kind == TokenKind::Identifier ? lowerCase(tokens[pos].text) : "";
        if (word == "times" || word == "align") {
            error = {begin, word + " cannot be repeated"};
            return false;
        }
    }
    if (word == "align") {
        ++pos;
        std::optional<Expression> n = parseExpression(tokens, pos, names, error);
        if (!n) return false;
        if (pos != tokens.size()) {
            error = {tokens[pos].start, "align takes one value"};
            return false;
        }
        st.kind = StatementKind::Align;
        st.dependsOnPlace = true;
        st.ensureParts().alignment = std::move(*n);
        return true;
    }
    if (const unsigned unit = dataUnit(word)) {
        std::optional<DataDirective> data = readData(unit, tokens, pos + 1, names, error);
        if (!data) return false;
        st.kind = StatementKind::Data;
        for (const DataItem& item : data->items) st.dependsOnPlace |= item.value.usesLabels || item.value.usesDollar;
        st.ensureParts().data = std::move(*data);
        return true;
    }
    std::optional<CommandTemplate> command =
        readCommand(st.lineText, begin, st.end, std::span<const Token>(tokens).subspan(pos), names, error);
    if (!command) return false;
    st.kind = StatementKind::Command;
    for (const Expression& e : command->slots()) st.dependsOnPlace |= e.usesLabels || e.usesDollar;
    st.ensureParts().command = std::move(*command);
    return true;
}

// Words of identifier characters apart by blanks: the command's name, size and distance words,
// then a global label's name. The reader makes exactly one slot of that name, the text before
// it as written, and no other names; anything else (a local name, whose meaning depends on its
// scope, too) is read.
std::optional<uint32_t> labelOperand(std::string_view statement, const Names& names) {
    size_t words = 0;
    std::string_view last;
    for (size_t i = 0; i < statement.size();) {
        if (isBlank(statement[i])) {
            ++i;
            continue;
        }
        if (!isIdentifierStart(statement[i])) return std::nullopt;
        size_t j = i + 1;
        while (j < statement.size() && isIdentifierChar(statement[j])) ++j;
        const std::string_view word = statement.substr(i, j - i);
        if (words == 0) {
            const std::string lower = lowerCase(word);
            if (dataUnit(lower) != 0 || lower == "times" || lower == "align") return std::nullopt;
        }
        if (words >= 2 && !isSizeOrDistance(last)) return std::nullopt;
        last = word;
        ++words;
        i = j;
    }
    if (words < 2 || last.starts_with('.') || statement.size() > UINT32_MAX) return std::nullopt;
    return names.find(last);
}

}  // namespace

const CommandTemplate Statement::kNoTemplate{};

size_t labelOperandAt(const Statement& statement) {
    const std::string_view written = statement.written();
    size_t at = written.size();
    while (at > 0 && isIdentifierChar(written[at - 1])) --at;
    return at;
}

namespace {

// A command already known to read (it was read once, or has no label in it) read again into
// its template with these names.
CommandTemplate readKnownCommand(const Statement& statement, const Names& names) {
    std::vector<Token> tokens;
    tokenize(statement.lineText, statement.begin, statement.end, tokens);
    ExprError error{};
    std::optional<CommandTemplate> command =
        readCommand(statement.lineText, statement.begin, statement.end, tokens, names, error);
    if (command) return std::move(*command);
    CommandTemplate written;  // not reached: such a command always reads
    written.written = statement.written();
    written.begin = statement.begin;
    return written;
}

}  // namespace

CommandTemplate readLabelCommand(const Program& program, const Statement& statement) {
    NameIndex index(program.labels);
    for (size_t i = 0; i < program.labels.size(); ++i) index.add(static_cast<uint32_t>(i));
    return readKnownCommand(statement, Names(index));
}

size_t labelAt(std::string_view line, size_t at, size_t end, size_t& colon) {
    if (at >= end || !isIdentifierStart(line[at])) return at;
    size_t j = at + 1;
    while (j < end && isIdentifierChar(line[j])) ++j;
    size_t k = j;
    while (k < end && isBlank(line[k])) ++k;
    if (k >= end || line[k] != ':') return at;
    colon = k;
    return j;
}

std::optional<Program> readProgram(std::string_view text, SnippetError& error, bool skipPlain) {
    Program program;
    NameIndex index(program.labels);
    // The text is cut into statements once: the labels first, which later statements may
    // name before they are defined, and each statement's place; then the statements are read.
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    program.items.reserve(lines);
    // A statement holds a character and its end; blank lines have none.
    program.statements.reserve(std::min(lines, text.size() / 2 + 1));
    std::string_view scope;
    const bool labelsRead = forEachStatement(text, [&](const SourceStatement& s) {
        size_t at = s.begin;
        size_t colon = 0;
        for (size_t nameEnd; (nameEnd = labelAt(s.lineText, at, s.end, colon)) != at;) {
            const std::string_view name = s.lineText.substr(at, nameEnd - at);
            if (isOperandKeyword(name)) {
                error = errorAt(s, at, std::string(name) + " is a register or keyword, not a label");
                return false;
            }
            if (!name.starts_with('.')) scope = name;
            std::string full = name.starts_with('.') ? std::string(scope) + std::string(name) : std::string(name);
            const auto label = static_cast<uint32_t>(program.labels.size());
            program.labels.push_back({std::move(full), s.line, at, s.lineText});
            if (const std::optional<uint32_t> first = index.add(label)) {
                error = errorAt(s, at,
                                "label " + program.labels[label].name + " is defined twice (first on line " +
                                    std::to_string(program.labels[*first].line) + ")");
                return false;
            }
            program.items.push_back({true, label});
            at = colon + 1;
            while (at < s.end && isBlank(s.lineText[at])) ++at;
        }
        if (at < s.end) {
            program.items.push_back({false, static_cast<uint32_t>(program.statements.size())});
            program.statements.push_back(
                {StatementKind::Command, false, false, false, 0, s.line, s.lineText, at, s.end, {}});
        }
        return true;
    });
    if (!labelsRead) return std::nullopt;

    Names names(index);
    std::vector<Token> tokens;
    scope = {};
    for (const ProgramItem& item : program.items) {
        if (item.isLabel) {
            // A global label opens the scope of the local names after it.
            const LabelDefinition& label = program.labels[item.index];
            if (label.lineText[label.offset] != '.') scope = label.name;
            continue;
        }
        Statement& st = program.statements[item.index];
        names.setScope(scope);
        const std::string_view written = st.written();
        if (skipPlain && isPlainCommand(written, &names)) {
            st.plain = true;
            continue;
        }
        if (skipPlain) {
            if (const std::optional<uint32_t> label = labelOperand(written, names)) {
                st.labelOperand = st.dependsOnPlace = true;
                st.label = *label;
                continue;
            }
        }
        ExprError fault{};
        if (!readStatement(st, names, tokens, fault)) {
            error = {st.line, fault.column, std::move(fault.message), std::string(st.lineText), std::string(written)};
            return std::nullopt;
        }
    }
    return program;
}

CommandTemplate readPlainCommand(const Statement& statement) {
    // No operand of a plain command names a label, so it reads as in a snippet without any.
    static const std::vector<LabelDefinition> kNoLabels;
    const NameIndex none(kNoLabels);
    return readKnownCommand(statement, Names(none));
}

}  // namespace kovrel::core
