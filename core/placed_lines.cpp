/*
 * Reads edited disassembly back for assembling. formOf tells a line's form from its start alone.
 * readListingLine and readJsonLine then take the address and the command text, or report a failure
 * with a byte offset into the line. When any line is placed, assemblePlaced cuts the text into
 * segments: each placed line stands alone and consecutive snippet lines are joined. It assembles
 * each segment through the caller's assembler and splices code, lines and labels into one Snippet.
 * Line numbers and offsets are shifted back onto the whole text.
 */
#include "core/placed_lines.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "core/number_text.h"
#include "core/text_characters.h"

namespace kovrel::core {
namespace {

constexpr uint64_t kLast32 = 0xFFFFFFFFu;

size_t skipBlanks(std::string_view line, size_t at) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    return at;
}

// The form is kept, so the result shows which form the line was read as when it failed.
PlacedLine failed(LineForm form, size_t offset, std::string message) {
    PlacedLine out;
    out.form = form;
    out.error = std::move(message);
    out.errorOffset = offset;
    return out;
}

std::optional<std::string> addressProblem(uint64_t address, int bits) {
    // Any bits value other than 64 is held to 32-bit reach.
    if (bits != 64 && address > kLast32) return "the address lies past FFFFFFFF, out of 32-bit code's reach";
    return std::nullopt;
}

// "00401000  E8 2F 02 00 00  CALL 00401234  ; comment": the bytes column is hex pairs with
// single blanks (or packed, as ndisasm writes them); two blanks end it.
PlacedLine readListingLine(std::string_view line, size_t start, size_t digitsEnd, int bits) {
    const std::optional<uint64_t> address = parseHexAddress64(line.substr(start, digitsEnd - start));
    if (!address) return failed(LineForm::Listing, start, "not an address");
    if (std::optional<std::string> problem = addressProblem(*address, bits))
        return failed(LineForm::Listing, start, *problem);
    size_t at = skipBlanks(line, digitsEnd);
    const size_t bytesStart = at;
    // Each group must be an even number of hex digits ending at a blank or the line's end. This
    // accepts "E8 2F 02" and the packed "E82F02" alike, and rejects "E8 2".
    while (at < line.size()) {
        size_t end = at;
        while (end < line.size() && isHexDigit(line[end])) ++end;
        if (end == at || (end - at) % 2 != 0 || (end < line.size() && line[end] != ' ' && line[end] != '\t'))
            return failed(LineForm::Listing, at, "the bytes column holds hex bytes (\"E8 2F 02 00 00\")");
        at = end;
        // One blank goes on to the next byte; more end the column.
        if (at + 1 < line.size() && line[at] == ' ' && isHexDigit(line[at + 1])) {
            ++at;
            continue;
        }
        break;
    }
    // Reached when only blanks follow the address, since a group that does not read fails earlier.
    if (at == bytesStart) return failed(LineForm::Listing, at, "a listing line has bytes after its address");
    const size_t textStart = skipBlanks(line, at);
    if (textStart >= line.size()) return failed(LineForm::Listing, textStart, "a listing line has a command");
    // Example "00401000  E8 MOV": one blank follows E8 and M is no hex digit, so the column ends
    // there and this check rejects the line.
    if (textStart - at < 2) return failed(LineForm::Listing, at, "two blanks part the bytes from the command");
    PlacedLine out;
    out.form = LineForm::Listing;
    out.address = *address;
    out.text = std::string(line.substr(textStart));
    out.textOffset = textStart;
    return out;
}

// {"address":"00401000","text":"CALL 00401234",...}: other members are left alone.
PlacedLine readJsonLine(std::string_view line, size_t start, int bits) {
    nlohmann::json object;
    try {
        object = nlohmann::json::parse(line.substr(start));
    } catch (const nlohmann::json::parse_error& e) {
        // A byte position of 0 counts as unknown. Otherwise it is moved back by one and placed
        // relative to the line. The result is capped at the line's length.
        const size_t at = e.byte == 0 ? start : start + e.byte - 1;
        // The reader's words without its numbering and place ("... column 35: syntax error ...").
        const std::string_view what = e.what();
        const size_t column = what.find("column ");
        const size_t colon = what.find(": ", column == std::string_view::npos ? 0 : column);
        const std::string why(colon == std::string_view::npos ? what : what.substr(colon + 2));
        return failed(LineForm::Json, std::min(at, line.size()), "not a JSON line: " + why);
    } catch (const nlohmann::json::exception& e) {  // a number too large for any type it has
        const std::string_view what = e.what();     // "[json.exception.out_of_range.406] number..."
        const size_t close = what.find("] ");
        const std::string why(close == std::string_view::npos ? what : what.substr(close + 2));
        return failed(LineForm::Json, start, "not a JSON line: " + why);
    }
    if (!object.is_object()) return failed(LineForm::Json, start, "not a JSON object");
    const auto address = object.find("address");
    if (address == object.end()) return failed(LineForm::Json, start, "the object has no \"address\"");
    std::optional<uint64_t> value;
    if (address->is_string()) {
        value = parseHexAddress64(address->get_ref<const std::string&>());
    } else if (address->is_number_unsigned()) {
        value = address->get<uint64_t>();
    }
    // Points at the first "address" text after start, which could sit inside another member's
    // string; falls back to start.
    const size_t addressAt = line.find("\"address\"", start);
    const size_t addressOffset = addressAt == std::string_view::npos ? start : addressAt;
    if (!value) return failed(LineForm::Json, addressOffset, "\"address\" takes a hex address (\"00401000\")");
    if (std::optional<std::string> problem = addressProblem(*value, bits))
        return failed(LineForm::Json, addressOffset, *problem);
    const auto text = object.find("text");
    if (text == object.end() || !text->is_string())
        return failed(LineForm::Json, start, "the object has no \"text\" string");
    PlacedLine out;
    out.form = LineForm::Json;
    out.address = *value;
    out.text = text->get<std::string>();
    // The text's first character, where the source has no escapes before it.
    const size_t key = line.find("\"text\"", start);
    // The +6 skips the quoted key "text", and the next quote opens its value.
    const size_t quote = key == std::string_view::npos ? std::string_view::npos : line.find('"', key + 6);
    out.textOffset = quote == std::string_view::npos ? start : quote + 1;
    return out;
}

// One placed line, or one run of snippet lines joined by '\n'. firstLine and textOffset map
// assembler errors back to the source. lineText views the caller's text, so it is valid only
// during assemblePlaced.
struct Segment {
    bool placed = false;
    uint64_t address = 0;
    std::string text;
    size_t firstLine = 1;  // 1-based
    size_t textOffset = 0;
    std::string_view lineText;  // a placed line's source line
};

// The form a line is written in (not whether it reads); `start` and `end` then hold its first
// character after blanks and, for a listing line, the end of its address.
LineForm formOf(std::string_view line, size_t& start, size_t& end) {
    start = skipBlanks(line, 0);
    if (start < line.size() && line[start] == '{') return LineForm::Json;
    end = start;
    while (end < line.size() && isHexDigit(line[end])) ++end;
    const size_t digits = end - start;
    // Only exactly 8 or 16 digits followed by a blank make a listing line. "0040100 x" (7 digits)
    // and "00401000:" are snippet lines.
    if ((digits == 8 || digits == 16) && end < line.size() && (line[end] == ' ' || line[end] == '\t'))
        return LineForm::Listing;
    return LineForm::Snippet;
}

// Whether any line is a listing or JSON line.
bool anyPlaced(std::string_view text) {
    for (std::string_view rest = text;;) {
        const size_t newline = rest.find('\n');
        size_t start = 0, end = 0;
        if (formOf(rest.substr(0, newline), start, end) != LineForm::Snippet) return true;
        if (newline == std::string_view::npos) return false;
        rest.remove_prefix(newline + 1);
    }
}

}  // namespace

