// The window's multi-line edit boxes. A Scintilla control set up as a plain text box (no
// lexer, no margins, long lines wrapped, no horizontal scrolling) looks and behaves like the
// toolkit's text box, but keeps megabytes of text in one buffer and lays out only what it
// shows, where the toolkit's box lays out the whole text at once.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <wx/stc/stc.h>

#include "platform/long_lines.h"

namespace kovrel::platform {

class PlainTextBox final : public wxStyledTextCtrl {
public:
    PlainTextBox(wxWindow* parent, const wxPoint& at, const wxSize& size, const wxFont& font);

    // The text as GBK bytes with CR LF line breaks.
    std::string gbkText() const;
    std::string gbkSelection() const;
    // The text as it is kept, in pieces, when it is ASCII throughout (then the same in GBK);
    // false, with nothing handed over, when it is not.
    bool readAsciiText(const std::function<void(std::string_view)>& piece) const;
    // Replaces the whole text and raises no change of its own. Undo brings the text before
    // back when both are up to 1 MiB; after a larger replacement there is nothing to undo.
    void setGbkText(std::string_view gbk);

    // From now on, pasted lines longer than a few kilobytes are cut at spaces into lines of the
    // box's width.
    void breakPastedLinesAtSpaces() { breakPastedLines_ = true; }

    // Told after every change the user makes (typing, pasting, cutting, undoing).
    std::function<void()> changed;

private:
    // Gives spaces and the other characters of [start, end) their styles.
    void styleWords(int start, int end);
    // Ctrl+V and Shift+Insert: the clipboard's UTF-8 text replaces the selection. False when
    // the clipboard offers no UTF-8 text; the toolkit's own paste is left to try then.
    bool pasteUtf8();
    // Where the piece of a paste that starts at `at` ends.
    static size_t pieceEnd(std::string_view text, size_t at);
    // Dispatches the window's waiting events for a short while, the box read-only meanwhile.
    void letEventsThrough();
    // Closes the paste's undo step and gives the box back to the user.
    void endPaste();

    // The width, in pixels, that a line may take without being wrapped, and each character's.
    double lineWidth();
    ByteWidths byteWidths();

    bool replacing_ = false;
    bool breakPastedLines_ = false;
    bool pasting_ = false;
    bool pasteEnded_ = false;  // by a text the program put in, or at the end
    bool pasteUndoOpen_ = false;
};

}  // namespace kovrel::platform
