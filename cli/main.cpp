// kovrel-cli: the converter's jobs from a shell. Text on the command line is UTF-8.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "core/version.h"

namespace kovrel::cli {

// An empty or unknown name, as `main` passes for errors before a subcommand is known, gives the
// main usage.
std::string_view usageOf(std::string_view subcommand) {
    for (const Subcommand& s : kSubcommands) {
        if (s.name == subcommand) return s.usage;
    }
    return kMainUsage;
}

int usageError(std::string_view subcommand, std::string_view message) {
    std::fprintf(stderr, "kovrel-cli: %.*s\n", static_cast<int>(message.size()), message.data());
    const std::string_view usage = usageOf(subcommand);
    std::fwrite(usage.data(), 1, usage.size(), stderr);
    return kExitUsage;
}

int failure(std::string_view message) {
    std::fprintf(stderr, "kovrel-cli: %.*s\n", static_cast<int>(message.size()), message.data());
    return kExitFailed;
}

// Scanning stops at `--`, so a `--help` after it is left as a plain word for the subcommand.
bool helpAsked(std::string_view subcommand, std::span<const std::string> args) {
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            const std::string_view usage = usageOf(subcommand);
            std::fwrite(usage.data(), 1, usage.size(), stdout);
            return true;
        }
    }
    return false;
}

}  // namespace kovrel::cli

// `--help` and `--version` count here only as the first word; after a subcommand name they go to
// that subcommand.
int main(int argc, char** argv) {
    using namespace kovrel::cli;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usageError("", "no command given");
    if (args[0] == "--help" || args[0] == "-h") {
        std::fwrite(kMainUsage.data(), 1, kMainUsage.size(), stdout);
        return kExitOk;
    }
    if (args[0] == "--version" || args[0] == "-V") {
        std::printf("kovrel-cli %.*s\n", static_cast<int>(kovrel::core::kApplicationVersionText.size()),
                    kovrel::core::kApplicationVersionText.data());
        return kExitOk;
    }
    for (const Subcommand& s : kSubcommands) {
        if (s.name != args[0]) continue;
        const std::span<const std::string> rest(args.begin() + 1, args.end());
        // Help is checked before `run`, so `--help` prints the usage even beside options the
        // subcommand would reject.
        if (helpAsked(s.name, rest)) return kExitOk;
        return s.run(rest);
    }
    return usageError("", "unknown command " + args[0]);
}
