// Names the engine reads inside operands that are not labels: registers, sizes and jump
// distances. A label may not take one of them.
#pragma once

#include <string_view>

namespace kovrel::core {

bool isOperandKeyword(std::string_view name);  // any case
// Sizes, "ptr" and jump distances, which may stand before an immediate or a target.
bool isSizeOrDistance(std::string_view name);

}  // namespace kovrel::core
