/*
 * Keeps the base address, the shortest-encoding item and the 64-bit item, which the assembler and
 * the external disassembler read. The two checkable items live only in the window's menu state, so
 * code64 and shortestEncoding ask the UI on each call instead of holding a flag. The base lives in
 * AppContext. Its allowed width depends on the 64-bit item, so turning that item off drops a base
 * that no longer fits in 32 bits. disassemblerCommandLine builds its -o option from whatever base
 * is current.
 */
#include "app/base_address_commands.h"

#include <cstdio>

#include "app/companion_files.h"
#include "app/names.h"
#include "core/machine_code_text.h"
#include "core/number_text.h"
#include "platform/encoding.h"

namespace kovrel::app {

void setBaseAddressCommand(AppContext& context) {
    std::string current;
    if (context.baseAddress) {
        char text[24];
        // The current base is offered as the dialog's default text, in upper-case hex without a
        // prefix (for example 401000); with no base the default is empty.
        std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(*context.baseAddress));
        current = text;
    }
    const std::optional<std::string> answer =
        context.platform.dialogs.askText(platform::gbk(kAskBasePrompt), platform::gbk(kAskBaseTitle), current);
    if (!answer) return;
    const std::string_view text = core::trimBothEnds(*answer);
    if (text.empty()) {
        context.baseAddress.reset();
        return;
    }
    // The 64-bit item at the moment of asking decides which parser applies, so the same answer can
    // be accepted in one mode and refused in the other.
    const std::optional<uint64_t> base =
        code64(context) ? core::parseHexAddress64(text) : std::optional<uint64_t>(core::parseHexAddress(text));
    if (!base) {
        context.platform.dialogs.messageBox(platform::gbk(kMsgBadBase.text) + std::string(text), kMsgBadBase.style,
                                            platform::gbk(kMsgBadBase.title));
        return;
    }
    context.baseAddress = base;
}

void toggleShortestEncoding(AppContext& context) {
    platform::Ui& ui = context.platform.ui;
    ui.setChecked(kItemShortest, !ui.checked(kItemShortest));
}

bool shortestEncoding(const AppContext& context) { return context.platform.ui.checked(kItemShortest); }

void toggleCode64(AppContext& context) {
    platform::Ui& ui = context.platform.ui;
    const bool on = !ui.checked(kItemCode64);
    ui.setChecked(kItemCode64, on);
    // Only a base above FFFFFFFF is dropped: 100000000 is cleared, while 401000 survives the
    // switch back to 32-bit code.
    if (!on && context.baseAddress && *context.baseAddress > 0xFFFFFFFFu) context.baseAddress.reset();
}

bool code64(const AppContext& context) { return context.platform.ui.checked(kItemCode64); }

int codeMode(const AppContext& context) { return code64(context) ? ZandrelMode64 : ZandrelMode32; }

std::string disassemblerCommandLine(const AppContext& context, const std::string& path) {
    std::string line(code64(context) ? kDisassemblerCommand64 : kDisassemblerCommand);
    if (context.baseAddress) {
        char origin[32];
        // The origin goes between the mode command and the path, so a base of 401000 appends "-o
        // 0x401000 " and then the path.
        std::snprintf(origin, sizeof origin, "-o 0x%llX ", static_cast<unsigned long long>(*context.baseAddress));
        line += origin;
    }
    return line + path;
}

}  // namespace kovrel::app
