// kovrel-cli disasm: one line per command (address, bytes, the engine's text and its comment),
// or JSON. The text reads back through `asm`.
#include <cstring>

#include "cli/code_source.h"
#include "cli/commands.h"
#include "cli/engine_text.h"
#include "cli/listing_text.h"
#include "cli/operand_json.h"
#include "cli/output.h"
#include "core/readable_listing.h"
#include "engine/engine_api.h"

namespace kovrel::cli {
namespace {

constexpr OptionSpec kOptions[] = {
    {"--base", true}, {"--file", true}, {"--offset", true}, {"--length", true}, {"--json", false}, {"--from", true},
};
// Bytes column wide enough for most commands; longer ones push the text right.
constexpr size_t kBytesColumn = 20;
void appendJsonStringOrNull(std::string& out, std::string_view text) {
    if (text.empty()) {
        out += "null";
    } else {
        appendJsonString(out, text);
    }
}

}  // namespace

int runDisasm(std::span<const std::string> args) {
    int status = kExitOk;
    const std::optional<BasedArguments> based = parseWithBase(args, kOptions, "disasm", status);
    if (!based) return status;
    const Arguments& parsed = based->parsed;
    const uint32_t base = based->base;
    const std::optional<Code> source = readCode(parsed, "disasm", status);
    if (!source) return status;
    const core::Bytes* code = &source->bytes;
    const bool json = parsed.has("--json");

    VB_SetOptions(0, 0, 0, 1);
    Output out;
    std::string line;
    DisasmRecord record;
    ZandrelCommand decoded;
    size_t offset = 0;
    while (offset < code->size()) {
        const size_t left = code->size() - offset;
        const uint32_t address = base + source->offset + static_cast<uint32_t>(offset);
        const unsigned count = left > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned>(left);
        const int n = Disasm(code->data() + offset, count, address, &record, DisasmModeListing);
        if (n <= 0) break;
        const size_t length = std::min<size_t>(static_cast<size_t>(n), left);
        // The listing reads the structure only for relative jumps (each sets a target, or
        // notes a zero one); the JSON reads it for every command.
        if (json || record.jumpTarget != 0 || record.hasZeroConstant != 0) {
            DisasmCommand(code->data() + offset, count, address, ZandrelMode32, &decoded);
        } else {
            decoded.operandCount = 0;
        }
        const std::string text = fromEngineText(core::readableListing(record, decoded));
        // The engine's verdict: an error ("Illegal use of register", "Unknown command") or a
        // warning about a valid command ("LOCK prefix is not allowed").
        const std::string comment =
            fromEngineText({record.commentText, strnlen(record.commentText, sizeof record.commentText)});
        const bool error = record.errorCode != ErrNone;
        line.clear();
        if (json) {
            line += "{\"address\":\"";
            appendHex32(line, address);
            line += "\",\"bytes\":\"";
            appendBytes(line, code->data() + offset, length);
            line += "\",\"text\":";
            appendJsonString(line, text);
            line += ",\"error\":";
            appendJsonStringOrNull(line, error ? comment : "");
            line += ",\"comment\":";
            appendJsonStringOrNull(line, error ? "" : comment);
            appendOperandsJson(line, decoded);
            line += "}\n";
        } else {
            appendHex32(line, address);
            line += "  ";
            const size_t start = line.size();
            appendBytes(line, code->data() + offset, length);
            if (line.size() - start < kBytesColumn) line.append(kBytesColumn - (line.size() - start), ' ');
            line += "  ";
            line += text;
            if (!comment.empty()) {
                line += "  ; ";
                line += comment;
            }
            line += '\n';
        }
        out.write(line);
        offset += length;
    }
    return kExitOk;
}

}  // namespace kovrel::cli
