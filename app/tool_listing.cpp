#include "app/tool_listing.h"

#include <limits>

#include "app/machine_code_text.h"
#include "app/names.h"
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

std::vector<std::string_view> columnsOf(std::string_view line) {
    return platform::isAscii(line) ? splitAscii(line, "  ") : split(line, "  ");
}

// The decimal values (column 2) or the spaced hex pairs (column 3) of a tool hex column.
std::string byteColumn(std::string_view hex, bool decimal) {
    std::string out;
    out.reserve(hex.size() * 2);
    const size_t n = hex.size();
    for (size_t i = 1; i <= n; i += 2) {
        const std::string_view group = hex.substr(i - 1, 2);
        if (decimal) out += hexPairValue(group);
        else out.append(group);
        if (i + 1 != n) out.push_back(' ');
    }
    return out;
}

}  // namespace

std::vector<std::string_view> toolLines(std::string_view toolOutput) {
    std::vector<std::string_view> lines =
        platform::isAscii(toolOutput) ? splitAscii(toolOutput, "\n") : split(toolOutput, "\n");
    for (std::string_view& line : lines) {
        if (line.ends_with('\r')) line.remove_suffix(1);
    }
    return lines;
}

ToolListing::ToolListing(std::string toolOutput) : output_(std::move(toolOutput)) {
    // Offsets are 32-bit: lines past 4 GiB of output (from 200 MiB of machine code) are not listed.
    constexpr size_t kMaxOffset = std::numeric_limits<uint32_t>::max();
    const std::vector<std::string_view> lines = toolLines(output_);
    lines_.reserve(lines.size());
    for (std::string_view line : lines) {
        const size_t start = static_cast<size_t>(line.data() - output_.data());
        if (start + line.size() > kMaxOffset) break;
        lines_.push_back(Line{static_cast<uint32_t>(start), static_cast<uint32_t>(line.size())});
    }
}

size_t ToolListing::columnCount() const { return kColumnCommand + 1; }

std::string_view ToolListing::line(size_t row) const {
    return std::string_view(output_).substr(lines_[row].start, lines_[row].length);
}

std::string_view ToolListing::command(std::string_view line, bool& hasHex) {
    const std::vector<std::string_view> columns = columnsOf(line);
    hasHex = columns.size() >= 2;
    if (columns.empty()) return {};
    // The command text follows the last run of two spaces.
    const long long lastGap =
        platform::isAscii(line) ? static_cast<long long>(line.rfind("  ")) + 1 : findLast(line, "  ");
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
