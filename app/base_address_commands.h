// "设置基址…" and "最短编码": where the code lies and how it is encoded. Both are off until
// the user picks them, and then 汇编, 反汇编 and the list's addresses follow.
#pragma once

#include <string>

#include "app/app_context.h"

namespace kovrel::app {

// Asks for a hex address; an empty answer clears the base, Cancel keeps it, a text that is
// no hex address keeps it after a message.
void setBaseAddressCommand(AppContext& context);
// The checkable item flips; 汇编 reads its state.
void toggleShortestEncoding(AppContext& context);
bool shortestEncoding(const AppContext& context);
// The external disassembler's command line: "-o base" added when a base is set.
std::string disassemblerCommandLine(const AppContext& context, const std::string& path);

}  // namespace kovrel::app
