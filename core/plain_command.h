// Statements the snippet reader would hand to the engine exactly as written, told apart
// without reading them: no label named, no "$", no expression, no data or directive. Such a statement skips the reader and its allocations.
#pragma once

#include <string_view>

#include "core/expression.h"

namespace kovrel::core {

// `statement`: one statement, blanks around it removed. True only when the reader would make
// it a command without slots (so it defines no label either); false when unsure. With
// `labels`, no operand may name one of them; without, the snippet defines none.
bool isPlainCommand(std::string_view statement, const LabelResolver* labels = nullptr);

}  // namespace kovrel::core
