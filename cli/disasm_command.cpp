// kovrel-cli disasm: one line per command (address, bytes, the engine's text and its comment),
// or JSON, in 32- or 64-bit mode. Both read back through `asm`.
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
    {"--base", true},  {"--file", true}, {"--offset", true}, {"--length", true},
    {"--json", false}, {"--from", true}, kBitsOption,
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
    const uint64_t base = based->base;
    const int bits = based->bits;
    const int mode = bits == 64 ? ZandrelMode64 : ZandrelMode32;
    const std::optional<Code> source = readCode(parsed, "disasm", status);
    if (!source) return status;
    const core::Bytes* code = &source->bytes;
    const bool json = parsed.has("--json");

    VB_SetOptions(0, 0, 0, 1);
    Output out;
    std::string line;
    ZandrelListing record;
    ZandrelCommand decoded;
    size_t offset = 0;
    while (offset < code->size()) {
        const size_t left = code->size() - offset;
        uint64_t address = base + source->offset + offset;
        if (bits == 32) address &= 0xFFFFFFFFu;  // 32-bit code's addresses wrap at 4 GiB
        const unsigned count = left > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned>(left);
        const int n = DisasmEx(code->data() + offset, count, address, mode, DisasmModeListing, &record);
        if (n <= 0) {
            // Only an engine without this mode refuses a command outright.
            const std::string why(record.errorText, strnlen(record.errorText, sizeof record.errorText));
            return failure(why.empty() ? "the engine cannot list " + std::to_string(bits) + "-bit code" : why);
        }
        const size_t length = std::min<size_t>(static_cast<size_t>(n), left);
        // The listing reads the structure only for relative jumps and RIP-relative operands
        // (each sets a target, or notes a zero one); the JSON reads it for every command.
        if (json || record.jumpTarget != 0 || record.hasZeroConstant != 0) {
            DisasmCommand(code->data() + offset, count, address, mode, &decoded);
        } else {
            decoded.operandCount = 0;
        }
        // The engine's verdict: an error ("Illegal use of register", "Unknown command") or a
        // warning about a valid command ("LOCK prefix is not allowed").
        const std::string comment =
            fromEngineText({record.commentText, strnlen(record.commentText, sizeof record.commentText)});
        const bool error = record.errorCode != ErrNone;
        line.clear();
        if (json) {
            line += "{\"address\":\"";
            appendAddress(line, address, bits);
            line += "\",\"bytes\":\"";
            appendBytes(line, code->data() + offset, length);
            line += "\",\"text\":";
            appendJsonString(line, fromEngineText(core::readableListing(record, decoded)));
            line += ",\"error\":";
            appendJsonStringOrNull(line, error ? comment : "");
            line += ",\"comment\":";
            appendJsonStringOrNull(line, error ? "" : comment);
            // Where a branch leads, or the data a RIP-relative operand reads.
            line += ",\"target\":";
            if (const std::optional<uint64_t> target = core::commandTarget(decoded)) {
                line += '"';
                appendAddress(line, *target, bits);
                line += '"';
            } else {
                line += "null";
            }
            appendOperandsJson(line, decoded, bits);
            line += "}\n";
        } else {
            appendAddress(line, address, bits);
            line += "  ";
            const size_t start = line.size();
            appendBytes(line, code->data() + offset, length);
            if (line.size() - start < kBytesColumn) line.append(kBytesColumn - (line.size() - start), ' ');
            line += "  ";
            // Written in place: the listing of a whole file is the hot path.
            const size_t textAt = line.size();
            core::appendReadableListing(line, record, decoded);
            if (!isAscii(std::string_view(line).substr(textAt))) {
                const std::string text = fromEngineText(std::string_view(line).substr(textAt));
                line.resize(textAt);
                line += text;
            }
            if (!comment.empty()) {
                line += "  ; ";
                line += comment;
            } else if (record.ripRelative != 0) {
                line += "  ; ";  // the address a RIP-relative operand reaches, as objdump notes it
                appendAddress(line, record.jumpTarget, bits);
            }
            line += '\n';
        }
        out.write(line);
        offset += length;
    }
    return kExitOk;
}

}  // namespace kovrel::cli
