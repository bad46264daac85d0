#include "app/tool_listing.h"

#include <algorithm>
#include <limits>

#include "app/names.h"
#include "core/machine_code_text.h"
#include "platform/encoding.h"

namespace kovrel::app {

namespace {

// split() for ASCII text. There no byte pairs with the one before it, so the text rules'
// scans are plain byte searches; the tool writes ASCII, megabytes of it for a large input.
std::vector<std::string_view> splitAscii(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> segments;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
        segments.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    if (start < text.size()) segments.push_back(text.substr(start));
    return segments;
}

// Calls visit(line) for each line of the tool's output, without its line end, until it
// returns false. An ASCII output is cut with plain byte searches and no list of views: half
// a million lines for a megabyte.
template <typename Visit>
void forEachToolLine(std::string_view text, Visit&& visit) {
    const auto trimmed = [](std::string_view line) {
        return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
    };
    if (!platform::isAscii(text)) {
        for (std::string_view line : core::split(text, "\n")) {
            if (!visit(trimmed(line))) return;
        }
        return;
    }
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (!visit(trimmed(text.substr(start, end - start)))) return;
        start = end + 1;
    }
}

std::vector<std::string_view> columnsOf(std::string_view line) {
    return platform::isAscii(line) ? splitAscii(line, "  ") : core::split(line, "  ");
}

// columnsOf(line).size(), capped at 2, without cutting the line.
size_t columnsUpToTwo(std::string_view line) {
    if (!platform::isAscii(line)) return std::min<size_t>(columnsOf(line).size(), 2);
    const size_t gap = line.find("  ");
    if (gap == std::string_view::npos) return line.empty() ? 0 : 1;
    // A second gap makes a (maybe empty) column of its own; after the only gap, the rest is
    // a column when it is not empty.
    if (line.find("  ", gap + 2) != std::string_view::npos) return 2;
    return gap + 2 < line.size() ? 2 : 1;
}

// The decimal values (column 2) or the spaced hex pairs (column 3) of a tool hex column.
std::string byteColumn(std::string_view hex, bool decimal) {
    std::string out;
    out.reserve(hex.size() * 2);
    const size_t n = hex.size();
    for (size_t i = 1; i <= n; i += 2) {
        const std::string_view group = hex.substr(i - 1, 2);
        if (decimal) out += core::hexPairValue(group);
        else out.append(group);
        if (i + 1 != n) out.push_back(' ');
    }
    return out;
}

}  // namespace

std::vector<std::string_view> toolLines(std::string_view toolOutput) {
    std::vector<std::string_view> lines;
    forEachToolLine(toolOutput, [&](std::string_view line) {
        lines.push_back(line);
        return true;
    });
    return lines;
}

ToolListing::ToolListing(std::shared_ptr<const platform::MappedFile> toolOutput,
                         const std::function<void()>& pendingEvents)
    : file_(std::move(toolOutput)), output_(file_->bytes()) {
    constexpr size_t kLinesBetweenEvents = size_t{1} << 16;
    // Offsets are 32-bit: lines past 4 GiB of output (from 200 MiB of machine code) are not listed.
    constexpr size_t kMaxOffset = std::numeric_limits<uint32_t>::max();
    size_t released = 0;
    forEachToolLine(output_, [&](std::string_view line) {
        const size_t start = static_cast<size_t>(line.data() - output_.data());
        if (start + line.size() > kMaxOffset) return false;
        lines_.push_back(Line{static_cast<uint32_t>(start), static_cast<uint32_t>(line.size())});
        bool hasHex = false;
        const std::string_view commandText = command(line, hasHex);
        if (hasHex) editorTextSize_ += commandText.size() + 2;
        releaseBehind(start, released);
        if (pendingEvents && lines_.size() % kLinesBetweenEvents == 0) pendingEvents();
        return true;
    });
    // Read through once; the rows drawn bring their pages back.
    releaseBehind(output_.size(), released, true);
}

size_t ToolListing::columnCount() const { return kColumnCommand + 1; }

void ToolListing::forEachEditorPiece(size_t piece, const std::function<void(std::string_view)>& sink) const {
    std::string text;
    text.reserve(piece + 256);
    size_t released = 0;
    for (size_t row = 0; row < lines_.size(); ++row) {
        bool hasHex = false;
        const std::string_view commandText = command(line(row), hasHex);
        releaseBehind(lines_[row].start, released);
        if (!hasHex) continue;
        text.append(commandText);
        text += "\r\n";
        if (text.size() >= piece) {
            sink(text);
            text.clear();
        }
    }
    if (!text.empty()) sink(text);
    releaseBehind(output_.size(), released, true);
}

void ToolListing::releaseBehind(size_t offset, size_t& released, bool all) const {
    constexpr size_t kStep = size_t{1} << 20;
    if (offset - released < kStep && !all) return;
    file_->release(released, offset - released);
    released = offset;
}

std::string_view ToolListing::line(size_t row) const { return output_.substr(lines_[row].start, lines_[row].length); }

std::string_view ToolListing::command(std::string_view line, bool& hasHex) {
    const size_t columns = columnsUpToTwo(line);
    hasHex = columns >= 2;
    if (columns == 0) return {};
    // The command text follows the last run of two spaces.
    const long long lastGap =
        platform::isAscii(line) ? static_cast<long long>(line.rfind("  ")) + 1 : core::findLast(line, "  ");
    return lastGap <= 0 ? line : line.substr(static_cast<size_t>(lastGap) + 1);
}

std::string ToolListing::cell(size_t row, size_t column) const {
    if (row >= lines_.size()) return {};
    if (column == kColumnLine) return std::to_string(row + 1);
    const std::string_view text = line(row);
    const std::vector<std::string_view> columns = columnsOf(text);
    if (columns.empty()) return {};
    switch (column) {
        case kColumnAddress: return std::string(columns[0]);
        case kColumnCommand: {
            bool hasHex = false;
            return std::string(command(text, hasHex));
        }
        case kColumnDecimal:
        case kColumnHex: return columns.size() < 2 ? std::string() : byteColumn(columns[1], column == kColumnDecimal);
        default: return {};
    }
}

}  // namespace kovrel::app
