#include "cli/code_source.h"

#include "app/byte_formats.h"
#include "app/number_text.h"
#include "cli/commands.h"
#include "cli/input.h"

namespace kovrel::cli {

std::optional<uint32_t> baseOption(const Arguments& parsed, std::string_view subcommand, int& status) {
    const std::optional<std::string> text = parsed.value("--base");
    if (!text) return 0;
    const std::optional<uint32_t> base = app::parseHexAddress(*text);
    if (!base) status = usageError(subcommand, "--base takes a hex address, not " + *text);
    return base;
}

std::optional<Code> readCode(const Arguments& parsed, std::string_view subcommand, int& status) {
    if (const std::optional<std::string> file = parsed.value("--file")) {
        if (!parsed.words.empty()) {
            status = usageError(subcommand, "give either --file or bytes");
            return std::nullopt;
        }
        uint64_t offset = 0;
        std::optional<uint64_t> length;
        if (const std::optional<std::string> text = parsed.value("--offset")) {
            const std::optional<uint32_t> value = app::parseHexAddress(*text);
            if (!value) {
                status = usageError(subcommand, "--offset takes a hex offset, not " + *text);
                return std::nullopt;
            }
            offset = *value;
        }
        if (const std::optional<std::string> text = parsed.value("--length")) {
            const std::optional<uint32_t> value = app::parseCount(*text);
            if (!value) {
                status = usageError(subcommand, "--length takes a byte count, not " + *text);
                return std::nullopt;
            }
            length = *value;
        }
        std::optional<app::Bytes> bytes = readFilePart(*file, offset, length);
        if (!bytes) {
            status = failure("cannot read " + *file + " from offset " + std::to_string(offset));
            return std::nullopt;
        }
        return Code{std::move(*bytes), static_cast<uint32_t>(offset)};
    }
    if (parsed.has("--offset") || parsed.has("--length")) {
        status = usageError(subcommand, "--offset and --length need --file");
        return std::nullopt;
    }
    std::string text;
    if (parsed.words.empty()) {
        text = readStandardInput();
    } else {
        for (const std::string& word : parsed.words) text += word + " ";
    }
    std::optional<app::Bytes> bytes = app::readAnyBytes(text);
    if (!bytes) {
        status = failure("not machine code in a known format");
        return std::nullopt;
    }
    return Code{std::move(*bytes), 0};
}

}  // namespace kovrel::cli
