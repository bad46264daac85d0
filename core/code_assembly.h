// Assembling a run of commands where they will lie: at a base address each command is
// assembled at base + the offset of its first byte; without one, every command stands
// alone at address 100 as the window always did. Optionally the shortest encoding the
// engine offers for each command.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/machine_code_text.h"
#include "engine/engine_api.h"

namespace kovrel::core {

// Every command stands alone at this address when there is no base.
inline constexpr uint32_t kStandaloneAddress = 100;
// Attempts beyond this find no further table rows for any command.
inline constexpr int kMaxAttempts = 16;

// The engine entry a caller assembles with: the plain Assemble, whose address 0 leaves the
// jump field to its caller, AssembleWith and its options, or AssembleEx with a mode too.
struct Assembler {
    AssembleFn plain = nullptr;
    AssembleWithFn with = nullptr;  // used when set
    int options = 0;
    AssembleExFn ex = nullptr;  // used before the others when set
    int mode = ZandrelMode32;   // for `ex`; the others know only 32-bit mode

    // Whether the engine entry takes options (then the shortest form is one call).
    bool takesOptions() const { return ex != nullptr || with != nullptr; }
    int operator()(const char* text, uint64_t address, AsmModel* model, int attempt, int constSize,
                   char* errorText) const {
        return call(text, address, model, attempt, constSize, errorText, options);
    }
    // With other options; the plain entry has none.
    int call(const char* text, uint64_t address, AsmModel* model, int attempt, int constSize, char* errorText,
             int withOptions) const {
        if (ex != nullptr) return ex(text, address, mode, model, attempt, constSize, errorText, withOptions);
        const auto low = static_cast<uint32_t>(address);
        return with != nullptr ? with(text, low, model, attempt, constSize, errorText, withOptions)
                               : plain(text, low, model, attempt, constSize, errorText);
    }
};

// The engine options the command line and other tools use: every address a real one (0 too),
// and names without a size letter as the 32-bit forms, as other assemblers read them.
inline constexpr int kToolOptions = AsmAnyAddress | AsmBareNames32 | AsmWordForms;
inline Assembler toolAssembler(AssembleWithFn with) { return {nullptr, with, kToolOptions}; }
// The same in either mode (ZandrelMode32 or ZandrelMode64).
inline Assembler toolAssembler(AssembleExFn ex, int mode) { return {nullptr, nullptr, kToolOptions, ex, mode}; }

struct AssemblySettings {
    std::optional<uint64_t> base;
    bool shortest = false;
};

struct AssemblyFailure {
    size_t command = 0;  // index into the commands given
    int position = 0;    // where the engine stopped reading, counted from 0 in the command
    std::string message;
};

struct AssembledCode {
    Bytes code;
    std::optional<AssemblyFailure> failure;  // then `code` is empty
};

// One NUL-terminated command at `address`; the engine's result (length, or 0 / minus the
// error position). With `shortest` the shortest bytes, the first found on a tie: through
// AssembleWith's AsmShortest, or with the plain Assemble by trying every attempt and constant
// size; a failure then reports attempt 0's error.
int assembleAt(const Assembler& assemble, const char* command, uint64_t address, bool shortest, AsmModel& model,
               char (&errorText)[256]);

// All or nothing, like the window's command: the first rejected command ends the run.
AssembledCode assembleCommands(const Assembler& assemble, std::span<const std::string> commands,
                               const AssemblySettings& settings);

}  // namespace kovrel::core
