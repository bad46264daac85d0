// Statements the snippet reader would hand to the engine exactly as written, told apart
// without reading them: no label can be meant (the snippet defines none), no "$", no
// expression, no data or directive. Such a statement skips the reader and its allocations.
#pragma once

#include <string_view>

namespace kovrel::core {

// `statement`: one statement, blanks around it removed. True only when the reader, given a
// snippet without labels, would make it a command without slots (so it defines no label
// either); false when unsure.
bool isPlainCommand(std::string_view statement);

}  // namespace kovrel::core
