// Message boxes and the clipboard on wxWidgets.
#pragma once

#include <functional>

#include <wx/string.h>

#include "platform/clipboard.h"
#include "platform/dialogs.h"

namespace kovrel::platform {

class WxDialogs final : public Dialogs {
public:
    // Texts come in GBK, like the converter's; a program of its own may hand UTF-8 instead.
    enum class TextEncoding { Gbk, Utf8 };
    explicit WxDialogs(TextEncoding encoding = TextEncoding::Gbk) : utf8_(encoding == TextEncoding::Utf8) {}

    int messageBox(std::string_view text, int style, std::string_view title = kDefaultMessageTitle) override;
    void timedMessageBox(std::string_view text, std::string_view title, int milliseconds) override;
    std::optional<std::string> askText(std::string_view prompt, std::string_view title,
                                       std::string_view initial) override;

    // Told when a box opens (true) and closes (false); the test dump listens here.
    std::function<void(std::string_view title, std::string_view text, bool open)> observer;

private:
    wxString toWx(std::string_view text) const;

    bool utf8_;
};

class WxClipboard final : public Clipboard {
public:
    std::optional<std::string> text() override;
    bool setText(std::string_view text) override;
};

}  // namespace kovrel::platform
