#include "core/command_assembly.h"

#include <cstring>

namespace kovrel::core {
namespace {

// Attempts beyond this find no further table rows for any command.
constexpr int kMaxAttempts = 16;
// constSize bit 1: one-byte displacements, bit 2: one-byte sign-extended immediates.
constexpr int kConstSizes[] = {0, 1, 2, 3};

}  // namespace

CommandResult assembleCommand(AssembleWithFn assemble, const char* text, uint32_t address, bool shortest) {
    CommandResult result;
    char errorText[256] = {};
    const int first = assemble(text, address, &result.model, 0, 0, errorText, kSnippetEngineOptions);
    if (first <= 0) {
        result.model = AsmModel{};
        result.errorPosition = -first;
        result.message.assign(errorText, strnlen(errorText, sizeof errorText));
        if (result.message.empty()) result.message = "Empty command";
        return result;
    }
    result.length = first;
    if (!shortest) return result;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        bool anyForm = false;
        for (int constSize : kConstSizes) {
            if (attempt == 0 && constSize == 0) {  // done above
                anyForm = true;
                continue;
            }
            AsmModel candidate{};
            char ignored[256] = {};
            const int n = assemble(text, address, &candidate, attempt, constSize, ignored, kSnippetEngineOptions);
            if (n <= 0) continue;
            anyForm = true;
            if (n < result.length) {
                result.model = candidate;
                result.length = n;
            }
        }
        if (!anyForm) break;
    }
    return result;
}

}  // namespace kovrel::core
