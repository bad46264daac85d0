/*
 * Writes the main window's state to a file for end-to-end test scripts. installTestDump reads the
 * environment, creates one TestDump for the life of the process, and routes the dialog, menu and
 * handler observers into it. It also installs a SIGUSR1 handler that only raises a flag. A 10 ms
 * timer polls that flag on the event loop, where write() may call into the toolkit, and measures
 * the gaps between its own pulses to record stalls. Message-box and menu changes rewrite the file
 * at once; handled events are only kept until the next write.
 */
#include "platform/wx/test_dump.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/timer.h>

#include "window_design/main_window_design.h"
#include "platform/encoding.h"
#include "platform/wx/wx_dialogs.h"
#include "platform/wx/wx_ui.h"

namespace kovrel::platform {
namespace {

// Set by the signal handler and cleared by the timer; a volatile sig_atomic_t is what a handler
// may portably write, so the dump itself waits for the next pulse.
volatile std::sig_atomic_t dumpRequested = 0;

void onSignal(int) { dumpRequested = 1; }

void appendEscaped(std::string& out, std::string_view utf8) {
    for (char c : utf8) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default: out.push_back(c);
        }
    }
}

// Converts the whole text before escaping; used for titles, cells and other short texts.
std::string field(std::string_view gbk) {
    std::string out;
    appendEscaped(out, gbkToUtf8(gbk));
    return out;
}

// A text as field() writes it, in pieces, so a listing of megabytes is not held again whole.
void writeField(std::FILE* file, std::string_view gbk) {
    constexpr size_t kPiece = size_t{64} << 10;
    const std::string converted = isAscii(gbk) ? std::string() : gbkToUtf8(gbk);
    const std::string_view utf8 = isAscii(gbk) ? gbk : std::string_view(converted);
    std::string piece;
    // Cutting at any byte is harmless here: escaping works per byte and the pieces are written
    // back to back. ASCII text is read straight from the caller's buffer, with no converted copy.
    for (size_t at = 0; at < utf8.size(); at += kPiece) {
        piece.clear();
        appendEscaped(piece, utf8.substr(at, kPiece));
        std::fwrite(piece.data(), 1, piece.size(), file);
    }
}

// Fields are written as given, not escaped; callers pass escaped text, or a line already joined
// with tabs as a single field.
void writeLine(std::FILE* file, std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (std::string_view f : fields) {
        if (!first) std::fputc('\t', file);
        std::fwrite(f.data(), 1, f.size(), file);
        first = false;
    }
    std::fputc('\n', file);
}

