// "设置基址…", "最短编码" and "64 位代码": where the code lies, how it is encoded and in which
// mode. All are off until the user picks them, and then 汇编, 反汇编 and the list's
// addresses follow. None is saved: each lasts until the program ends.
#pragma once

#include <string>

#include "app/app_context.h"

namespace kovrel::app {

// Asks for a hex address (up to 8 digits, 16 with "64 位代码"); an empty answer clears the
// base, Cancel keeps it, a text that is no such address keeps it after a message.
void setBaseAddressCommand(AppContext& context);
// The checkable item flips; 汇编 reads its state.
void toggleShortestEncoding(AppContext& context);
bool shortestEncoding(const AppContext& context);
// "64 位代码" flips; turned off, a base past FFFFFFFF no longer fits and is cleared.
void toggleCode64(AppContext& context);
bool code64(const AppContext& context);
// ZandrelMode64 while "64 位代码" is on, else ZandrelMode32.
int codeMode(const AppContext& context);
// The external disassembler's command line ("-b 64" with "64 位代码"): "-o base" added when
// a base is set.
std::string disassemblerCommandLine(const AppContext& context, const std::string& path);

}  // namespace kovrel::app
