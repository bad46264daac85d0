// kovrel-cli asm: a snippet (commands, labels, data, expressions) to machine code, all or
// nothing; or its listing (--json) or its label table (--labels). Lines that disasm wrote
// (listing or JSON) are each assembled at their own address.
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/code_source.h"
#include "cli/commands.h"
#include "cli/engine_text.h"
#include "cli/input.h"
#include "cli/listing_text.h"
#include "cli/output.h"
#include "core/byte_formats.h"
#include "core/number_text.h"
#include "core/placed_lines.h"
#include "core/snippet.h"

namespace kovrel::cli {
namespace {

constexpr OptionSpec kOptions[] = {
    // clang-format off
    {"--base", true},
    {"--format", true},
    {"--fit", true},
    {"--shortest", false},
    {"--first", false},
    {"--json", false},
    {"--labels", false},
    kBitsOption,
    // clang-format on
};
constexpr uint8_t kNop = 0x90;

// UTF-8 characters that end at or before a byte offset of the line: an offset inside a
// character counts as that character's column.
size_t charactersBefore(std::string_view line, size_t offset) {
    size_t count = 0;
    for (size_t i = 0; i < line.size();) {
        size_t next = i + 1;
        while (next < line.size() && (static_cast<unsigned char>(line[next]) & 0xC0) == 0x80) ++next;
        if (next > offset) break;
        ++count;
        i = next;
    }
    return count;
}

int reportError(const core::SnippetError& e) {
    std::string message = fromEngineText(e.message);
    if (e.line == 0) return failure(message);
    std::string text = "line " + std::to_string(e.line) + ", column " +
                       std::to_string(charactersBefore(e.lineText, e.offset) + 1) + ": " + message;
    if (!e.statement.empty()) text += ": " + e.statement;
    return failure(text);
}

void writeListing(const core::Snippet& s, int bits, Output& out) {
    std::string line;
    for (const core::SnippetLine& l : s.lines) {
        line = "{\"address\":\"";
        appendAddress(line, l.address, bits);
        line += "\",\"bytes\":\"";
        appendBytes(line, s.code.data() + l.offset, l.size);
        line += "\",\"text\":";
        appendJsonString(line, l.text);
        line += ",\"line\":" + std::to_string(l.line) + "}\n";
        out.write(line);
    }
}

void writeLabels(const core::Snippet& s, bool json, int bits, Output& out) {
    std::string line;
    for (const core::SnippetLabel& l : s.labels) {
        line.clear();
        if (json) {
            line = "{\"name\":";
            appendJsonString(line, l.name);
            line += ",\"address\":\"";
            appendAddress(line, l.address, bits);
            line += "\",\"line\":" + std::to_string(l.line) + "}\n";
        } else {
            appendAddress(line, l.address, bits);
            line += "  " + l.name + "\n";
        }
        out.write(line);
    }
}

}  // namespace

int runAsm(std::span<const std::string> args) {
    std::string error;
    const std::optional<Arguments> parsed = parseArguments(args, kOptions, error);
    if (!parsed) return usageError("asm", error);
    core::SnippetOptions options;
    // The shortest encoding, as other assemblers give; --first keeps the engine's first row.
    if (parsed->has("--first") && parsed->has("--shortest")) return usageError("asm", "give --first or --shortest");
    options.shortest = !parsed->has("--first");
    int status = kExitOk;
    const std::optional<int> bits = readBits(*parsed, "asm", status);
    if (!bits) return status;
    options.bits = *bits;
    const std::optional<uint64_t> base = readBase(*parsed, *bits, "asm", status);
    if (!base) return status;
    options.base = *base;
    core::ByteFormat format = core::ByteFormat::Hex;
    if (const std::optional<std::string> name = parsed->value("--format")) {
        const std::optional<core::ByteFormat> named = core::byteFormatNamed(*name);
        if (!named) return usageError("asm", "unknown format " + *name);
        format = *named;
    }
    std::optional<uint32_t> fit;
    if (const std::optional<std::string> n = parsed->value("--fit")) {
        fit = core::parseCount(*n);
        if (!fit) return usageError("asm", "--fit takes a byte count, not " + *n);
    }

    // Each word is a line of the snippet; without words, standard input is the snippet.
    std::string text;
    if (!parsed->words.empty()) {
        for (const std::string& word : parsed->words) text += word + "\n";
    } else {
        text = readStandardInput();
    }
    options.listing = parsed->has("--json") && !parsed->has("--labels");
    VB_SetOptions(0, 0, 0, 1);
    // 32-bit code goes through AssembleWith, as it always did; AssembleEx has both modes.
    const core::SnippetAssembler assemble = [](std::string_view part, const core::SnippetOptions& at) {
        return at.bits == 64 ? core::assembleSnippet(AssembleEx, part, at)
                             : core::assembleSnippet(AssembleWith, part, at);
    };
    core::Snippet result = core::assemblePlaced(assemble, text, options);
    if (result.error) return reportError(*result.error);
    Output out;
    if (parsed->has("--labels")) {
        writeLabels(result, parsed->has("--json"), *bits, out);
        return kExitOk;
    }
    if (parsed->has("--json")) {
        writeListing(result, *bits, out);
        return kExitOk;
    }
    if (fit) {
        if (result.code.size() > *fit) {
            return failure("the code is " + std::to_string(result.code.size()) + " bytes, longer than " +
                           std::to_string(*fit));
        }
        result.code.resize(*fit, kNop);
    }
    out.write(core::formatBytes(format, result.code));
    if (format != core::ByteFormat::Raw) out.write("\n");
    return kExitOk;
}

}  // namespace kovrel::cli
