// Long pasted lines kept in lines of a box's width. An edit box that wraps long lines lays a
// line of megabytes out as a whole, in time that grows with its square; the same text in lines
// that each fit the box is laid out line by line. Only for a box whose text means the same
// with a line break where a space stood.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kovrel::platform {

// Width of each byte of UTF-8 text, in the units of the width below (pixels): the width of
// an ASCII character, of a whole character for a lead byte, 0 for a continuation byte.
using ByteWidths = std::array<double, 256>;

// Every line (CR LF, LF or CR ends one) longer than `longLine` bytes is cut into lines no
// wider than `width`: a space between two words becomes CR LF where the next word would not
// fit. A word wider than the width keeps a line of its own. Shorter lines, line ends, and
// every other byte stay as they are.
std::string breakLongLines(std::string_view text, size_t longLine, double width, const ByteWidths& widths);

// The same cut in two steps, for a text that goes in piece by piece: the offsets of the
// spaces that become line breaks, in order; then a part [from, to) of the text with those
// among them replaced, appended to `out`.
std::vector<size_t> longLineBreaks(std::string_view text, size_t longLine, double width, const ByteWidths& widths);
void appendWithBreaks(std::string& out, std::string_view text, size_t from, size_t to, std::span<const size_t> breaks);

}  // namespace kovrel::platform
