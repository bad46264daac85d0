// "<< 反汇编": the machine code listed twice, by the external disassembler (list view and
// code editor) and by the engine's Disasm (the assembly box, lower-cased).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_context.h"
#include "core/machine_code_text.h"

namespace kovrel::app {

void disassembleCommand(AppContext& context);
// Fills the list view (one row per line) and the code editor from the tool's output.
void readToolListing(AppContext& context, std::shared_ptr<const platform::MappedFile> toolOutput);
void readToolListing(AppContext& context, std::string toolOutput);
// The engine's listing, one command per line joined by CR LF.
std::string engineListing(AppContext& context, const core::Bytes& bytes, const core::PendingEvents& pendingEvents = {});
// One command; its length, or 0 when the engine is not loaded. `address` is the command's
// offset from the first byte, so jump targets match the tool listing's offsets.
int disasmOne(AppContext& context, const uint8_t* command, size_t bytesLeft, unsigned address, DisasmRecord& record);

}  // namespace kovrel::app
