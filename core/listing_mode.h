// The Disasm mode every full listing here asks for. Any mode of 3 or more lists the command
// in full (text, operands, length); one value, so every listing reads the same.
#pragma once

namespace kovrel::core {

inline constexpr int kListingMode = 1 << 20;

}  // namespace kovrel::core
