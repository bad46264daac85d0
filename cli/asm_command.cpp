// kovrel-cli asm: lines to machine code, all or nothing like the window's 汇编.
#include <string>
#include <vector>

#include "app/byte_formats.h"
#include "app/code_assembly.h"
#include "app/number_text.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/engine_text.h"
#include "cli/input.h"
#include "cli/output.h"

namespace kovrel::cli {
namespace {

constexpr OptionSpec kOptions[] = {
    // clang-format off
    {"--base", true},
    {"--format", true},
    {"--fit", true},
    {"--shortest", false},
    {"--first", false},
    // clang-format on
};
constexpr uint8_t kNop = 0x90;

// Where a command came from, for the error message.
struct Origin {
    size_t line;         // 1-based
    size_t charsBefore;  // characters of the line before the command's first one
};

size_t countCharacters(std::string_view gbk) {
    size_t count = 0;
    for (size_t i = 0; i < gbk.size(); i += app::characterLength(gbk, i)) ++count;
    return count;
}

// Characters that end at or before a byte position: a position inside a double-byte
// character counts as that character's column.
size_t charactersBefore(std::string_view gbk, size_t position) {
    size_t count = 0;
    for (size_t i = 0; i < gbk.size();) {
        i += app::characterLength(gbk, i);
        if (i > position) break;
        ++count;
    }
    return count;
}

// Splits one GBK line at "|" and trims each command, as the window does.
void addLine(std::string_view line, size_t number, std::vector<std::string>& commands, std::vector<Origin>& origins) {
    for (std::string_view segment : app::split(line, "|")) {
        const std::string_view command = app::trimBothEnds(segment);
        const size_t start = static_cast<size_t>(command.data() - line.data());
        commands.emplace_back(command);
        origins.push_back({number, countCharacters(line.substr(0, start))});
    }
}

}  // namespace

int runAsm(std::span<const std::string> args) {
    std::string error;
    const std::optional<Arguments> parsed = parseArguments(args, kOptions, error);
    if (!parsed) return usageError("asm", error);
    app::AssemblySettings settings;
    // The shortest encoding, as other assemblers give; --first keeps the engine's first row.
    if (parsed->has("--first") && parsed->has("--shortest")) return usageError("asm", "give --first or --shortest");
    settings.shortest = !parsed->has("--first");
    settings.base = 0;
    if (const std::optional<std::string> base = parsed->value("--base")) {
        settings.base = app::parseHexAddress(*base);
        if (!settings.base) return usageError("asm", "--base takes a hex address, not " + *base);
    }
    app::ByteFormat format = app::ByteFormat::Hex;
    if (const std::optional<std::string> name = parsed->value("--format")) {
        const std::optional<app::ByteFormat> named = app::byteFormatNamed(*name);
        if (!named) return usageError("asm", "unknown format " + *name);
        format = *named;
    }
    std::optional<uint32_t> fit;
    if (const std::optional<std::string> n = parsed->value("--fit")) {
        fit = app::parseCount(*n);
        if (!fit) return usageError("asm", "--fit takes a byte count, not " + *n);
    }

    std::vector<std::string> commands;
    std::vector<Origin> origins;
    std::vector<std::string> lines;  // GBK; the commands point into them while splitting
    if (!parsed->words.empty()) {
        for (const std::string& word : parsed->words) lines.push_back(toEngineText(word));
    } else {
        const std::string text = toEngineText(readStandardInput());
        for (std::string_view line : app::split(text, "\n")) {
            if (line.ends_with('\r')) line.remove_suffix(1);
            lines.emplace_back(line);
        }
    }
    commands.reserve(lines.size());
    origins.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) addLine(lines[i], i + 1, commands, origins);

    VB_SetOptions(0, 0, 0, 1);
    app::AssembledCode result = app::assembleCommands(app::toolAssembler(AssembleWith), commands, settings);
    if (result.failure) {
        const app::AssemblyFailure& f = *result.failure;
        const std::string& command = commands[f.command];
        const size_t position = static_cast<size_t>(f.position);
        const size_t column = origins[f.command].charsBefore + charactersBefore(command, position) + 1;
        const std::string message = f.message.empty() ? "Empty command" : fromEngineText(f.message);
        return failure("line " + std::to_string(origins[f.command].line) + ", column " + std::to_string(column) + ": " +
                       message + ": " + fromEngineText(command));
    }
    if (fit) {
        if (result.code.size() > *fit) {
            return failure("the code is " + std::to_string(result.code.size()) + " bytes, longer than " +
                           std::to_string(*fit));
        }
        result.code.resize(*fit, kNop);
    }
    Output out;
    out.write(app::formatBytes(format, result.code));
    if (format != app::ByteFormat::Raw) out.write("\n");
    return kExitOk;
}

}  // namespace kovrel::cli
