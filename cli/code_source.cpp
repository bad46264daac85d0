/*
 * Turns a subcommand's parsed arguments into a mode, a base address and code bytes. Each reader
 * reports a usage error or failure through `status` and returns nullopt. parseWithBase runs
 * parseArguments, then readBits, then readBase, because the width of the base depends on the bits.
 * readCode takes its bytes from --file (with an optional hex --offset and a --length), from the
 * words, or from standard input. Text is read in the --from format, or by format detection when
 * --from is absent or "any".
 */
#include "cli/code_source.h"

#include "cli/commands.h"
#include "cli/input.h"
#include "core/byte_formats.h"
#include "core/number_text.h"
#include "core/text_characters.h"

namespace kovrel::cli {

namespace {

// An optional number option read by `parse`; false after a usage error naming `what` it takes.
bool numberOption(const Arguments& parsed, std::string_view name, std::optional<uint32_t> (*parse)(std::string_view),
                  std::string_view what, std::string_view subcommand, int& status, std::optional<uint32_t>& value) {
    // An absent option is not an error, and `value` is left untouched.
    const std::optional<std::string> text = parsed.value(name);
    if (!text) return true;
    value = parse(*text);
    if (value) return true;
    status = usageError(subcommand, std::string(name) + " takes " + std::string(what) + ", not " + *text);
    return false;
}

// Names the first character that could not be read, counted in UTF-8 characters from 1.
std::string unreadableMessage(std::string_view text, size_t at) {
    // A byte not of the form 10xxxxxx starts a character. The loop below extends `end` over
    // continuation bytes, so the quoted character is whole. Example: in "aé?" with `at` 3, the
    // lead bytes before it are 'a' and the first byte of 'é', so the column is 3.
    const auto isLead = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
    // An offset at or past the end means the text stopped in the middle of a value.
    if (at >= text.size()) {
        return "not machine code: the text ends too soon (formats: hex, {0x55, ...}, {85,139}, 0x55 0x8B, "
               "\"\\x55\", b'\\x55', db 55; base64 with --from base64)";
    }
    size_t end = at + 1;
    while (end < text.size() && !isLead(text[end])) ++end;
    size_t column = 1;
    for (size_t i = 0; i < at; ++i) column += isLead(text[i]) ? 1 : 0;
    return "not machine code: cannot read '" + std::string(text.substr(at, end - at)) + "' at character " +
           std::to_string(column) +
           " (formats: hex, {0x55, ...}, {85,139}, 0x55 0x8B, \"\\x55\", b'\\x55', db 55; base64 with "
           "--from base64)";
}

}  // namespace

std::optional<int> readBits(const Arguments& parsed, std::string_view subcommand, int& status) {
    const std::optional<std::string> text = parsed.value("--bits");
    // An absent --bits means 32. Any text other than "32" or "64" is a usage error.
    if (!text || *text == "32") return 32;
    if (*text == "64") return 64;
    status = usageError(subcommand, "--bits takes 32 or 64, not " + *text);
    return std::nullopt;
}

std::optional<uint64_t> readBase(const Arguments& parsed, int bits, std::string_view subcommand, int& status) {
    const std::optional<std::string> text = parsed.value("--base");
    if (!text) return 0;
    // 64-bit mode accepts a full 64-bit hex address. 32-bit mode goes through numberOption with
    // the 32-bit parser. An absent --base is address 0.
    if (bits == 64) {
        if (const std::optional<uint64_t> base = core::parseHexAddress64(*text)) return base;
        status = usageError(subcommand, "--base takes a hex address, not " + *text);
        return std::nullopt;
    }
    std::optional<uint32_t> base;
    // Presence was already checked above, so on success `base` holds a value here.
    if (!numberOption(parsed, "--base", core::parseHexAddress, "a hex address", subcommand, status, base))
        return std::nullopt;
    return *base;
}

std::optional<BasedArguments> parseWithBase(std::span<const std::string> args, std::span<const OptionSpec> options,
                                            std::string_view subcommand, int& status) {
    std::string error;
    std::optional<Arguments> parsed = parseArguments(args, options, error);
    if (!parsed) {
        status = usageError(subcommand, error);
        return std::nullopt;
    }
    const std::optional<int> bits = readBits(*parsed, subcommand, status);
    if (!bits) return std::nullopt;
    const std::optional<uint64_t> base = readBase(*parsed, *bits, subcommand, status);
    if (!base) return std::nullopt;
    // The parsed arguments are moved into the result together with the checked base and bits.
    return BasedArguments{std::move(*parsed), *base, *bits};
}

std::optional<Code> readCode(const Arguments& parsed, std::string_view subcommand, int& status) {
    if (const std::optional<std::string> file = parsed.value("--file")) {
        // A file and bytes given as words are mutually exclusive.
        if (!parsed.words.empty()) {
            status = usageError(subcommand, "give either --file or bytes");
            return std::nullopt;
        }
        std::optional<uint32_t> start;
        std::optional<uint32_t> length;
        if (!numberOption(parsed, "--offset", core::parseHexAddress, "a hex offset", subcommand, status, start) ||
            !numberOption(parsed, "--length", core::parseCount, "a byte count", subcommand, status, length))
            return std::nullopt;
        // An absent --offset reads from 0. An absent --length is passed as nullopt to
        // readFilePart. The offset also becomes the code's starting position, and it fits 32 bits
        // because it was parsed as uint32.
        const uint64_t offset = start.value_or(0);
        std::optional<core::Bytes> bytes = readFilePart(*file, offset, length);
        if (!bytes) {
            status = failure("cannot read " + *file + " from offset " + std::to_string(offset));
            return std::nullopt;
        }
        return Code{std::move(*bytes), static_cast<uint32_t>(offset)};
    }
    // Without --file, --offset and --length are usage errors rather than being ignored.
    if (parsed.has("--offset") || parsed.has("--length")) {
        status = usageError(subcommand, "--offset and --length need --file");
        return std::nullopt;
    }
    std::string text;
    if (parsed.words.empty()) {
        text = readStandardInput();
    } else {
        // Each word is followed by a space, so separate words never run together.
        for (const std::string& word : parsed.words) text += word + " ";
    }
    std::optional<core::ByteFormat> from;
    // "any" behaves the same as an absent --from.
    if (const std::optional<std::string> name = parsed.value("--from"); name && *name != "any") {
        from = core::byteFormatNamed(*name);
        if (!from) {
            status = usageError(subcommand, "unknown format " + *name);
            return std::nullopt;
        }
    }
    if (from) {
        std::optional<core::Bytes> bytes =
            core::readBytes(*from, *from == core::ByteFormat::Raw ? text : core::trimBlanks(text));
        if (!bytes) {
            // `from` is set only when --from is present, so dereferencing its value here cannot
            // hit an empty optional.
            status = failure("not machine code in the " + *parsed.value("--from") + " format");
            return std::nullopt;
        }
        return Code{std::move(*bytes), 0};
    }
    // readAnyBytes reports the offset of the first byte it could not read, and that offset drives
    // the message above.
    size_t unreadable = 0;
    std::optional<core::Bytes> bytes = core::readAnyBytes(text, &unreadable);
    if (!bytes) {
        status = failure(unreadableMessage(text, unreadable));
        return std::nullopt;
    }
    return Code{std::move(*bytes), 0};
}

}  // namespace kovrel::cli
