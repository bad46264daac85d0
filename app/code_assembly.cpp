/*
 * Runs the engine's assembler on one command or on a list of them. assembleAt clears its outputs
 * and then either asks AssembleWith for the shortest form in one call, or calls the plain entry;
 * when the shortest form is wanted there, it retries with other attempt and constant-size
 * arguments and keeps the shortest result. assembleCommands places each command at the base plus
 * the bytes so far, or at kStandaloneAddress without a base, and stops at the first failure.
 */
#include "app/code_assembly.h"

#include <algorithm>
#include <cstring>

namespace kovrel::app {

int assembleAt(const Assembler& assemble, const char* command, uint32_t address, bool shortest, AsmModel& model,
               char (&errorText)[256]) {
    model = AsmModel{};
    // Both outputs are cleared first, so a failed call leaves none of the previous command's bytes
    // or message behind.
    errorText[0] = 0;
    // The engine's own search finds the shortest in one call where its options can ask for it.
    if (shortest && assemble.with != nullptr)
        return assemble.with(command, address, &model, 0, 0, errorText, assemble.options | AsmShortest);
    const int first = assemble(command, address, &model, 0, 0, errorText);
    // A failure, or a call that does not ask for the shortest form, returns the first result as it
    // is, error text included.
    if (!shortest || first <= 0) return first;
    // constSize bit 1: one-byte displacements, bit 2: one-byte sign-extended immediates.
    constexpr int kConstSizes[] = {0, 1, 2, 3};
    AsmModel best = model;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        bool anyFits = false;
        for (int constSize : kConstSizes) {
            // Attempt 0 with constSize 0 would repeat the first call, whose result is already in
            // best.
            if (attempt == 0 && constSize == 0) {  // already done above
                anyFits = true;
                continue;
            }
            AsmModel candidate{};
            char ignored[256] = {};
            const int n = assemble(command, address, &candidate, attempt, constSize, ignored);
            if (n <= 0) continue;
            anyFits = true;
            // Only a strictly shorter candidate replaces best, so a tie keeps the earlier
            // encoding.
            if (n < best.codeLength) best = candidate;
        }
        // The search ends at the first attempt number for which no constant size yields an
        // encoding.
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
        const uint32_t address =
            settings.base ? *settings.base + static_cast<uint32_t>(result.code.size()) : kStandaloneAddress;
        const int n = assembleAt(assemble, commands[i].c_str(), address, settings.shortest, model, errorText);
        if (n <= 0) {
            result.code.clear();
            // The failure records the command's index and the engine result negated (-3 becomes
            // 3); the error text is read up to its first NUL, or all 256 characters if there is
            // none.
            result.failure = AssemblyFailure{i, -n, std::string(errorText, strnlen(errorText, sizeof errorText))};
            return result;
        }
        const size_t length = std::min<size_t>(static_cast<size_t>(n), sizeof model.codeBytes);
        result.code.insert(result.code.end(), model.codeBytes, model.codeBytes + length);
    }
    return result;
}

}  // namespace kovrel::app
