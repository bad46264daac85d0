#include "core/command_assembly.h"

#include <cstring>

namespace kovrel::core {
namespace {

// Attempts beyond this find no further table rows for any command.
constexpr int kMaxAttempts = 16;
// constSize bit 1: one-byte displacements, bit 2: one-byte sign-extended immediates.
constexpr int kConstSizes[] = {0, 1, 2, 3};

// At address 0 the distance field is the caller's to fill; false when it cannot hold it.
bool placeDistance(AsmModel& model, int length, uint32_t address) {
    if (address != 0 || model.jumpSize <= 0) return true;
    const int64_t distance = model.jumpOffset;
    if (model.jumpSize == 1 && (distance < -128 || distance > 127)) return false;
    if (model.jumpSize == 2 && (distance < -32768 || distance > 32767)) return false;
    if (model.jumpPosition < 0 || model.jumpPosition + model.jumpSize > length) return false;
    for (int i = 0; i < model.jumpSize; ++i) {
        model.codeBytes[model.jumpPosition + i] = static_cast<unsigned char>(static_cast<uint32_t>(distance) >> (8 * i));
    }
    return true;
}

int tryForm(AssembleFn assemble, const char* text, uint32_t address, int attempt, int constSize, AsmModel& model,
            char (&errorText)[256]) {
    model = AsmModel{};
    errorText[0] = 0;
    const int n = assemble(text, address, &model, attempt, constSize, errorText);
    if (n <= 0) return n;
    return placeDistance(model, n, address) ? n : 0;
}

}  // namespace

CommandResult assembleCommand(AssembleFn assemble, const char* text, uint32_t address, bool shortest) {
    CommandResult result;
    char errorText[256];
    const int first = tryForm(assemble, text, address, 0, 0, result.model, errorText);
    if (first < 0 || (first == 0 && errorText[0] != 0)) {  // the engine's own verdict
        result.errorPosition = -first;
        result.message.assign(errorText, strnlen(errorText, sizeof errorText));
        if (result.message.empty()) result.message = "Empty command";
        return result;
    }
    result.length = first;
    const bool unreachable = first == 0;  // address 0 and the first form's distance too far
    if (!shortest && !unreachable) return result;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        bool anyForm = false;
        for (int constSize : kConstSizes) {
            if (attempt == 0 && constSize == 0) continue;  // done above
            AsmModel candidate;
            char ignored[256];
            const int n = tryForm(assemble, text, address, attempt, constSize, candidate, ignored);
            if (n < 0) continue;
            anyForm = true;
            if (n > 0 && (result.length == 0 || n < result.length)) {
                result.model = candidate;
                result.length = n;
            }
        }
        if (!anyForm) break;
        if (!shortest && result.length > 0) break;
    }
    if (result.length == 0) {
        result.message = "Relative jump out of range";
        result.errorPosition = static_cast<int>(std::strlen(text));
    }
    return result;
}

}  // namespace kovrel::core