class TestDump {
public:
    TestDump(WxUi& ui, std::string path, bool lengthsOnly)
        : ui_(ui), path_(std::move(path)), lengthsOnly_(lengthsOnly) {
        // One pulse, often: scripts time how soon the window answers a dump request, and a
        // pulse that is late was held up, for so long answering no input and drawing nothing.
        pulse_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            notePulse();
            // The flag is cleared before writing, so a signal that arrives during write() raises
            // it again and is answered on the next pulse.
            if (!dumpRequested) return;
            dumpRequested = 0;
            write();
        });
        lastPulse_ = std::chrono::steady_clock::now();
        pulse_.Start(kPulseMs);
    }

    // The first gap is measured from construction. With 10 ms pulses, a gap of 45 ms is recorded
    // as "stall <end> 45"; only the newest 50 are kept.
    void notePulse() {
        const auto now = std::chrono::steady_clock::now();
        const std::chrono::duration<double, std::milli> gap = now - lastPulse_;
        lastPulse_ = now;
        if (gap.count() < kStallMs) return;
        const auto end =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
        char line[64];
        std::snprintf(line, sizeof line, "stall\t%lld\t%.0f", static_cast<long long>(end.count()), gap.count());
        stalls_.emplace_back(line);
        if (stalls_.size() > 50) stalls_.erase(stalls_.begin());
    }

    // Every box that opens stays in messages_ for the whole run, while open_ holds only the box
    // open now. Both opening and closing rewrite the file.
    void onMessage(std::string_view title, std::string_view text, bool open) {
        if (open) {
            messages_.push_back("message\t" + field(title) + "\t" + field(text));
            open_ = "open\t" + field(title) + "\t" + field(text);
        } else {
            open_.clear();
        }
        write();
    }

    // Zero open levels clears the line, so the next dump has no menu entry.
    void onMenu(std::string_view menu, int openLevels, const std::string& highlighted) {
        // Menu names and captions are UTF-8 already.
        menu_ = openLevels > 0 ? "menu\t" + std::string(menu) + "\t" + std::to_string(openLevels) + "\t" + highlighted
                               : std::string();
        write();
    }

    // Kept for the next write, not written now. The count runs over all handled events, so a gap
    // in the numbers shows how many were dropped from the 20 kept. The event is written as its
    // integer value.
    void onHandled(std::string_view control, UiEvent event, double milliseconds) {
        char took[32];
        std::snprintf(took, sizeof took, "%.1f", milliseconds);
        handled_.push_back("handled\t" + std::to_string(++handledCount_) + "\t" + std::string(control) + "\t" +
                           std::to_string(static_cast<int>(event)) + "\t" + took);
        if (handled_.size() > 20) handled_.erase(handled_.begin());
    }

    // When the ".part" file cannot be opened, nothing is written and the dump count does not
    // advance.
    void write() {
        const std::string temp = path_ + ".part";
        std::FILE* file = std::fopen(temp.c_str(), "wb");
        if (!file) return;
        writeLine(file, {"dump", std::to_string(++count_)});
        writeLine(file, {"window", field(ui_.text(kMainWindowName)), std::to_string(ui_.width()),
                         std::to_string(ui_.height())});
        for (const design::MenuItemDesign& item : design::menuItems()) {
            if (item.kind != design::MenuItemKind::Checkable) continue;
            writeLine(file, {"checked", std::string(item.caption), ui_.checked(item.caption) ? "1" : "0"});
        }
        for (const design::ControlDesign& c : design::mainWindowControls()) {
            const std::string name(c.name);
            switch (c.kind) {
                case design::ControlKind::RadioButton:
                    writeLine(file, {"checked", name, ui_.checked(name) ? "1" : "0"});
                    break;
                case design::ControlKind::ColourPicker: {
                    char hex[16];
                    // The value is printed as it is kept, as six hex digits.
                    std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(ui_.colour(name)));
                    writeLine(file, {"colour", name, hex});
                    break;
                }
                case design::ControlKind::FontChooser: {
                    const FontChoice font = ui_.font(name);
                    writeLine(file, {"font", name, field(font.name), std::to_string(font.pointSize)});
                    break;
                }
                case design::ControlKind::ListView: {
                    const int rows = ui_.rowCount(name);
                    writeLine(file, {"rows", name, std::to_string(rows)});
                    for (int row = 0; row < rows; ++row) {
                        // The loop still visits every row but writes only rows 0–49 and the last;
                        // with 120 rows, those are 0–49 and 119.
                        if (row >= 50 && row != rows - 1) continue;
                        std::string line = "row\t" + std::to_string(row);
                        for (int column = 0; column < static_cast<int>(design::listColumns().size()); ++column) {
                            line += '\t';
                            line += field(ui_.cell(name, row, column));
                        }
                        writeLine(file, {line});
                    }
                    break;
                }
                case design::ControlKind::EditBox:
                case design::ControlKind::CodeEditor:
                    // In lengths mode only the size is asked for, so the text itself is never
                    // fetched or converted.
                    if (lengthsOnly_) {
                        writeLine(file, {"length", name, std::to_string(ui_.textLength(name))});
                        break;
                    }
                    [[fallthrough]];
                default:
                    // The control's name is written raw; its text is escaped and streamed in
                    // pieces.
                    std::fputs(("text\t" + name + "\t").c_str(), file);
                    writeField(file, ui_.text(name));
                    std::fputc('\n', file);
            }
        }
        for (const std::string& line : messages_) writeLine(file, {line});
        if (!open_.empty()) writeLine(file, {open_});
        if (!menu_.empty()) writeLine(file, {menu_});
        if (const std::string focus = ui_.focusedControl(); !focus.empty()) writeLine(file, {"focus", focus});
        for (const std::string& line : handled_) writeLine(file, {line});
        for (const std::string& line : stalls_) writeLine(file, {line});
        std::fclose(file);
        // Readers of path_ see either the previous dump or the new one whole, never a half-written
        // file.
        std::rename(temp.c_str(), path_.c_str());
    }

private:
    WxUi& ui_;
    std::string path_;
    bool lengthsOnly_;
    static constexpr int kPulseMs = 10;
    static constexpr double kStallMs = 30;
    wxTimer pulse_;
    std::chrono::steady_clock::time_point lastPulse_;
    std::vector<std::string> stalls_;
    int count_ = 0;
    std::vector<std::string> messages_;
    std::string open_;
    std::string menu_;
    std::vector<std::string> handled_;
    int handledCount_ = 0;
};

}  // namespace

void installTestDump(WxUi& ui, WxDialogs& dialogs) {
    const char* path = std::getenv("KOVREL_TEST_DUMP");
    // An empty value switches the dump off, just as an unset one does.
    if (!path || !*path) return;
    // Lives as long as the process.
    const char* texts = std::getenv("KOVREL_TEST_DUMP_TEXTS");
    // Created on the first call and never deleted, so the observers below can always reach it. A
    // later call builds no second dump but binds the observers again to the first.
    static TestDump* dump = new TestDump(ui, path, texts && std::string_view(texts) == "lengths");
    dialogs.observer = [](std::string_view title, std::string_view text, bool open) {
        dump->onMessage(title, text, open);
    };
    ui.menuObserver = [](std::string_view menu, int openLevels, const std::string& highlighted) {
        dump->onMenu(menu, openLevels, highlighted);
    };
    ui.handledObserver = [](std::string_view control, UiEvent event, double milliseconds) {
        dump->onHandled(control, event, milliseconds);
    };
    // Replaces SIGUSR1's default action, which would end the process.
    std::signal(SIGUSR1, onSignal);
}

}  // namespace kovrel::platform
