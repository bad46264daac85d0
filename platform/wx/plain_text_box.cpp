#include "platform/wx/plain_text_box.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/evtloop.h>
#include <wx/weakref.h>
#include <wx/settings.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/encoding.h"
#include "platform/scintilla_messages.h"
#include "platform/wx/wx_text.h"

namespace kovrel::platform {

namespace {

// Messages are sent by number where the toolkit's wrappers take wide strings, not raw bytes.
using namespace scintilla;

// The largest text, before and after, whose replacement by the program can be undone.
constexpr size_t kUndoableText = size_t{1} << 20;

// Pasted lines up to this length stay as they are; longer ones are laid out slowly (where the
// box cuts them at spaces).
constexpr size_t kLongPastedLine = 4096;

// Words whose widths Scintilla keeps.
constexpr int kMeasuredWords = 4096;
constexpr char kWordStyle = 0;
constexpr char kSpaceStyle = 1;

// Only text changes are told; styling and markers have nothing to say here.
constexpr int kTextChanges = wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT;

// A lone LF (from a text set with one) reads back as CR LF, as the toolkit's box gave it.
std::string withCrLfBreaks(std::string text) {
    for (size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1)) {
        if (i == 0 || text[i - 1] != '\r') return toCrLf(text);
    }
    return text;
}

// Every line end (CR LF, LF or CR) as CR LF, as the box keeps them; the text up to a zero
// byte, which ends a pasted text.
std::string pastedText(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

PlainTextBox::PlainTextBox(wxWindow* parent, const wxPoint& at, const wxSize& size, const wxFont& font)
    : wxStyledTextCtrl(parent, wxID_ANY, at, size, wxBORDER_SUNKEN) {
    // Scintilla measures text in runs of one style, and remembers the widths of short runs
    // only. Spaces get a second style that looks the same, so a text is measured word by word,
    // and most words (hex pairs, mnemonics, registers) are measured once, not once per line.
    SetLexer(wxSTC_LEX_CONTAINER);
    SetPositionCacheSize(kMeasuredWords);
    // Text is styled as soon as it arrives: Scintilla lays a pasted line out before it asks
    // for styles.
    Bind(wxEVT_STC_STYLENEEDED, [this](wxStyledTextEvent& event) { styleWords(GetEndStyled(), event.GetPosition()); });
    Bind(wxEVT_STC_MODIFIED, [this](wxStyledTextEvent& event) {
        event.Skip();
        if (event.GetModificationType() & wxSTC_MOD_INSERTTEXT)
            styleWords(event.GetPosition(), event.GetPosition() + event.GetLength());
    });
    StyleSetFont(wxSTC_STYLE_DEFAULT, font);
    StyleSetForeground(wxSTC_STYLE_DEFAULT, wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    StyleSetBackground(wxSTC_STYLE_DEFAULT, *wxWHITE);
    StyleClearAll();
    SetSelForeground(true, wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
    SetSelBackground(true, wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
    for (int margin = 0; margin < GetMarginCount(); ++margin) SetMarginWidth(margin, 0);
    SetMarginLeft(2);
    SetMarginRight(2);
    SetWrapMode(wxSTC_WRAP_WORD);
    SetUseHorizontalScrollBar(false);
    SetEOLMode(wxSTC_EOL_CRLF);
    SetModEventMask(kTextChanges);
    // Ahead of the toolkit's own paste, which widens megabytes of text to wide characters and
    // back a few times over on the way in.
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        const int modifiers = event.GetModifiers();
        const bool paste = (event.GetKeyCode() == 'V' && modifiers == wxMOD_CONTROL) ||
                           (event.GetKeyCode() == WXK_INSERT && modifiers == wxMOD_SHIFT);
        if (!paste || !pasteUtf8()) event.Skip();
    });
    Bind(wxEVT_STC_CHANGE, [this](wxStyledTextEvent& event) {
        event.Skip();
        if (!replacing_ && changed) changed();
    });
}

std::string PlainTextBox::gbkText() const {
    auto* self = const_cast<PlainTextBox*>(this);
    const intptr_t length = self->SendMsg(SCI_GETLENGTH, 0, 0);
    std::string utf8(static_cast<size_t>(length) + 1, '\0');
    self->SendMsg(SCI_GETTEXT, static_cast<wxUIntPtr>(length + 1), reinterpret_cast<wxIntPtr>(utf8.data()));
    utf8.resize(static_cast<size_t>(length));
    if (!isAscii(utf8)) utf8 = utf8ToGbk(utf8);
    return withCrLfBreaks(std::move(utf8));
}

bool PlainTextBox::readAsciiText(const std::function<void(std::string_view)>& piece) const {
    auto* self = const_cast<PlainTextBox*>(this);
    constexpr int kPiece = 1 << 20;
    const int length = self->GetLength();
    // Looked through first, so nothing is handed over for a text that must come whole.
    for (int from = 0; from < length; from += kPiece) {
        const wxCharBuffer text = self->GetTextRangeRaw(from, std::min(length, from + kPiece));
        if (!isAscii(std::string_view(text.data(), text.length()))) return false;
    }
    for (int from = 0; from < length; from += kPiece) {
        const wxCharBuffer text = self->GetTextRangeRaw(from, std::min(length, from + kPiece));
        piece(std::string_view(text.data(), text.length()));
    }
    return true;
}

std::string PlainTextBox::gbkSelection() const {
    auto* self = const_cast<PlainTextBox*>(this);
    // The length asked for includes the terminating zero.
    const intptr_t size = self->SendMsg(SCI_GETSELTEXT, 0, 0);
    if (size <= 1) return {};
    std::string utf8(static_cast<size_t>(size), '\0');
    self->SendMsg(SCI_GETSELTEXT, 0, reinterpret_cast<wxIntPtr>(utf8.data()));
    utf8.resize(static_cast<size_t>(size) - 1);
    return withCrLfBreaks(utf8ToGbk(utf8));
}

void PlainTextBox::styleWords(int start, int end) {
    // A character's style depends on it alone; in pieces, a long text is never copied whole.
    constexpr int kPiece = 1 << 20;
    std::string styles;
    for (int from = start; from < end; from += kPiece) {
        const int to = std::min(end, from + kPiece);
        const wxCharBuffer text = GetTextRangeRaw(from, to);
        styles.assign(text.length(), kWordStyle);
        for (size_t i = 0; i < styles.size(); ++i) {
            if (text.data()[i] == ' ') styles[i] = kSpaceStyle;
        }
        StartStyling(from);
        SetStyleBytes(static_cast<int>(styles.size()), styles.data());
    }
}

bool PlainTextBox::pasteUtf8() {
    if (pasting_) return true;  // one paste at a time
    if (GetReadOnly()) return false;
    std::string text;
    {
        wxClipboardLocker clipboard;
        if (!clipboard) return false;
        wxTheClipboard->UsePrimarySelection(false);
        wxCustomDataObject data(wxDataFormat("UTF8_STRING"));
        if (!wxTheClipboard->IsSupported(data.GetFormat()) || !wxTheClipboard->GetData(data)) return false;
        text = pastedText(std::string_view(static_cast<const char*>(data.GetData()), data.GetSize()));
    }
    // Megabytes go in a piece at a time, and the window answers between the pieces: the box
    // is read-only meanwhile, and a text the program puts in ends the paste. Each told change
    // would carry its text, which the toolkit widens to a wide string, so the change is told
    // once, when the text is in.
    const wxWeakRef<PlainTextBox> alive(this);
    pasting_ = true;
    pasteEnded_ = false;
    letEventsThrough();
    if (!alive) return true;
    std::vector<size_t> breaks;
    if (breakPastedLines_ && !pasteEnded_) {
        breaks = longLineBreaks(text, kLongPastedLine, lineWidth(), byteWidths());
        letEventsThrough();
        if (!alive) return true;
    }
    if (!pasteEnded_) {
        SetModEventMask(0);
        BeginUndoAction();
        pasteUndoOpen_ = true;
        SendMsg(SCI_REPLACESEL, 0, reinterpret_cast<wxIntPtr>(""));
    }
    std::string piece;
    for (size_t at = 0; at < text.size() && !pasteEnded_;) {
        const size_t to = pieceEnd(text, at);
        piece.clear();
        appendWithBreaks(piece, text, at, to, breaks);
        const int from = GetCurrentPos();
        SendMsg(SCI_ADDTEXT, static_cast<wxUIntPtr>(piece.size()), reinterpret_cast<wxIntPtr>(piece.data()));
        styleWords(from, from + static_cast<int>(piece.size()));
        at = to;
        if (at < text.size()) {
            letEventsThrough();
            if (!alive) return true;
        }
    }
    const bool whole = !pasteEnded_;
    endPaste();
    if (whole) {
        EnsureCaretVisible();
        if (changed) changed();
    }
    return true;
}

size_t PlainTextBox::pieceEnd(std::string_view text, size_t at) {
    constexpr size_t kPiece = size_t{256} << 10;
    size_t to = std::min(text.size(), at + kPiece);
    // Never inside a character or a CR LF.
    while (to < text.size() && to > at + 1 &&
           ((static_cast<unsigned char>(text[to]) & 0xC0) == 0x80 || (text[to - 1] == '\r' && text[to] == '\n'))) {
        --to;
    }
    return to;
}

void PlainTextBox::letEventsThrough() {
    constexpr auto kBudget = std::chrono::milliseconds(30);
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (!loop || loop->IsYielding()) return;
    SetReadOnly(true);
    const auto start = std::chrono::steady_clock::now();
    while (loop->Pending() && std::chrono::steady_clock::now() - start < kBudget) loop->Dispatch();
    if (!pasteEnded_) SetReadOnly(false);
}

void PlainTextBox::endPaste() {
    if (!pasting_) return;
    pasteEnded_ = true;
    if (pasteUndoOpen_) EndUndoAction();
    pasteUndoOpen_ = false;
    SetModEventMask(kTextChanges);
    SetReadOnly(false);
    pasting_ = false;
}

double PlainTextBox::lineWidth() {
    // The vertical scroll bar shows for any text that long; one character's width to spare,
    // as the sums of measured widths may round differently from the layout's.
    const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    const ByteWidths widths = byteWidths();
    const double widest = *std::max_element(widths.begin(), widths.begin() + 0x80);
    return GetClientSize().GetWidth() - GetMarginLeft() - GetMarginRight() - std::max(scrollBar, 0) - widest;
}

ByteWidths PlainTextBox::byteWidths() {
    // Measured over a run of each character, so a width below a whole pixel adds up right.
    constexpr int kRun = 64;
    ByteWidths widths{};
    double widest = 0;
    for (int c = 0x20; c < 0x7F; ++c) {
        const std::string run(kRun, static_cast<char>(c));
        widths[c] =
            static_cast<double>(TextWidth(c == ' ' ? kSpaceStyle : kWordStyle, wxString::FromAscii(run.c_str()))) /
            kRun;
        widest = std::max(widest, widths[c]);
    }
    // Control characters and tabs as the widest printable ones (tabs are rare in pasted text;
    // a line they make too wide is wrapped, as any other); a character of several bytes, which
    // here are double-width ones, by its lead byte.
    for (int c = 0; c < 0x20; ++c) widths[c] = widest;
    widths[0x7F] = widest;
    for (int c = 0xC0; c < 0x100; ++c) widths[c] = 2 * widest;
    return widths;
}

void PlainTextBox::setGbkText(std::string_view gbk) {
    // A paste still going in ends here with what is in; this text replaces it.
    if (pasting_ && !pasteEnded_) {
        pasteEnded_ = true;
        if (pasteUndoOpen_) EndUndoAction();
        pasteUndoOpen_ = false;
        SetReadOnly(false);
    }
    std::string converted;
    const std::string_view utf8 = isAscii(gbk) ? gbk : std::string_view(converted = gbkToUtf8(gbk));
    // The undo history keeps the text taken out and the text put in: for small texts that is
    // one step back to the user's text; a listing of megabytes would be held twice over.
    const bool undoable = static_cast<size_t>(GetLength()) <= kUndoableText && utf8.size() <= kUndoableText;
    // Each told change carries its text, which the toolkit copies into a wide string: megabytes
    // for a whole listing. Nobody listens while the text is replaced, so nothing is told.
    replacing_ = true;
    SetModEventMask(0);
    if (undoable) BeginUndoAction();
    else SetUndoCollection(false);
    ClearAll();
    // Styled as Scintilla asks (for what it shows or wraps), not all at once: a listing of
    // megabytes would hold the window up.
    SendMsg(SCI_APPENDTEXT, static_cast<wxUIntPtr>(utf8.size()), reinterpret_cast<wxIntPtr>(utf8.data()));
    if (undoable) {
        EndUndoAction();
    } else {
        // What came before cannot be undone across a change the history does not hold.
        EmptyUndoBuffer();
        SetUndoCollection(true);
    }
    GotoPos(0);
    SetModEventMask(kTextChanges);
    replacing_ = false;
}

}  // namespace kovrel::platform
