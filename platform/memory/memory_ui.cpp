/*
 * Models the user interface as a map of named controls holding text, check state, selection, rows,
 * colour and font. at() creates a control on first write, while find() only looks. Both pass the
 * name to note(), which, once any control is declared, collects names never declared, the main
 * window excepted. Handlers are stored per control and event; setText, click and chooseColour
 * update state first and then fire them. sendEditor applies a subset of editor messages to a
 * control's text and caret and logs every message with its text argument.
 */
#include <algorithm>
#include <cstring>

#include "platform/memory/memory_platform.h"

namespace kovrel::platform {

namespace {

// An empty table, so rows() can return a reference for a list that does not exist.
const std::vector<std::vector<std::string>> kNoRows;

// The text argument of a message, or "" for messages that carry none.
std::string textArgument(unsigned message, uintptr_t wParam, intptr_t lParam) {
    // lParam carries the text pointer. For add and append, wParam gives its length and the text
    // need not end in a zero; for the other listed messages the text is zero-terminated.
    const char* text = reinterpret_cast<const char*>(lParam);
    if (text == nullptr) return {};
    switch (message) {
        case SCI_ADDTEXT:
        case SCI_APPENDTEXT: return std::string(text, wParam);
        case SCI_SETTEXT:
        case SCI_SETKEYWORDS:
        case SCI_STYLESETFONT:
        case SCI_SETLEXERLANGUAGE: return std::string(text);
        default: return {};
    }
}

}  // namespace

void MemoryUi::declare(std::string_view control) { declared_.emplace(control); }

void MemoryUi::setRadioGroup(std::vector<std::string> members) { radioGroups_.push_back(std::move(members)); }

void MemoryUi::note(std::string_view name) const {
    // An empty declared set turns checking off. Each unknown name is recorded once, in the order
    // it is first seen, even from const reads.
    if (declared_.empty() || name == kMainWindowName || declared_.count(name) != 0) return;
    if (std::find(unknownNames_.begin(), unknownNames_.end(), name) == unknownNames_.end()) {
        unknownNames_.emplace_back(name);
    }
}

MemoryUi::Control& MemoryUi::at(std::string_view name) {
    note(name);
    auto it = controls_.find(name);
    // A control that does not exist yet is created with default state on first use.
    if (it == controls_.end()) it = controls_.emplace(std::string(name), Control{}).first;
    return it->second;
}

const MemoryUi::Control* MemoryUi::find(std::string_view name) const {
    note(name);
    auto it = controls_.find(name);
    // Never creates a control, so reading an unknown control gives defaults and leaves the map
    // unchanged.
    return it == controls_.end() ? nullptr : &it->second;
}

std::string MemoryUi::text(std::string_view control) const {
    const Control* c = find(control);
    return c ? c->text : std::string();
}

void MemoryUi::setText(std::string_view control, std::string_view text) {
    Control& c = at(control);
    // Resets the caret and selection, counts the change and fires TextChanged even when the new
    // text equals the old.
    c.text.assign(text.data(), text.size());
    c.caret = 0;
    c.selection.clear();
    ++c.textChanges;
    fire(control, UiEvent::TextChanged);
}

bool MemoryUi::checked(std::string_view control) const {
    const Control* c = find(control);
    return c && c->checked;
}

// Checking a box programmatically fires no event.
void MemoryUi::setChecked(std::string_view control, bool on) { at(control).checked = on; }

std::string MemoryUi::selectedText(std::string_view control) const {
    const Control* c = find(control);
    return c ? c->selection : std::string();
}

void MemoryUi::setSize(int width, int height) {
    width_ = width;
    height_ = height;
}

void MemoryUi::readText(std::string_view control, const std::function<void(std::string_view)>& piece) const {
    // The whole text is delivered as a single piece.
    piece(text(control));
}

void MemoryUi::clearRows(std::string_view list) {
    Control& c = at(list);
    c.rows.clear();
    c.selectedRow = -1;
}

void MemoryUi::setRowSource(std::string_view list, std::shared_ptr<const RowSource> rows) {
    // Clearing first also resets the selection to -1; a null source leaves the list empty.
    clearRows(list);
    if (!rows) return;
    Control& c = at(list);
    // Every cell is copied out row by row, so later changes in the source do not show in the list.
    for (size_t row = 0; row < rows->rowCount(); ++row) {
        std::vector<std::string>& cells = c.rows.emplace_back();
        for (size_t column = 0; column < rows->columnCount(); ++column) cells.push_back(rows->cell(row, column));
    }
}

int MemoryUi::appendRow(std::string_view list) {
    Control& c = at(list);
    c.rows.emplace_back();
    // The index of the new, empty row: 0 for a list that was empty.
    return static_cast<int>(c.rows.size()) - 1;
}

void MemoryUi::setCell(std::string_view list, int row, int column, std::string_view text) {
    Control& c = at(list);
    // Negative positions and rows past the end are ignored. A column past the end grows the row:
    // column 3 on a row of one cell gives four cells, the two between left empty.
    if (row < 0 || column < 0 || row >= static_cast<int>(c.rows.size())) return;
    std::vector<std::string>& cells = c.rows[static_cast<size_t>(row)];
    if (cells.size() <= static_cast<size_t>(column)) cells.resize(static_cast<size_t>(column) + 1);
    cells[static_cast<size_t>(column)].assign(text.data(), text.size());
}

std::string MemoryUi::cell(std::string_view list, int row, int column) const {
    const Control* c = find(list);
    // Any missing control, row or cell reads as "".
    if (!c || row < 0 || column < 0 || row >= static_cast<int>(c->rows.size())) return {};
    const std::vector<std::string>& cells = c->rows[static_cast<size_t>(row)];
    return static_cast<size_t>(column) < cells.size() ? cells[static_cast<size_t>(column)] : std::string();
}

int MemoryUi::rowCount(std::string_view list) const {
    const Control* c = find(list);
    return c ? static_cast<int>(c->rows.size()) : 0;
}

int MemoryUi::selectedRow(std::string_view list) const {
    const Control* c = find(list);
    return c ? c->selectedRow : -1;
}

const std::vector<std::vector<std::string>>& MemoryUi::rows(std::string_view list) const {
    const Control* c = find(list);
    return c ? c->rows : kNoRows;
}

uint32_t MemoryUi::colour(std::string_view picker) const {
    const Control* c = find(picker);
    // An unknown picker reads as 0.
    return c ? c->colour : 0;
}

void MemoryUi::setColour(std::string_view picker, uint32_t colour) { at(picker).colour = colour; }

FontChoice MemoryUi::font(std::string_view chooser) const {
    const Control* c = find(chooser);
    return c ? c->font : FontChoice{};
}

void MemoryUi::setFont(std::string_view chooser, const FontChoice& font) { at(chooser).font = font; }

bool MemoryUi::chooseFont(std::string_view chooser) {
    Control& c = at(chooser);
    // The font in effect when the dialog opens is recorded. With no answer scripted the dialog
    // counts as cancelled and the font stays.
    fontDialogsOpened_.push_back(c.font);
    if (!fontDialogAnswer_) return false;
    c.font = *fontDialogAnswer_;
    return true;
}

intptr_t MemoryUi::sendEditor(std::string_view editor, unsigned message, uintptr_t wParam, intptr_t lParam) {
    // Logged before it is handled, so unknown messages are recorded too; the log entry keeps the
    // decoded text, which the cases below reuse.
    editorMessages_.push_back({std::string(editor), message, wParam, lParam, textArgument(message, wParam, lParam)});
    Control& c = at(editor);
    switch (message) {
        case SCI_SETTEXT:
            c.text = editorMessages_.back().text;
            c.caret = 0;
            return 0;
        case SCI_ADDTEXT: {
            const std::string& added = editorMessages_.back().text;
            // Clamped so the insert never starts past the end. With text "abc", caret 1 and added
            // "XY", the result is "aXYbc" with the caret at 3.
            c.caret = std::min(c.caret, c.text.size());
            c.text.insert(c.caret, added);
            c.caret += added.size();
            return 0;
        }
        // Appending leaves the caret where it was.
        case SCI_APPENDTEXT: c.text += editorMessages_.back().text; return 0;
        case SCI_CLEARALL:
            c.text.clear();
            c.caret = 0;
            return 0;
        case SCI_GETLENGTH:
        // Both length queries return the byte count.
        case SCI_GETTEXTLENGTH: return static_cast<intptr_t>(c.text.size());
        case SCI_GETCURRENTPOS: return static_cast<intptr_t>(c.caret);
        case SCI_GETTEXT: {
            // wParam is the buffer's size, the terminating zero included.
            char* buffer = reinterpret_cast<char*>(lParam);
            // A null buffer asks only for the length.
            if (buffer == nullptr) return static_cast<intptr_t>(c.text.size());
            if (wParam == 0) return 0;
            // At most wParam - 1 bytes are copied, leaving room for the zero: with wParam 4 and
            // text "hello", "hel" is copied and 3 returned.
            const size_t n = std::min(static_cast<size_t>(wParam) - 1, c.text.size());
            std::memcpy(buffer, c.text.data(), n);
            buffer[n] = '\0';
            return static_cast<intptr_t>(n);
        }
        // Any other message is ignored and answers 0.
        default: return 0;
    }
}

void MemoryUi::popupMenu(std::string_view menu) { popupMenus_.emplace_back(menu); }

void MemoryUi::processPendingEvents() {
    // Counted on every call, even when the hook is skipped.
    ++pendingEventRuns_;
    // A waiting event may itself process events; it must not run twice.
    if (pendingHook_ && !inPendingHook_) {
        inPendingHook_ = true;
        std::function<void()> hook = pendingHook_;
        hook();
        inPendingHook_ = false;
    }
}

void MemoryUi::bind(std::string_view control, UiEvent event, std::function<void()> handler) {
    note(control);
    // Binding again replaces the earlier handler for that control and event.
    handlers_[{std::string(control), event}] = std::move(handler);
}

void MemoryUi::onCloseRequest(std::function<bool()> handler) { closeHandler_ = std::move(handler); }

bool MemoryUi::hasHandler(std::string_view control, UiEvent event) const {
    return handlers_.count({std::string(control), event}) != 0;
}

bool MemoryUi::fire(std::string_view control, UiEvent event) {
    auto it = handlers_.find({std::string(control), event});
    // An empty handler counts as unbound; the result tells whether a handler ran.
    if (it == handlers_.end() || !it->second) return false;
    // Copy: the handler may rebind itself.
    std::function<void()> handler = it->second;
    handler();
    return true;
}

bool MemoryUi::click(std::string_view control) {
    for (const std::vector<std::string>& group : radioGroups_) {
        if (std::find(group.begin(), group.end(), control) == group.end()) continue;
        // Every group that contains the control leaves only that control checked. This happens
        // before Clicked fires, so the handler sees the new state, and it creates any member not
        // yet known.
        for (const std::string& member : group) at(member).checked = member == control;
    }
    return fire(control, UiEvent::Clicked);
}

bool MemoryUi::rightClick(std::string_view control) { return fire(control, UiEvent::RightMouseDown); }

bool MemoryUi::chooseColour(std::string_view picker, uint32_t colour) {
    at(picker).colour = colour;
    return fire(picker, UiEvent::ColourChosen);
}

bool MemoryUi::requestClose() {
    // With no handler, closing is allowed; otherwise the handler's answer decides, and it is
    // copied before it runs, as in fire.
    if (!closeHandler_) return true;
    std::function<bool()> handler = closeHandler_;
    return handler();
}

void MemoryUi::setSelectedText(std::string_view control, std::string_view text) {
    // Setting the selection fires no event.
    at(control).selection.assign(text.data(), text.size());
}

// The row is stored as given, without a range check or an event.
void MemoryUi::selectRow(std::string_view list, int row) { at(list).selectedRow = row; }

int MemoryUi::textChangedCount(std::string_view control) const {
    const Control* c = find(control);
    return c ? c->textChanges : 0;
}

}  // namespace kovrel::platform
