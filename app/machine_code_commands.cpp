#include "app/machine_code_commands.h"

#include <algorithm>
#include <memory>

#include "app/names.h"
#include "platform/encoding.h"
#include "platform/line_ends.h"

namespace kovrel::app {

namespace {

constexpr uint32_t kEventPumpMilliseconds = 20;

std::string countCaption(size_t count, std::string_view suffix) {
    return platform::gbk(kCountPrefix) + std::to_string(count) + platform::gbk(suffix);
}

bool hasCapitalLetter(std::string_view text) {
    for (size_t i = 0; i < text.size(); i += core::characterLength(text, i)) {
        if (text[i] >= 'A' && text[i] <= 'Z') return true;
    }
    return false;
}

}  // namespace

std::string boxText(AppContext& context, std::string_view box) {
    std::string text = context.platform.ui.text(box);
    // Nearly always every LF has its CR already; a listing is not copied for nothing then.
    for (size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1)) {
        if (i == 0 || text[i - 1] != '\r') return platform::toCrLf(text);
    }
    return text;
}

core::PendingEvents pendingEventsPump(AppContext& context) {
    platform::Platform* p = &context.platform;
    auto last = std::make_shared<uint32_t>(p->system.tickCount());
    return [p, last] {
        const uint32_t now = p->system.tickCount();
        if (now - *last < kEventPumpMilliseconds) return;
        *last = now;
        p->ui.processPendingEvents();
    };
}

core::Bytes machineCodeBoxBytes(AppContext& context) {
    return core::readMachineCode(boxText(context, kMachineCodeBox), pendingEventsPump(context));
}

void updateByteCountLabel(AppContext& context) {
    const size_t count = machineCodeBoxBytes(context).size();
    context.platform.ui.setText(kByteCountLabel, countCaption(count, kBytesSuffix));
}

void updateLineCountLabel(AppContext& context) {
    // The same segments the assemble command cuts the text into. An ASCII text is counted as
    // it comes, without a copy of a listing of megabytes: there every LF ends a segment (boxText
    // gives a lone one its CR), and a last segment without one counts too.
    size_t breaks = 0;
    char last = '\n';
    bool ascii = true;
    context.platform.ui.readText(kAssemblyBox, [&](std::string_view piece) {
        if (!ascii || piece.empty()) return;
        ascii = platform::isAscii(piece);
        breaks += static_cast<size_t>(std::count(piece.begin(), piece.end(), '\n'));
        last = piece.back();
    });
    size_t count = breaks + (last != '\n' ? 1 : 0);
    if (!ascii) count = core::countSegments(boxText(context, kAssemblyBox), "\r\n");
    context.platform.ui.setText(kLineCountLabel, countCaption(count, kLinesSuffix));
}

void switchToDecimal(AppContext& context) {
    const std::string text = boxText(context, kMachineCodeBox);
    const core::Bytes bytes = core::readMachineCode(text, pendingEventsPump(context));
    // Hex text with capitals is rewritten, other texts only get their braces completed;
    // whenever that would change the bytes the text stands for, the literal is written.
    std::string completed;
    if (!core::contains(text, "{") && hasCapitalLetter(text)) {
        completed = core::formatByteSetLiteral(bytes);
    } else {
        completed = text;
        if (!core::contains(completed, "A")) {
            if (completed.empty() || completed.front() != '{') completed = "{" + completed;
            if (!core::contains(completed, "}")) completed.push_back('}');
        }
        if (core::readMachineCode(completed) != bytes) completed = core::formatByteSetLiteral(bytes);
    }
    if (completed != text) context.platform.ui.setText(kMachineCodeBox, completed);
}

void switchToHex(AppContext& context) {
    const std::string text = boxText(context, kMachineCodeBox);
    if (!core::contains(text, "{")) return;
    const core::Bytes bytes = core::readMachineCode(text, pendingEventsPump(context));
    context.platform.ui.setText(kMachineCodeBox, core::formatHexByteText(bytes));
}

void showBytesAsText(AppContext& context) {
    const core::Bytes bytes = machineCodeBoxBytes(context);
    context.platform.dialogs.messageBox(core::bytesAsText(bytes), kMsgBytesAsText.style,
                                        platform::gbk(kMsgBytesAsText.title));
}

}  // namespace kovrel::app
