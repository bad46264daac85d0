#include "app/disassemble_command.h"

#include <cstring>

#include "app/assemble_command.h"
#include "app/companion_files.h"
#include "app/edit_commands.h"
#include "app/machine_code_commands.h"
#include "app/names.h"
#include "editor/code_editor.h"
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

}  // namespace

std::vector<std::string_view> toolLines(std::string_view toolOutput) {
    std::vector<std::string_view> lines =
        platform::isAscii(toolOutput) ? splitAscii(toolOutput, "\n") : split(toolOutput, "\n");
    for (std::string_view& line : lines) {
        if (line.ends_with('\r')) line.remove_suffix(1);
    }
    return lines;
}

void fillByteColumns(AppContext& context, int row, std::string_view hex) {
    std::string decimal, pairs;
    decimal.reserve(hex.size() * 2);
    pairs.reserve(hex.size() * 2);
    const size_t n = hex.size();
    for (size_t i = 1; i <= n; i += 2) {
        const std::string_view group = hex.substr(i - 1, 2);
        pairs.append(group);
        decimal += hexPairValue(group);
        if (i + 1 != n) {
            pairs.push_back(' ');
            decimal.push_back(' ');
        }
    }
    platform::Ui& ui = context.platform.ui;
    ui.setCell(kListView, row, kColumnDecimal, decimal);
    ui.setCell(kListView, row, kColumnHex, pairs);
}

void readToolListing(AppContext& context, std::string_view toolOutput) {
    platform::Ui& ui = context.platform.ui;
    ui.clearRows(kListView);
    editor::setEditorText(context.platform, "");
    const bool ascii = platform::isAscii(toolOutput);
    int number = 0;
    std::string editorLine;
    for (std::string_view line : toolLines(toolOutput)) {
        const int row = ui.appendRow(kListView);
        ui.setCell(kListView, row, kColumnLine, std::to_string(++number));
        // The command text follows the last run of two spaces.
        const long long lastGap = ascii ? static_cast<long long>(line.rfind("  ")) + 1 : findLast(line, "  ");
        const std::string_view command = lastGap <= 0 ? line : line.substr(static_cast<size_t>(lastGap) + 1);
        const std::vector<std::string_view> columns = ascii ? splitAscii(line, "  ") : split(line, "  ");
        if (columns.empty()) continue;
        ui.setCell(kListView, row, kColumnAddress, columns[0]);
        ui.setCell(kListView, row, kColumnCommand, command);
        if (columns.size() < 2) continue;
        fillByteColumns(context, row, columns[1]);
        editorLine.assign(command);
        editorLine += "\r\n";
        editor::appendEditorText(context.platform, editorLine);
    }
}

int disasmOne(AppContext& context, const uint8_t* command, size_t bytesLeft, unsigned address, DisasmRecord& record) {
    if (!ensureEngineLoaded(context)) return 0;
    const unsigned count = bytesLeft > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned>(bytesLeft);
    return context.engine.disasm(command, count, address, &record, kListingMode);
}

std::string engineListing(AppContext& context, const Bytes& bytes) {
    setEngineOptions(context);
    std::string listing;
    DisasmRecord record;
    size_t offset = 0;
    while (offset < bytes.size()) {
        const size_t left = bytes.size() - offset;
        // With a base set the engine counts from it, like the tool's "-o".
        const unsigned address = context.baseAddress.value_or(0) + static_cast<unsigned>(offset);
        const int length = disasmOne(context, bytes.data() + offset, left, address, record);
        if (length <= 0) break;
        if (!listing.empty()) listing += "\r\n";
        listing.append(record.commandText, strnlen(record.commandText, sizeof record.commandText));
        // A length past the end would only come from a faulty engine; never walk beyond.
        offset += static_cast<size_t>(length) < left ? static_cast<size_t>(length) : left;
    }
    return listing;
}

void disassembleCommand(AppContext& context) {
    platform::Ui& ui = context.platform.ui;
    // Both listings read the same bytes, as every other view of the box does.
    const Bytes bytes = readMachineCode(boxText(context, kMachineCodeBox), pendingEventsPump(context));
    readToolListing(context, runDisassembler(context, bytes));
    ui.setText(kAssemblyBox, engineListing(context, bytes));
    lowerCaseAssembly(context);  // as "到小写" does
    ui.processPendingEvents();
}

}  // namespace kovrel::app
