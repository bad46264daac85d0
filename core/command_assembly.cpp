/*
 * Assembles one command through assembleAt and packs the outcome into a CommandResult: a length on
 * success, or else the error position and message together with a cleared model.
 */
#include "core/command_assembly.h"

#include <cstring>

#include "core/code_assembly.h"

namespace kovrel::core {

CommandResult assembleCommand(const Assembler& assemble, const char* text, uint64_t address, bool shortest) {
    CommandResult result;
    char errorText[256];
    const int n = assembleAt(assemble, text, address, shortest, result.model, errorText);
    if (n <= 0) {
        result.model = AsmModel{};
        result.errorPosition = -n;
        result.message.assign(errorText, strnlen(errorText, sizeof errorText));
        // An engine that fails without any text still yields a message.
        if (result.message.empty()) result.message = "Empty command";
        return result;
    }
    result.length = n;
    return result;
}

}  // namespace kovrel::core
