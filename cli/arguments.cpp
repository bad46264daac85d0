/*
 * Sorts a subcommand's words into named options and plain words in one pass from left to right,
 * and Arguments::value then looks options up by their long name. Short names resolve to the same
 * long-name key as the long form. A repeated option keeps its last value, because each match
 * overwrites the map entry. The first unknown long option or missing value stops the parse and
 * fills `error`.
 */
#include "cli/arguments.h"

namespace kovrel::cli {

// Returns a copy of the stored text; a flag present without a value gives "", which is different
// from nullopt for an absent option.
std::optional<std::string> Arguments::value(std::string_view name) const {
    const auto it = options.find(name);
    if (it == options.end()) return std::nullopt;
    return it->second;
}

std::optional<Arguments> parseArguments(std::span<const std::string> args, std::span<const OptionSpec> specs,
                                        std::string& error) {
    Arguments parsed;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A single dash followed by a non-dash may be a short option. The last spec whose short
        // name is a prefix of the word wins. A flag needs an exact match, while a valued option
        // may carry its value attached, as "-b64" gives "64". A word that matches no spec here,
        // such as "-x" or "-", falls through and becomes a plain word.
        if (!optionsEnded && arg.size() >= 2 && arg[0] == '-' && arg[1] != '-') {
            const OptionSpec* known = nullptr;
            for (const OptionSpec& s : specs) {
                if (!s.shortName.empty() && std::string_view(arg).starts_with(s.shortName)) known = &s;
            }
            if (known != nullptr && (arg.size() == known->shortName.size() || known->takesValue)) {
                const std::string name(known->name);
                if (arg.size() > known->shortName.size()) {
                    parsed.options[name] = arg.substr(known->shortName.size());
                } else if (!known->takesValue) {
                    parsed.options[name] = "";
                } else if (i + 1 < args.size()) {
                    parsed.options[name] = args[++i];
                } else {
                    error = arg + " needs a value";
                    return std::nullopt;
                }
                continue;
            }
        }
        // Once "--" has been seen, every later word is plain, even one that starts with "--".
        if (optionsEnded || !arg.starts_with("--")) {
            parsed.words.push_back(arg);
            continue;
        }
        // The "--" marker itself is kept neither as an option nor as a word.
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // With no '=' the result is npos, so substr keeps the whole word as the name. "--base=10"
        // splits into "--base" and "10", and "--base=" stores an empty value.
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const OptionSpec* known = nullptr;
        for (const OptionSpec& s : specs) {
            if (s.name == name) known = &s;
        }
        if (!known) {
            error = "unknown option " + name;
            return std::nullopt;
        }
        if (!known->takesValue) {
            if (equals != std::string::npos) {
                error = name + " takes no value";
                return std::nullopt;
            }
            parsed.options[name] = "";
        } else if (equals != std::string::npos) {
            parsed.options[name] = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            parsed.options[name] = args[++i];
        } else {
            error = name + " needs a value";
            return std::nullopt;
        }
    }
    return parsed;
}

}  // namespace kovrel::cli