PlacedLine readPlacedLine(std::string_view line, int bits) {
    size_t start = 0, end = 0;
    switch (formOf(line, start, end)) {
        case LineForm::Json: return readJsonLine(line, start, bits);
        case LineForm::Listing: return readListingLine(line, start, end, bits);
        case LineForm::Snippet: break;
    }
    PlacedLine out;
    out.text = std::string(line);
    return out;
}

Snippet assemblePlaced(const SnippetAssembler& assemble, std::string_view text, const SnippetOptions& options) {
    // Text with no placed line goes to the assembler unchanged, so its result is exactly the
    // assembler's.
    if (!anyPlaced(text)) return assemble(text, options);
    // Cut into placed lines and runs of snippet lines.
    std::vector<Segment> segments;
    size_t number = 1;
    for (std::string_view rest = text;; ++number) {
        const size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        // Removes the '\r' of a CRLF line end so that it stays out of the command text.
        if (line.ends_with('\r')) line.remove_suffix(1);
        PlacedLine read = readPlacedLine(line, options.bits);
        // The first line that fails to read ends the whole run, with its 1-based line number and
        // offset.
        if (read.error) {
            Snippet failedRun;
            failedRun.error = SnippetError{number, read.errorOffset, *read.error, std::string(line), {}};
            return failedRun;
        }
        if (read.form != LineForm::Snippet) {
            segments.push_back({true, read.address, std::move(read.text), number, read.textOffset, line});
        } else if (!segments.empty() && !segments.back().placed) {
            segments.back().text += '\n';
            segments.back().text.append(line);
        } else {
            segments.push_back({false, 0, std::string(line), number, 0, {}});
        }
        if (newline == std::string_view::npos) break;
        rest.remove_prefix(newline + 1);
    }

    Snippet out;
    uint64_t next = options.base;
    for (const Segment& segment : segments) {
        SnippetOptions at = options;
        // A placed segment goes at its own address. A snippet run goes right after the previous
        // segment's code, and the first run goes at options.base.
        at.base = segment.placed ? segment.address : next;
        Snippet part = assemble(segment.text, at);
        if (part.error) {
            SnippetError& e = *part.error;
            if (e.line != 0) {
                if (segment.placed) {
                    // The assembler saw only the command part of a placed line. The offset is
                    // shifted by where that part starts, and the whole source line replaces the
                    // line text.
                    e.offset += segment.textOffset;
                    e.lineText = std::string(segment.lineText);
                }
                e.line += segment.firstLine - 1;
            }
            Snippet failedRun;
            failedRun.error = std::move(part.error);
            return failedRun;
        }
        for (SnippetLine& l : part.lines) {
            // Each part's line offsets count from its own code, so they are shifted by the bytes
            // already joined.
            l.offset += out.code.size();
            l.line += segment.firstLine - 1;
            out.lines.push_back(std::move(l));
        }
        for (SnippetLabel& l : part.labels) {
            l.line += segment.firstLine - 1;
            out.labels.push_back(std::move(l));
        }
        out.code.insert(out.code.end(), part.code.begin(), part.code.end());
        out.passes = std::max(out.passes, part.passes);
        // A placed segment also moves next, so a snippet run after it follows its code.
        next = at.base + part.code.size();
    }
    return out;
}

}  // namespace kovrel::core
