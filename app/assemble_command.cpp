#include "app/assemble_command.h"

#include <algorithm>
#include <string>

#include "app/base_address_commands.h"
#include "app/companion_files.h"
#include "app/machine_code_commands.h"
#include "app/names.h"
#include "core/code_assembly.h"
#include "platform/encoding.h"

namespace kovrel::app {

void setEngineOptions(AppContext& context) {
    if (!ensureEngineLoaded(context)) return;
    context.engine.setOptions(0, 0, 0, 1);
}

core::Bytes assembleLine(AppContext& context, std::string_view line, uint64_t address, bool shortest) {
    setEngineOptions(context);
    AsmModel model{};
    char errorText[256] = {};
    int length = 0;
    // The engine reads a NUL-terminated line.
    const std::string text(line);
    if (ensureEngineLoaded(context)) {
        // Without a base every command stands alone at 100 through the plain entry; a base
        // places commands at real addresses, 0 among them, where the jump field must be filled.
        core::Assembler assembler{context.engine.assemble};
        if (context.baseAddress) {
            assembler.with = context.engine.assembleWith;
            assembler.options = AsmAnyAddress;
        }
        if (code64(context)) {
            if (context.engine.assembleEx == nullptr) {
                context.platform.dialogs.messageBox(platform::gbk(kMsgNoCode64.text), kMsgNoCode64.style,
                                                    platform::gbk(kMsgNoCode64.title));
                return {};
            }
            assembler.ex = context.engine.assembleEx;
            assembler.mode = ZandrelMode64;
        }
        length = core::assembleAt(assembler, text.c_str(), address, shortest, model, errorText);
    }
    if (length > 0) {
        const size_t n = std::min<size_t>(static_cast<size_t>(length), sizeof model.codeBytes);
        return core::Bytes(model.codeBytes, model.codeBytes + n);
    }
    context.platform.dialogs.messageBox(platform::gbk(kMsgBadCommand.text) + text, kMsgBadCommand.style,
                                        platform::gbk(kMsgBadCommand.title));
    return {};
}

void assembleCommand(AppContext& context) {
    platform::Ui& ui = context.platform.ui;
    // "|" separates commands exactly like a line break.
    const std::string text = core::replaceAll(boxText(context, kAssemblyBox), "|", "\r\n");
    const bool shortest = shortestEncoding(context);
    core::Bytes code;
    for (std::string_view segment : core::split(text, "\r\n")) {
        // 32-bit code's addresses wrap at 4 GiB, as the engine's 32-bit entries take them.
        uint64_t address = context.baseAddress ? *context.baseAddress + code.size() : kAssembleAddress;
        if (!code64(context)) address &= 0xFFFFFFFFu;
        const core::Bytes bytes = assembleLine(context, core::trimBothEnds(segment), address, shortest);
        if (bytes.empty()) {
            code.clear();
            break;
        }
        code.insert(code.end(), bytes.begin(), bytes.end());
    }
    ui.setText(kMachineCodeBox,
               ui.checked(kDecimalRadio) ? core::formatByteSetLiteral(code) : core::formatHexByteText(code));
}

}  // namespace kovrel::app
