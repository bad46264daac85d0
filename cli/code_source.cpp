#include "cli/code_source.h"

#include "app/byte_formats.h"
#include "app/number_text.h"
#include "cli/commands.h"
#include "cli/input.h"

namespace kovrel::cli {

namespace {

// An optional number option read by `parse`; false after a usage error naming `what` it takes.
bool numberOption(const Arguments& parsed, std::string_view name, std::optional<uint32_t> (*parse)(std::string_view),
                  std::string_view what, std::string_view subcommand, int& status, std::optional<uint32_t>& value) {
    const std::optional<std::string> text = parsed.value(name);
    if (!text) return true;
    value = parse(*text);
    if (value) return true;
    status = usageError(subcommand, std::string(name) + " takes " + std::string(what) + ", not " + *text);
    return false;
}

}  // namespace

std::optional<BasedArguments> parseWithBase(std::span<const std::string> args, std::span<const OptionSpec> options,
                                            std::string_view subcommand, int& status) {
    std::string error;
    std::optional<Arguments> parsed = parseArguments(args, options, error);
    if (!parsed) {
        status = usageError(subcommand, error);
        return std::nullopt;
    }
    std::optional<uint32_t> base;
    if (!numberOption(*parsed, "--base", app::parseHexAddress, "a hex address", subcommand, status, base))
        return std::nullopt;
    return BasedArguments{std::move(*parsed), base.value_or(0)};
}

std::optional<Code> readCode(const Arguments& parsed, std::string_view subcommand, int& status) {
    if (const std::optional<std::string> file = parsed.value("--file")) {
        if (!parsed.words.empty()) {
            status = usageError(subcommand, "give either --file or bytes");
            return std::nullopt;
        }
        std::optional<uint32_t> start;
        std::optional<uint32_t> length;
        if (!numberOption(parsed, "--offset", app::parseHexAddress, "a hex offset", subcommand, status, start) ||
            !numberOption(parsed, "--length", app::parseCount, "a byte count", subcommand, status, length))
            return std::nullopt;
        const uint64_t offset = start.value_or(0);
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
