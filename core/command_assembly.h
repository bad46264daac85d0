// One command through the engine at its real address (0 too), with names without a size
// letter read as the 32-bit forms, as other assemblers read them. With `shortest` the engine
// gives the shortest form it has (the first on a tie).
#pragma once

#include <cstdint>
#include <string>

#include "core/code_assembly.h"
#include "engine/engine_api.h"

namespace kovrel::core {

// The engine options every snippet command is assembled with.
inline constexpr int kSnippetEngineOptions = kToolOptions;

struct CommandResult {
    AsmModel model{};
    int length = 0;         // > 0 on success
    int errorPosition = 0;  // where the engine stopped reading, on failure
    std::string message;    // the engine's, on failure
    bool relative() const { return model.jumpSize > 0; }
};

// `assemble` with its options; AssembleEx's mode decides the bitness.
CommandResult assembleCommand(const Assembler& assemble, const char* text, uint64_t address, bool shortest);

}  // namespace kovrel::core
