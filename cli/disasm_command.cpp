// kovrel-cli disasm: one line per command (address, bytes, the engine's text and its comment),
// or JSON, in 32- or 64-bit mode. Both read back through `asm`.
#include <algorithm>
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
// The most a listing line takes besides its bytes (three characters each): the address, the
// bytes column's padding, the text, the comment or a RIP-relative operand's address, and the
// gaps between them.
constexpr size_t kLineRoom =
    16 + 2 + kBytesColumn + 2 + core::kReadableListingRoom + 4 + sizeof(ZandrelListing::commentText) + 16 + 1;

// One line of the listing: address, bytes, text and the comment, written in place (the
// listing of a whole file is the hot path); `comment` is the engine's.
void writeListingLine(Output& out, uint64_t address, int bits, const uint8_t* bytes, size_t length,
                      const ZandrelListing& record, const ZandrelCommand& decoded, std::string_view comment) {
    char* const start = out.room(kLineRoom + 3 * length);
    char* o = writeAddress(start, address, bits);
    *o++ = ' ';
    *o++ = ' ';
    char* const bytesAt = o;
    o = writeBytes(o, bytes, length);
    // Padded to the column: spaces are written past the bytes, and kept where the column ends.
    static_assert(kBytesColumn == 20);
    std::memcpy(o, "                    ", kBytesColumn);
    o = std::max(o, bytesAt + kBytesColumn);
    *o++ = ' ';
    *o++ = ' ';
    char* const textAt = o;
    o += core::writeReadableListing(o, record, decoded);
    const std::string_view text(textAt, static_cast<size_t>(o - textAt));
    if (!isAscii(text) || !isAscii(comment)) {
        // Engine text beyond ASCII (GBK) is converted; the line is made apart, as it may grow.
        std::string line(start, textAt);
        line += fromEngineText(text);
        if (!comment.empty()) {
            line += "  ; ";
            line += fromEngineText(comment);
        } else if (record.ripRelative != 0) {
            line += "  ; ";
            appendAddress(line, record.jumpTarget, bits);
        }
        line += '\n';
        out.write(line);
        return;
    }
    if (!comment.empty()) {
        std::memcpy(o, "  ; ", 4);
        std::memcpy(o + 4, comment.data(), comment.size());
        o += 4 + comment.size();
    } else if (record.ripRelative != 0) {
        std::memcpy(o, "  ; ", 4);  // the address a RIP-relative operand reaches, as objdump notes it
        o = writeAddress(o + 4, record.jumpTarget, bits);
    }
    *o++ = '\n';
    out.commit(o);
}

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
        const std::string_view engineComment{record.commentText,
                                             strnlen(record.commentText, sizeof record.commentText)};
        if (json) {
            const std::string comment = fromEngineText(engineComment);
            const bool error = record.errorCode != ErrNone;
            line.clear();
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
            out.write(line);
        } else {
            writeListingLine(out, address, bits, code->data() + offset, length, record, decoded, engineComment);
        }
        offset += length;
    }
    return kExitOk;
}

}  // namespace kovrel::cli
