/*
 * Converts line ends between CR LF and LF, copying every other byte as it is.
 */
#include "platform/line_ends.h"

namespace kovrel::platform {

std::string toLf(std::string_view crlf) {
    std::string out;
    out.reserve(crlf.size());
    for (size_t i = 0; i < crlf.size(); ++i) {
        // A CR that is not followed by LF is kept.
        if (crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n') continue;
        out.push_back(crlf[i]);
    }
    return out;
}

std::string toCrLf(std::string_view lf) {
    std::string out;
    out.reserve(lf.size() + lf.size() / 16);
    for (size_t i = 0; i < lf.size(); ++i) {
        // Looking at the byte before keeps an existing CR LF from becoming CR CR LF.
        if (lf[i] == '\n' && (i == 0 || lf[i - 1] != '\r')) out.push_back('\r');
        out.push_back(lf[i]);
    }
    return out;
}

}  // namespace kovrel::platform
