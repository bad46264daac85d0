#include "platform/wx/wx_text.h"

#include "platform/encoding.h"

namespace kovrel::platform {

// The shared iconv CP936 converters are used instead of wxCSConv: wxCSConv gives up on the
// whole text at the first malformed byte, and the core shows arbitrary bytes as text.
wxString gbkToWx(std::string_view gbk) {
    const std::string utf8 = gbkToUtf8(gbk);
    return wxString::FromUTF8(utf8.data(), utf8.size());
}

std::string wxToGbk(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return utf8ToGbk(std::string_view(utf8.data(), utf8.length()));
}

}  // namespace kovrel::platform
