// Random command lines through kovrel-cli's option parser: arguments are split at NUL or
// newline bytes. A parse yields options and words or a usage error, never both; numbers read
// from option values survive being written back as text. The words, one line each as asm
// reads them, go through the snippet layer (with listing and JSON lines read back, in the mode
// --bits names): an error points at one of them, or the listing covers the code.
#include "cli/arguments.h"
#include "core/number_text.h"
#include "core/placed_lines.h"
#include "core/snippet.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kovrel;

namespace {

constexpr size_t kMaxInput = 1000;

// Every option the subcommands know, with and without a value.
constexpr cli::OptionSpec kSpecs[] = {
    {"--base", true},      {"--format", true},  {"--fit", true},        {"--shortest", false}, {"--file", true},
    {"--offset", true},    {"--length", true},  {"--json", false},      {"--module", true},    {"--at", true},
    {"--unique-in", true}, {"--labels", false}, {"--bits", true, "-b"},
};

void check(bool condition) {
    if (!condition) std::abort();
}

const cli::OptionSpec* specNamed(std::span<const cli::OptionSpec> specs, std::string_view name) {
    for (const cli::OptionSpec& s : specs) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

std::string hex(uint32_t value, const char* form) {
    char text[16];
    std::snprintf(text, sizeof text, form, value);
    return text;
}

std::string hex64(uint64_t value, const char* form) {
    char text[24];
    std::snprintf(text, sizeof text, form, static_cast<unsigned long long>(value));
    return text;
}

void checkNumbers(const std::string& text) {
    if (const std::optional<uint32_t> v = core::parseHexAddress(text)) {
        for (const char* form : {"%X", "%x", "0x%X", "%08X"}) check(core::parseHexAddress(hex(*v, form)) == v);
        check(core::parseCount("0x" + hex(*v, "%X")) == v);
    }
    if (const std::optional<uint64_t> v = core::parseHexAddress64(text)) {
        for (const char* form : {"%llX", "%llx", "0x%llX", "%016llX"})
            check(core::parseHexAddress64(hex64(*v, form)) == v);
        if (*v <= 0xFFFFFFFFu) check(core::parseHexAddress(text) == v);
    } else {
        check(!core::parseHexAddress(text));
    }
    if (const std::optional<uint32_t> v = core::parseCount(text)) {
        check(core::parseCount(std::to_string(*v)) == v);
        check(core::parseCount(hex(*v, "0x%x")) == v);
        check(core::parseHexAddress(hex(*v, "%X")) == v);
    }
}

void checkSnippet(const std::vector<std::string>& words, bool shortest, int bits) {
    if (words.empty()) return;
    std::string text;
    for (const std::string& word : words) text += word + "\n";
    static bool set = [] {
        VB_SetOptions(0, 0, 0, 1);
        return true;
    }();
    (void)set;
    kovrel::core::SnippetOptions options;
    options.shortest = shortest;
    options.bits = bits;
    // As asm assembles: 32-bit code through AssembleWith, 64-bit code through AssembleEx.
    const kovrel::core::SnippetAssembler assemble = [](std::string_view part, const kovrel::core::SnippetOptions& at) {
        return at.bits == 64 ? kovrel::core::assembleSnippet(AssembleEx, part, at)
                             : kovrel::core::assembleSnippet(AssembleWith, part, at);
    };
    const kovrel::core::Snippet s = kovrel::core::assemblePlaced(assemble, text, options);
    if (s.error) {
        check(s.code.empty() && s.error->line <= words.size());
        if (s.error->line > 0) {
            std::string_view word = words[s.error->line - 1];
            if (word.ends_with('\r')) word.remove_suffix(1);
            check(s.error->lineText == word);
        }
        return;
    }
    size_t offset = 0;
    for (const kovrel::core::SnippetLine& line : s.lines) {
        check(line.offset == offset && line.line >= 1 && line.line <= words.size());
        offset += line.size;
    }
    check(offset == s.code.size());
}

void checkParse(const std::vector<std::string>& args, std::span<const cli::OptionSpec> specs) {
    std::string error;
    const std::optional<cli::Arguments> parsed = cli::parseArguments(args, specs, error);
    if (!parsed) {
        check(!error.empty() && error.size() < 64 + kMaxInput);
        check(error.starts_with("unknown option --") || error.ends_with(" takes no value") ||
              error.ends_with(" needs a value"));
        return;
    }
    check(error.empty());
    check(parsed->words.size() + parsed->options.size() <= args.size());
    bool plain = true;  // no argument looks like an option: all are words, in order
    for (const std::string& arg : args) plain = plain && !arg.starts_with("--") && !arg.starts_with("-b");
    if (plain) check(parsed->words == args);
    for (const auto& [name, value] : parsed->options) {
        const cli::OptionSpec* known = specNamed(specs, name);
        check(known != nullptr && parsed->has(name) && parsed->value(name) == value);
        if (!known->takesValue) check(value.empty());
        checkNumbers(value);
    }
    for (const std::string& word : parsed->words) checkNumbers(word);
    checkSnippet(parsed->words, parsed->has("--shortest"), parsed->value("--bits") == "64" ? 64 : 32);
    // The same words again give the same result.
    std::string again;
    const std::optional<cli::Arguments> second = cli::parseArguments(args, specs, again);
    check(second && second->options == parsed->options && second->words == parsed->words);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) size = kMaxInput;
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\0' || c == '\n') {
            args.emplace_back();
        } else {
            args.back().push_back(c);
        }
    }
    checkParse(args, kSpecs);
    checkParse(args, {});  // find takes no options
    return 0;
}
