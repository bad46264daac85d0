// The files the converter needs beside itself (the engine library, the external
// disassembler), the temporary file that hands machine code to the disassembler, and the
// runs of that console tool.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_context.h"
#include "core/machine_code_text.h"

namespace kovrel::app {

inline constexpr std::string_view kEngineLibraryName = "zandrel_od.so";
inline constexpr std::string_view kDisassemblerName = "vev_uvi";
// Two spaces after the name; the path follows unquoted.
inline constexpr std::string_view kDisassemblerCommand = "vev_uvi  -b 32 ";
// The same for 64-bit code ("64 位代码").
inline constexpr std::string_view kDisassemblerCommand64 = "vev_uvi  -b 64 ";

// Loads the engine by bare name; on failure writes the stored image into the system
// directory and tries once more. Shows the 3-second message and gives false when both
// fail. A failed load is retried at the next call.
bool ensureEngineLoaded(AppContext& context);

// Start-up: writes the stored disassembler next to the executable unless a file or
// folder of that name is there already; where that folder cannot be written, into the
// per-user folder unless one is there. The outcome is ignored.
void writeDisassemblerAtStartup(AppContext& context);

// A path in the temporary directory whose file does not exist yet; nothing is created.
std::string chooseDisassemblerInputPath(AppContext& context);

// Runs a console program and waits for it; the captured standard output when asked.
platform::ToolRun runConsoleTool(AppContext& context, const std::string& commandLine, bool capture);

// Where the tool's listing is written: the input file's path with this after it.
inline constexpr std::string_view kListingSuffix = ".lst";

// Writes the bytes to disassemblerInputPath, runs the disassembler on it (calling
// `whileWaiting` as it runs), deletes its files, and gives the tool's listing (empty when it
// could not run).
std::shared_ptr<const platform::MappedFile> runDisassembler(AppContext& context, const core::Bytes& bytes,
                                                            const std::function<void()>& whileWaiting = {});

}  // namespace kovrel::app
