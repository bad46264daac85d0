#include "app/disassemble_command.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/assemble_command.h"
#include "app/base_address_commands.h"
#include "app/companion_files.h"
#include "app/machine_code_commands.h"
#include "app/names.h"
#include "app/tool_listing.h"
#include "editor/code_editor.h"
#include "platform/encoding.h"

namespace kovrel::app {

namespace {

// The code editor takes the listing in pieces of this size, so it is never held twice.
constexpr size_t kEditorPiece = size_t{256} << 10;
// The engine lists about this many commands in a millisecond.
constexpr size_t kCommandsBetweenEvents = 8192;
// Room for the longest listing a byte can give, so a long one is not moved as it grows; what
// it does not use is never touched and costs nothing.
constexpr size_t kMostTextPerByte = 24;

}  // namespace

void readToolListing(AppContext& context, std::string toolOutput) {
    readToolListing(context, std::make_shared<platform::BytesInMemory>(std::move(toolOutput)));
}

void readToolListing(AppContext& context, std::shared_ptr<const platform::MappedFile> toolOutput) {
    platform::Ui& ui = context.platform.ui;
    const core::PendingEvents pump = pendingEventsPump(context);
    const auto listing = std::make_shared<const ToolListing>(std::move(toolOutput), pump);
    ui.setRowSource(kListView, listing);
    editor::setEditorText(context.platform, "");
    editor::reserveEditorText(context.platform, listing->editorTextSize());
    listing->forEachEditorPiece(kEditorPiece, [&](std::string_view piece) {
        editor::appendEditorText(context.platform, piece);
        pump();
    });
}

int disasmOne(AppContext& context, const uint8_t* command, size_t bytesLeft, unsigned address, DisasmRecord& record) {
    if (!ensureEngineLoaded(context)) return 0;
    const unsigned count = bytesLeft > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned>(bytesLeft);
    return context.engine.disasm(command, count, address, &record, DisasmModeListing);
}

namespace {

// "64 位代码": the same listing through DisasmEx, at 64-bit addresses.
std::string engineListing64(AppContext& context, const core::Bytes& bytes, const core::PendingEvents& pendingEvents) {
    if (!ensureEngineLoaded(context)) return {};
    if (context.engine.disasmEx == nullptr) {
        context.platform.dialogs.messageBox(platform::gbk(kMsgNoCode64.text), kMsgNoCode64.style,
                                            platform::gbk(kMsgNoCode64.title));
        return {};
    }
    std::string listing;
    listing.reserve(std::min(bytes.size(), size_t{64} << 20) * kMostTextPerByte);
    ZandrelListing record;
    size_t offset = 0;
    size_t listed = 0;
    while (offset < bytes.size()) {
        const size_t left = bytes.size() - offset;
        const unsigned count = left > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned>(left);
        const uint64_t address = context.baseAddress.value_or(0) + offset;
        const int length =
            context.engine.disasmEx(bytes.data() + offset, count, address, ZandrelMode64, DisasmModeListing, &record);
        if (length <= 0) break;
        if (pendingEvents && ++listed % kCommandsBetweenEvents == 0) pendingEvents();
        if (!listing.empty()) listing += "\r\n";
        listing.append(record.commandText, strnlen(record.commandText, sizeof record.commandText));
        offset += static_cast<size_t>(length) < left ? static_cast<size_t>(length) : left;
    }
    return listing;
}

}  // namespace

std::string engineListing(AppContext& context, const core::Bytes& bytes, const core::PendingEvents& pendingEvents) {
    setEngineOptions(context);
    if (code64(context)) return engineListing64(context, bytes, pendingEvents);
    std::string listing;
    listing.reserve(std::min(bytes.size(), size_t{64} << 20) * kMostTextPerByte);
    DisasmRecord record;
    size_t offset = 0;
    size_t listed = 0;
    while (offset < bytes.size()) {
        const size_t left = bytes.size() - offset;
        // With a base set the engine counts from it, like the tool's "-o".
        const unsigned address = static_cast<unsigned>(context.baseAddress.value_or(0) + offset);
        const int length = disasmOne(context, bytes.data() + offset, left, address, record);
        if (length <= 0) break;
        if (pendingEvents && ++listed % kCommandsBetweenEvents == 0) pendingEvents();
        if (!listing.empty()) listing += "\r\n";
        listing.append(record.commandText, strnlen(record.commandText, sizeof record.commandText));
        // A length past the end would only come from a faulty engine; never walk beyond.
        offset += static_cast<size_t>(length) < left ? static_cast<size_t>(length) : left;
    }
    return listing;
}

void disassembleCommand(AppContext& context) {
    // The window answers input while the tool runs; a second click then must not start a run
    // over the first one's files.
    if (context.disassembling) return;
    context.disassembling = true;
    struct Done {
        AppContext& context;
        ~Done() { context.disassembling = false; }
    } done{context};
    platform::Ui& ui = context.platform.ui;
    const core::PendingEvents pump = pendingEventsPump(context);
    // Both listings read the same bytes, as every other view of the box does.
    const core::Bytes bytes = core::readMachineCode(boxText(context, kMachineCodeBox), pump);
    // The engine's listing is made while the tool runs beside it. Lower-cased as "到小写"
    // does, before it goes in: the box takes the listing once.
    bool engineListed = false;
    const auto listEngine = [&] {
        engineListed = true;
        std::string listing = engineListing(context, bytes, pump);
        core::makeLowerCase(listing);
        pump();
        ui.setText(kAssemblyBox, listing);
    };
    auto toolListing = runDisassembler(context, bytes, [&] {
        if (!engineListed) listEngine();
        pump();
    });
    readToolListing(context, std::move(toolListing));
    if (!engineListed) listEngine();
    ui.processPendingEvents();
}

}  // namespace kovrel::app
