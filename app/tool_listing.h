// The external disassembler's listing as the list view shows it: the tool's output is kept
// whole (mapped from its file), with where each line starts, and a row's cells are cut from
// its line when drawn.
// A megabyte of machine code gives half a million rows; as strings they would cost their
// text several times over.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mapped_file.h"
#include "platform/ui.h"

namespace kovrel::app {

// The tool's output lines; it ends them with LF here, CR LF where it writes text mode.
std::vector<std::string_view> toolLines(std::string_view toolOutput);

class ToolListing final : public platform::RowSource {
public:
    // Reads the listing through once, calling `pendingEvents` now and then as it goes.
    explicit ToolListing(std::shared_ptr<const platform::MappedFile> toolOutput,
                         const std::function<void()>& pendingEvents = {});

    size_t rowCount() const override { return lines_.size(); }
    size_t columnCount() const override;
    std::string cell(size_t row, size_t column) const override;

    // The code editor's text: the command of every line that has a hex column, each followed
    // by CR LF. Its size, then the text in pieces of about `piece` bytes.
    size_t editorTextSize() const { return editorTextSize_; }
    void forEachEditorPiece(size_t piece, const std::function<void(std::string_view)>& sink) const;

private:
    struct Line {
        uint32_t start;
        uint32_t length;
    };
    std::string_view line(size_t row) const;
    // Gives back the pages of the listing's text read so far, up to `offset`, about every
    // MiB (`all`: now); each pass over the whole text would otherwise leave all of it in memory.
    void releaseBehind(size_t offset, size_t& released, bool all = false) const;
    // The command of a line, and whether the line has the hex column after its address.
    static std::string_view command(std::string_view line, bool& hasHex);

    std::shared_ptr<const platform::MappedFile> file_;
    std::string_view output_;
    std::vector<Line> lines_;
    size_t editorTextSize_ = 0;
};

}  // namespace kovrel::app
