// The command line of one subcommand: options (with or without a value) and the words
// after them. Unknown options and missing values are usage errors.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kovrel::cli {

struct OptionSpec {
    std::string_view name;  // "--base"
    bool takesValue;
    std::string_view shortName = {};  // "-b": the same option ("-b 64" or "-b64")
};

struct Arguments {
    std::map<std::string, std::string, std::less<>> options;  // a flag's value is ""
    std::vector<std::string> words;
    bool has(std::string_view name) const { return options.find(name) != options.end(); }
    std::optional<std::string> value(std::string_view name) const;
};

// No value and `error` set on a usage error. "--" ends the options; "--name=value" works too.
// Other words that start with one "-" are words unless they are a short name.
std::optional<Arguments> parseArguments(std::span<const std::string> args, std::span<const OptionSpec> specs,
                                        std::string& error);

}  // namespace kovrel::cli
