// One command through the engine at its real address. The engine leaves the distance of a
// relative jump at address 0 to its caller; here it is filled in, and a one-byte distance
// that does not reach makes that form unusable, as at any other address. With `shortest`
// every form the engine offers is tried and the shortest kept (the first on a tie).
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine_api.h"

namespace kovrel::core {

struct CommandResult {
    AsmModel model{};
    int length = 0;         // > 0 on success
    int errorPosition = 0;  // where the engine stopped reading, on failure
    std::string message;    // the engine's, on failure
    bool relative() const { return model.jumpSize > 0; }
};

CommandResult assembleCommand(AssembleFn assemble, const char* text, uint32_t address, bool shortest);

}  // namespace kovrel::core
