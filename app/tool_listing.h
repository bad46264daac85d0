// The external disassembler's listing as the list view shows it: the tool's output is kept
// whole, with where each line starts, and a row's cells are cut from its line when drawn.
// A megabyte of machine code gives half a million rows; as strings they would cost their
// text several times over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui.h"

namespace kovrel::app {

// The tool's output lines; it ends them with LF here, CR LF where it writes text mode.
std::vector<std::string_view> toolLines(std::string_view toolOutput);

class ToolListing final : public platform::RowSource {
public:
    explicit ToolListing(std::string toolOutput);

    size_t rowCount() const override { return lines_.size(); }
    size_t columnCount() const override;
    std::string cell(size_t row, size_t column) const override;

    // The command of every line that has a hex column, each followed by CR LF, in pieces of
    // about `piece` bytes: the code editor's text.
    template <typename Sink>
    void forEachEditorPiece(size_t piece, Sink&& sink) const;

private:
    struct Line {
        uint32_t start;
        uint32_t length;
    };
    std::string_view line(size_t row) const;
    // The command of a line, and whether the line has the hex column after its address.
    static std::string_view command(std::string_view line, bool& hasHex);

    std::string output_;
    std::vector<Line> lines_;
};

template <typename Sink>
void ToolListing::forEachEditorPiece(size_t piece, Sink&& sink) const {
    std::string text;
    for (size_t row = 0; row < lines_.size(); ++row) {
        bool hasHex = false;
        const std::string_view commandText = command(line(row), hasHex);
        if (!hasHex) continue;
        text.append(commandText);
        text += "\r\n";
        if (text.size() >= piece) {
            sink(std::string_view(text));
            text.clear();
        }
    }
    if (!text.empty()) sink(std::string_view(text));
}

}  // namespace kovrel::app
