/*
 * Turns assembler text into machine code through an engine entry wrapped in Assembler. assembleAt
 * handles one command and, when asked, looks for its shortest encoding. assembleCommands chains
 * assembleAt over a list, placing each command right after the bytes already produced.
 */
#include "core/code_assembly.h"

#include <algorithm>
#include <cstring>

namespace kovrel::core {

int assembleAt(const Assembler& assemble, const char* command, uint64_t address, bool shortest, AsmModel& model,
               char (&errorText)[256]) {
    model = AsmModel{};
    errorText[0] = 0;
    // The engine's own search finds the shortest in one call where its options can ask for it.
    if (shortest && assemble.takesOptions()) {
        // One call, with AsmShortest added to the entry's own options.
        const int n = assemble.call(command, address, &model, 0, 0, errorText, assemble.options | AsmShortest);
        if (n > 0) return n;
        // A failure is reported as the first form's, as without the search.
        model = AsmModel{};
        errorText[0] = 0;
        // Assembling again with the entry's usual options refills model and errorText, so the
        // failure matches what a call without shortest would report.
        return assemble(command, address, &model, 0, 0, errorText);
    }
    const int first = assemble(command, address, &model, 0, 0, errorText);
    // A rejected first form ends here, so every later candidate competes only with a known valid
    // encoding.
    if (!shortest || first <= 0) return first;
    constexpr int kConstSizes[] = {ConstSizeLong, ConstSizeShortDisplacement, ConstSizeShortImmediate,
                                   ConstSizeShortDisplacement | ConstSizeShortImmediate};
    AsmModel best = model;
    // Each attempt is tried with four constant-size choices; an attempt where none of them
    // assembles stops the search early.
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        bool anyFits = false;
        for (int constSize : kConstSizes) {
            if (attempt == 0 && constSize == ConstSizeLong) {  // already done above
                anyFits = true;
                continue;
            }
            AsmModel candidate{};
            char ignored[256] = {};
            const int n = assemble(command, address, &candidate, attempt, constSize, ignored);
            if (n <= 0) continue;
            anyFits = true;
            // Only a strictly shorter result replaces the best, so on a tie the earlier attempt
            // and size are kept; candidates' errors go to a scratch buffer, which leaves the first
            // form's text in errorText.
            if (n < best.codeLength) best = candidate;
        }
        if (!anyFits) break;
    }
    model = best;
    return best.codeLength;
}

AssembledCode assembleCommands(const Assembler& assemble, std::span<const std::string> commands,
                               const AssemblySettings& settings) {
    AssembledCode result;
    AsmModel model;
    char errorText[256];
    for (size_t i = 0; i < commands.size(); ++i) {
        // With a base, each command sits right after the bytes assembled so far: with base 0x1000,
        // a first command of 5 bytes puts the second at 0x1005.
        const uint64_t address = settings.base ? *settings.base + result.code.size() : kStandaloneAddress;
        const int n = assembleAt(assemble, commands[i].c_str(), address, settings.shortest, model, errorText);
        if (n <= 0) {
            result.code.clear();
            // The engine returns 0 or minus the error position, so -n is that position; strnlen
            // bounds the message if the buffer holds no NUL.
            result.failure = AssemblyFailure{i, -n, std::string(errorText, strnlen(errorText, sizeof errorText))};
            return result;
        }
        // Never copies more than the model's byte array holds, whatever length the engine reports.
        const size_t length = std::min<size_t>(static_cast<size_t>(n), sizeof model.codeBytes);
        result.code.insert(result.code.end(), model.codeBytes, model.codeBytes + length);
    }
    return result;
}

}  // namespace kovrel::core
