/*
 * Wires the main window to its commands and runs its start-up, close and exit steps.
 * bindMainWindow walks the fixed table of control, event and command, then binds each copy-format
 * menu item and each signature format by caption, so those captions must match the format names.
 * onWindowCreated stops a second instance, writes the disassembler, sets the caption, picks the
 * disassembler's temporary input path and sets up the code editor and the window size. showAbout
 * puts the credit in the caption for a while, then restores the version caption.
 */
#include "app/main_window.h"

#include <functional>

#include "app/assemble_command.h"
#include "app/base_address_commands.h"
#include "app/companion_files.h"
#include "app/copy_format_commands.h"
#include "app/disassemble_command.h"
#include "app/edit_commands.h"
#include "app/machine_code_commands.h"
#include "app/names.h"
#include "editor/code_editor.h"
#include "editor/colour_scheme.h"
#include "platform/encoding.h"
#include "update/update_check.h"
#include "window_design/main_window_design.h"

namespace kovrel::app {

namespace {

using platform::UiEvent;
using Command = void (*)(AppContext&);

// control or menu item       event                    command
struct Binding {
    // The name of the control or menu item, as passed to the UI's bind.
    std::string_view control;
    UiEvent event;
    // A plain function pointer: each command needs only the context, which the bound lambda
    // supplies.
    Command command;
};

// Bound to right-button presses on the matching box or list.
void popUpAssemblyMenu(AppContext& c) { c.platform.ui.popupMenu(kAssemblyMenuName); }
void popUpListMenu(AppContext& c) { c.platform.ui.popupMenu(kListMenuName); }
void popUpMachineCodeMenu(AppContext& c) { c.platform.ui.popupMenu(kMachineCodeMenuName); }

// Adapters that give the column and editor calls the one-argument Command shape the table needs.
void copyDecimalCell(AppContext& c) { copySelectedCell(c, kColumnDecimal); }
void copyHexCell(AppContext& c) { copySelectedCell(c, kColumnHex); }
void copyCommandCell(AppContext& c) { copySelectedCell(c, kColumnCommand); }
void checkForUpdate(AppContext& c) { update::checkForUpdate(c.platform, c.updaterImage); }
void chooseFont(AppContext& c) { editor::chooseFont(c.platform); }
void saveColourScheme(AppContext& c) { editor::saveColourScheme(c.platform); }
void restoreDefaultScheme(AppContext& c) { editor::restoreDefaultScheme(c.platform); }
void undoSchemeChanges(AppContext& c) { editor::undoSchemeChanges(c.platform); }
void applyColourScheme(AppContext& c) { editor::applyColourScheme(c.platform); }

// control                      event                      command
const Binding kBindings[] = {
    // clang-format off
    {kAssemblyBox,              UiEvent::TextChanged,     updateLineCountLabel},
    {kAssemblyBox,              UiEvent::RightMouseDown,  popUpAssemblyMenu},
    {kMachineCodeBox,           UiEvent::TextChanged,     updateByteCountLabel},
    {kAssembleButton,           UiEvent::Clicked,         assembleCommand},
    {kDisassembleButton,        UiEvent::Clicked,         disassembleCommand},
    {kHiddenDisassembleButton,  UiEvent::Clicked,         disassembleCommand},
    {kShowTextButton,           UiEvent::Clicked,         showBytesAsText},
    {kDecimalRadio,             UiEvent::Clicked,         switchToDecimal},
    {kHexRadio,                 UiEvent::Clicked,         switchToHex},
    {kListView,                 UiEvent::RightMouseDown,  popUpListMenu},
    {kRegisterPicker,           UiEvent::ColourChosen,    applyColourScheme},
    {kFontButton,               UiEvent::Clicked,         chooseFont},
    {kSaveSchemeButton,         UiEvent::Clicked,         saveColourScheme},
    {kDefaultSchemeButton,      UiEvent::Clicked,         restoreDefaultScheme},
    {kUndoSchemeButton,         UiEvent::Clicked,         undoSchemeChanges},
    {kItemUpperCase,            UiEvent::Clicked,         upperCaseAssembly},
    {kItemLowerCase,            UiEvent::Clicked,         lowerCaseAssembly},
    {kItemPaste,                UiEvent::Clicked,         pasteAssembly},
    {kItemCopySelection,        UiEvent::Clicked,         copyAssemblySelection},
    {kItemDeleteAll,            UiEvent::Clicked,         deleteAllAssembly},
    {kItemCheckUpdate,          UiEvent::Clicked,         checkForUpdate},
    {kItemAbout,                UiEvent::Clicked,         showAbout},
    {kItemClearList,            UiEvent::Clicked,         clearList},
    {kItemCopyDecimal,          UiEvent::Clicked,         copyDecimalCell},
    {kItemCopyHex,              UiEvent::Clicked,         copyHexCell},
    {kItemCopyCommand,          UiEvent::Clicked,         copyCommandCell},
    {kMachineCodeBox,           UiEvent::RightMouseDown,  popUpMachineCodeMenu},
    {kItemSetBase,              UiEvent::Clicked,         setBaseAddressCommand},
    {kItemShortest,             UiEvent::Clicked,         toggleShortestEncoding},
    {kItemCode64,               UiEvent::Clicked,         toggleCode64},
    {kItemCopyListSignature,    UiEvent::Clicked,         copyListSignature},
    {kItemPasteMachineCode,     UiEvent::Clicked,         pasteMachineCode},
    // clang-format on
};

// Takes the part after the last separator, or the whole path when there is none, e.g.
// "/opt/k/kovrel" with '/' gives "kovrel".
std::string fileName(std::string_view path, char separator) {
    const size_t cut = path.find_last_of(separator);
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace

// The name, 50 spaces, the label and the version; showAbout restores this after the credit.
std::string versionCaption() {
    return std::string(kApplicationName) + std::string(kVersionCaptionSpaces, ' ') + platform::gbk(kVersionLabel) +
           std::string(kApplicationVersionText);
}

std::string creditLine() { return platform::gbk(kCreditAuthors) + "     " + platform::gbk(kCreditContact); }

void bindMainWindow(AppContext& context) {
    platform::Ui& ui = context.platform.ui;
    for (const Binding& binding : kBindings) {
        // Copied out so each lambda holds the pointer by value; the context is captured by
        // reference and must outlive the bindings.
        const Command command = binding.command;
        ui.bind(binding.control, binding.event, [&context, command] { command(context); });
    }
    // "复制为 ›" and "复制特征码 ›" hold one item per format, named as the format. The copy
    // menu offers the text formats only: a text clipboard cannot carry raw bytes.
    for (const design::MenuItemDesign& item : design::menuItems()) {
        // Only items of the machine-code menu under the copy-as item are bound here; a caption
        // that names no byte format is skipped.
        if (item.menu != kMachineCodeMenuName || item.parent != kItemCopyAs) continue;
        const std::optional<core::ByteFormat> format = core::byteFormatNamed(item.caption);
        if (!format) continue;
        ui.bind(item.caption, UiEvent::Clicked, [&context, f = *format] { copyMachineCodeAs(context, f); });
    }
    // Each signature format is bound under its name, so the menu items must carry exactly those
    // names.
    for (const core::SignatureFormatName& entry : core::signatureFormatNames()) {
        const core::SignatureFormat format = entry.format;
        ui.bind(entry.name, UiEvent::Clicked, [&context, format] { copyMachineCodeSignature(context, format); });
    }
    // The close request gets confirmClose's answer: true only when OK was chosen.
    ui.onCloseRequest([&context] { return confirmClose(context); });
    // Every reading of the machine-code box takes a line break where a space stood (between
    // hex pairs, in a decimal list, around a number), so megabytes of pasted machine code may
    // come in lines of the box's width. The assembly box's lines are commands.
    ui.breakPastedLinesAtSpaces(kMachineCodeBox);
}

void onWindowCreated(AppContext& context) {
    platform::Platform& p = context.platform;
    // The guard is named after the executable's file name alone, so copies with the same name in
    // different folders share one guard.
    const std::string guardName = fileName(p.system.executablePath(), p.system.pathSeparator());
    if (!p.system.acquireSingleInstance(guardName)) {
        p.dialogs.messageBox(platform::gbk(kMsgAlreadyRunning.text), kMsgAlreadyRunning.style,
                             platform::gbk(kMsgAlreadyRunning.title));
        // The return keeps the second instance from writing files or setting up the window should
        // endProgram come back.
        p.system.endProgram(0);
        return;
    }
    writeDisassemblerAtStartup(context);
    p.ui.setText(platform::kMainWindowName, versionCaption());
    // Themed drawing: the toolkit already draws every control in the desktop's theme, so
    // there is nothing to switch on here.
    context.disassemblerInputPath = chooseDisassemblerInputPath(context);
    editor::loadSchemeAtStartup(p);
    editor::setUpCodeEditor(p);
    p.ui.setSize(1007, 404);
}

bool confirmClose(AppContext& context) {
    const int answer = context.platform.dialogs.messageBox(platform::gbk(kMsgConfirmClose.text), kMsgConfirmClose.style,
                                                           platform::gbk(kMsgConfirmClose.title));
    // Any other button, Cancel included, keeps the window open.
    return answer == platform::kMessageOk;
}

void showAbout(AppContext& context) {
    platform::Platform& p = context.platform;
    p.ui.setText(platform::kMainWindowName, creditLine());
    p.ui.refreshDisplay();  // else the toolkit never shows the caption before the sleep
    // The credit stays for kAboutMilliseconds (6 s); the command does not return until then.
    p.system.sleep(kAboutMilliseconds);
    p.ui.setText(platform::kMainWindowName, versionCaption());
}

// Only the remembered path is cleared; no file is deleted here.
void exitCleanUp(AppContext& context) { context.disassemblerInputPath.clear(); }

}  // namespace kovrel::app
