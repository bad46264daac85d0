#include "core/command_assembly.h"

#include <cstring>

namespace kovrel::core {

CommandResult assembleCommand(AssembleWithFn assemble, const char* text, uint32_t address, bool shortest) {
    CommandResult result;
    char errorText[256] = {};
    // The engine finds the shortest form itself, in one call.
    const int options = shortest ? kSnippetEngineOptions | AsmShortest : kSnippetEngineOptions;
    int n = assemble(text, address, &result.model, 0, 0, errorText, options);
    if (n <= 0 && shortest) {
        // A failure is reported as the first form's, as without the search.
        errorText[0] = 0;
        n = assemble(text, address, &result.model, 0, 0, errorText, kSnippetEngineOptions);
    }
    if (n <= 0) {
        result.model = AsmModel{};
        result.errorPosition = -n;
        result.message.assign(errorText, strnlen(errorText, sizeof errorText));
        if (result.message.empty()) result.message = "Empty command";
        return result;
    }
    result.length = n;
    return result;
}

}  // namespace kovrel::core
