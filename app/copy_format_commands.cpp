/*
 * Turns machine code into clipboard text and back. The box's bytes, read through
 * machineCodeBoxBytes, go out either in a byte copy format or, through copySignatureOf, as a
 * wildcard signature built from the engine's decoded commands. The list's rows from the selected
 * one down are joined back into hex text and sent the same way. Pasting reads any copy format and
 * rewrites the box in the form its radio buttons choose.
 */
#include "app/copy_format_commands.h"

#include "app/base_address_commands.h"
#include "app/companion_files.h"
#include "app/machine_code_commands.h"
#include "app/names.h"
#include "platform/encoding.h"
#include "platform/line_ends.h"

namespace kovrel::app {
namespace {

void copySignatureOf(AppContext& context, const core::Bytes& bytes, core::SignatureFormat format) {
    // Signatures read the operands from the decoded structure, which an older library lacks.
    if (!ensureEngineLoaded(context) || context.engine.disasmCommand == nullptr) return;
    // The signature is built at the base address when one is set, else at 0, in the current code
    // mode.
    const core::Pattern pattern = core::buildSignature(
        context.engine.disasmCommand, bytes, context.baseAddress.value_or(0), std::nullopt, codeMode(context));
    // Line breaks are turned into CR LF before the clipboard takes the text.
    context.platform.clipboard.setText(platform::toCrLf(core::formatSignature(format, pattern)));
}

}  // namespace

void copyMachineCodeAs(AppContext& context, core::ByteFormat format) {
    context.platform.clipboard.setText(core::formatBytes(format, machineCodeBoxBytes(context)));
}

void copyMachineCodeSignature(AppContext& context, core::SignatureFormat format) {
    copySignatureOf(context, machineCodeBoxBytes(context), format);
}

void copyListSignature(AppContext& context) {
    platform::Ui& ui = context.platform.ui;
    const int first = ui.selectedRow(kListView);
    // With no row selected nothing is read or copied.
    if (first < 0) return;
    std::string hex;
    for (int row = first; row < ui.rowCount(kListView); ++row) {
        const std::string pairs = ui.cell(kListView, row, kColumnHex);
        const std::string command = ui.cell(kListView, row, kColumnCommand);
        // A long command's continuation row holds "-" and the rest of its hex digits.
        hex += pairs.empty() && command.starts_with('-') ? command.substr(1) : pairs;
        // The space keeps one row's last pair apart from the next row's first, e.g. rows "8B FF"
        // and "55" join as "8B FF 55 ", not "8B FF55".
        hex += ' ';
    }
    const std::optional<core::Bytes> bytes = core::readBytes(core::ByteFormat::Hex, hex);
    // Hex that does not read, or rows with no digits at all, copy nothing.
    if (!bytes || bytes->empty()) return;
    copySignatureOf(context, *bytes, core::SignatureFormat::Aob);
}

void pasteMachineCode(AppContext& context) {
    platform::Platform& p = context.platform;
    const std::optional<std::string> text = p.clipboard.text();
    const std::optional<core::Bytes> bytes = text ? core::readAnyBytes(*text) : std::nullopt;
    // No clipboard text, or text no format reads, leaves the box as it is.
    if (!bytes || bytes->empty()) {
        p.dialogs.messageBox(platform::gbk(kMsgNoMachineCodeOnClipboard.text), kMsgNoMachineCodeOnClipboard.style,
                             platform::gbk(kMsgNoMachineCodeOnClipboard.title));
        return;
    }
    // The decimal radio picks the brace literal; otherwise the bytes are written as hex pairs.
    p.ui.setText(kMachineCodeBox,
                 p.ui.checked(kDecimalRadio) ? core::formatByteSetLiteral(*bytes) : core::formatHexByteText(*bytes));
}

}  // namespace kovrel::app
