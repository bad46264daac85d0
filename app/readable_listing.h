// The engine's listing text made to read back through the assembler as the command line
// and other tools use it (AssembleWith with AsmBareNames32): a number that begins with a
// letter gets a leading 0 (SUB ESP,0C), and a 16-bit form whose name has no size letter gets
// its W (PUSHAW, LOOPWE). The window's listing keeps the engine's text as it is.
#pragma once

#include <string>
#include <string_view>

namespace kovrel::app {

std::string readableCommandText(std::string_view commandText);

}  // namespace kovrel::app
