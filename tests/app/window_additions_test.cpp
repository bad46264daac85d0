// The window's added items on the in-memory platform: "设置基址…", "最短编码", "复制为 ›",
// "复制特征码 ›", "粘贴为机器码" and the list's "复制特征码". Without them every command does what it did.
#include "app/base_address_commands.h"
#include "app/copy_format_commands.h"
#include "app/disassemble_command.h"
#include "app/main_window.h"
#include "engine/engine_api.h"
#include "platform/line_ends.h"
#include "tests/app/app_fixture.h"

namespace kovrel::app::testing {
namespace {

using std::string;

class WindowAdditions : public AppFixture {
protected:
    WindowAdditions() { bindMainWindow(context); }
    string clipboard() const { return memory.clipboard.content().value_or("(none)"); }
};

TEST_F(WindowAdditions, BaseAddressAnswers) {
    struct Case {
        std::optional<string> before;  // base set first, as typed
        std::optional<string> typed;   // nullopt: Cancel
        std::optional<uint32_t> base;
        string initial;  // the text the question starts with
        bool message;
    } cases[] = {
        // clang-format off
        // before        typed             base after       initial    message
        {std::nullopt,   "401000",         0x401000u,       "",        false},
        {std::nullopt,   " 0x10000 ",      0x10000u,        "",        false},
        {"401000",       "",               std::nullopt,    "401000",  false},   // empty clears
        {"401000",       std::nullopt,     0x401000u,       "401000",  false},   // Cancel keeps
        {"401000",       "40xyz",          0x401000u,       "401000",  true},    // not hex: keeps, says so
        {std::nullopt,   "100000000",      std::nullopt,    "",        true},
        // clang-format on
    };
    for (const Case& c : cases) {
        context.baseAddress.reset();
        if (c.before) {
            memory.dialogs.scriptTexts({*c.before});
            memory.ui.click(kItemSetBase);
        }
        memory.dialogs.clear();
        memory.dialogs.scriptTexts({c.typed});
        const size_t asked = memory.dialogs.questions().size();
        memory.ui.click(kItemSetBase);
        ASSERT_EQ(memory.dialogs.questions().size(), asked + 1);
        EXPECT_EQ(memory.dialogs.questions().back(), std::pair(gbk("设置基址"), c.initial));
        EXPECT_EQ(context.baseAddress, c.base) << c.typed.value_or("(cancel)");
        EXPECT_EQ(memory.dialogs.messages().size(), c.message ? 1u : 0u) << c.typed.value_or("(cancel)");
    }
}

TEST_F(WindowAdditions, BaseAndShortestReachBothCommands) {
    struct Case {
        std::optional<uint32_t> base;
        bool shortest;
        string assembly, machineCode, toolCommand, listing;
    } cases[] = {
        // clang-format off
        // base        shortest  assembly box                 machine code box            tool command line              engine listing
        {std::nullopt, false,    "mov eax,1|jmp 401000",      "C7 C0 01 00 00 00 E9 97 0F 40 00", "vev_uvi  -b 32 /tmp/3e8.tmp",            "mov eax,1\r\njmp 00400fa2"},  // each command at 100, listed at its offset
        {std::nullopt, true,     "mov eax,1",                 "B8 01 00 00 00",           "vev_uvi  -b 32 /tmp/3e8.tmp",            "mov eax,1"},
        {0x401000u,    false,    "mov eax,1|jmp 401000",      "C7 C0 01 00 00 00 EB F8",  "vev_uvi  -b 32 -o 0x401000 /tmp/3e8.tmp", "mov eax,1\r\njmp short 00401000"},
        {0x401000u,    true,     "add eax,1|call 401000",     "83 C0 01 E8 F8 FF FF FF",  "vev_uvi  -b 32 -o 0x401000 /tmp/3e8.tmp", "add eax,1\r\ncall 00401000"},
        // Base 0 is a place like any other; bare names keep the window's 16-bit meaning.
        {0u,           false,    "call 401000|jnb 10",        "E8 FB 0F 40 00 73 09",     "vev_uvi  -b 32 -o 0x0 /tmp/3e8.tmp",     "call 00401000\r\njnb short 00000010"},
        {0u,           true,     "jmp 1000|pusha",            "E9 FB 0F 00 00 66 60",     "vev_uvi  -b 32 -o 0x0 /tmp/3e8.tmp",     "jmp 00001000\r\npusha"},
        // clang-format on
    };
    setHexMode();
    for (const Case& c : cases) {
        context.baseAddress = c.base;
        if (memory.ui.checked(kItemShortest) != c.shortest) memory.ui.click(kItemShortest);
        memory.ui.setText(kAssemblyBox, c.assembly);
        memory.ui.click(kAssembleButton);
        EXPECT_EQ(text(kMachineCodeBox), c.machineCode) << c.assembly;
        memory.ui.click(kDisassembleButton);
        ASSERT_FALSE(memory.processes.runs().empty());
        EXPECT_EQ(memory.processes.runs().back().commandLine, c.toolCommand) << c.assembly;
        EXPECT_EQ(text(kAssemblyBox), c.listing) << c.assembly;
    }
}

TEST_F(WindowAdditions, ShortestIsOffUntilPickedAndFlipsEachTime) {
    EXPECT_FALSE(memory.ui.checked(kItemShortest));
    memory.ui.click(kItemShortest);
    EXPECT_TRUE(memory.ui.checked(kItemShortest));
    memory.ui.click(kItemShortest);
    EXPECT_FALSE(memory.ui.checked(kItemShortest));
}

TEST_F(WindowAdditions, CopyMachineCodeAsEachFormat) {
    struct Case {
        string box, item, clipboard;
    } cases[] = {
        // clang-format off
        // machine-code box                 item       clipboard
        {"{199,192,1,0,0,0,195}",           "hex",     "C7 C0 01 00 00 00 C3"},
        {"C7 C0 01 00 00 00 C3",            "e",       "{199,192,1,0,0,0,195}"},
        {"C7 C0 01 00 00 00 C3",            "c",       "{ 0xC7, 0xC0, 0x01, 0x00, 0x00, 0x00, 0xC3 }"},
        {"C7 C0 01 00 00 00 C3",            "str",     "\"\\xC7\\xC0\\x01\\x00\\x00\\x00\\xC3\""},
        {"C7 C0 01 00 00 00 C3",            "py",      "b\"\\xc7\\xc0\\x01\\x00\\x00\\x00\\xc3\""},
        {"C7 C0 01 00 00 00 C3",            "db",      "db C7 C0 01 00 00 00 C3"},
        {"C7 C0 01 00 00 00 C3",            "nasm",    "db 0xC7,0xC0,0x01,0x00,0x00,0x00,0xC3"},
        {"C7 C0 01 00 00 00 C3",            "pascal",  "#$C7#$C0#$01#$00#$00#$00#$C3"},
        {"C7 C0 01 00 00 00 C3",            "base64",  "x8ABAAAAww=="},
        {"",                                "c",       "{ }"},
        // clang-format on
    };
    for (const Case& c : cases) {
        memory.ui.setText(kMachineCodeBox, c.box);
        const Snapshot before = snapshot();
        memory.ui.click(c.item);
        EXPECT_EQ(clipboard(), c.clipboard) << c.item;
        expectOnlyChanged(before, {}, c.item);
    }
}

// Every byte value, so a format that cannot carry some of them as text shows.
core::Bytes everyByte() {
    core::Bytes bytes;
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<unsigned char>(value));
    return bytes;
}

bool isAsciiText(const string& text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80 || (c < 0x20 && c != '\r' && c != '\n')) return false;
    }
    return true;
}

// What "复制为 ›" puts on the clipboard is text, and "粘贴为机器码" reads it back to the same
// bytes, written in the box's form. Base64 is read only where it is named, never guessed.
TEST_F(WindowAdditions, EveryCopyFormatIsTextThatPastesBack) {
    const core::Bytes bytes = everyByte();
    int items = 0;
    for (const MenuItemDesign& item : menuItems()) {
        if (item.menu != kMachineCodeMenuName || item.parent != kItemCopyAs) continue;
        ++items;
        for (const bool hex : {false, true}) {
            memory.ui.setChecked(kDecimalRadio, !hex);
            memory.ui.setChecked(kHexRadio, hex);
            memory.ui.setText(kMachineCodeBox, core::formatHexByteText(bytes));
            memory.ui.click(item.caption);
            const string copied = clipboard();
            EXPECT_TRUE(isAsciiText(copied)) << item.caption;
            if (item.caption == "base64") continue;
            memory.ui.setText(kMachineCodeBox, "");
            memory.ui.click(kItemPasteMachineCode);
            EXPECT_EQ(text(kMachineCodeBox), hex ? core::formatHexByteText(bytes) : core::formatByteSetLiteral(bytes))
                << item.caption;
        }
    }
    EXPECT_GT(items, 0);
    EXPECT_TRUE(memory.dialogs.messages().empty());
}

// "复制为 ›" and "复制特征码 ›" copy the bytes the box shows everywhere else: the byte count,
// both listings. A decimal list without braces, blanks before the braces and numbers over
// 255 are read as the box reads them, not as hex digits.
TEST_F(WindowAdditions, CopyFormatsCopyTheBytesTheBoxShows) {
    const struct {
        string box;
        string hex;  // the "hex" item's copy
        string count;
    } cases[] = {
        // clang-format off
        // box                  hex            字节数
        {"1,2,3",               "01 02 03",    "3"},
        {" 85, 139 ",           "55 8B",       "2"},
        {"\r\n{85,139}\r\n",     "55 8B",       "2"},
        {"{300,-1}",            "2C FF",       "2"},
        {"55 8b\r\nec",         "55 8B EC",    "3"},
        // clang-format on
    };
    for (const auto& c : cases) {
        memory.ui.setText(kMachineCodeBox, c.box);
        EXPECT_NE(text(kByteCountLabel).find(c.count), string::npos) << c.box << ": " << text(kByteCountLabel);
        const core::Bytes shown = core::readMachineCode(c.box);
        EXPECT_EQ(core::formatHexByteText(shown), c.hex) << c.box;
        for (const MenuItemDesign& item : menuItems()) {
            if (item.menu != kMachineCodeMenuName) continue;
            string expected;
            if (item.parent == kItemCopyAs) {
                expected = core::formatBytes(*core::byteFormatNamed(item.caption), shown);
            } else if (item.parent == kItemCopyBoxSignature) {
                const core::Pattern pattern = core::buildSignature(DisasmCommand, shown, 0, std::nullopt);
                expected = platform::toCrLf(core::formatSignature(*core::signatureFormatNamed(item.caption), pattern));
            } else {
                continue;
            }
            memory.clipboard.putNoText();
            memory.ui.click(item.caption);
            EXPECT_EQ(clipboard(), expected) << c.box << " as " << item.caption;
        }
    }
}

TEST_F(WindowAdditions, PasteAsMachineCodeReadsTheMarkedFormats) {
    struct Case {
        std::optional<string> clipboard;  // nullopt: no text on it
        bool hex;                         // the box's form
        string box;                       // after; "" with a message: left as it was
    } cases[] = {
        // clang-format off
        // clipboard                            hex    machine-code box after
        {"{ 0x55, 0x8B }",                      false, "{85,139}"},
        {"\"\\x55\\x8B\"",                        true,  "55 8B"},
        {"0x90 0xC3",                           true,  "90 C3"},
        {"0x90, 0xc3",                          false, "{144,195}"},
        {"b'\\x55\\x8b'",                        true,  "55 8B"},
        {"db 55 8B EC",                         true,  "55 8B EC"},
        {"db 0x55,0x8B",                        true,  "55 8B"},
        {"{85,139}",                            true,  "55 8B"},
        {"\r\n 55 8b\r\nec c3 \r\n",                   false, "{85,139,236,195}"},
        {"#$55#$8B",                            true,  "55 8B"},
        {"mov eax,1",                           true,  ""},
        {"",                                    true,  ""},
        {std::nullopt,                          true,  ""},
        // clang-format on
    };
    for (const Case& c : cases) {
        const string label = c.clipboard.value_or("(no text)");
        memory.ui.setChecked(kDecimalRadio, !c.hex);
        memory.ui.setChecked(kHexRadio, c.hex);
        memory.ui.setText(kMachineCodeBox, "C3");
        memory.dialogs.clear();
        if (c.clipboard) memory.clipboard.putText(*c.clipboard);
        else memory.clipboard.putNoText();
        const Snapshot before = snapshot();
        memory.ui.click(kItemPasteMachineCode);
        if (c.box.empty()) {
            EXPECT_EQ(memory.dialogs.messages().size(), 1u) << label;
            expectOnlyChanged(before, {}, label);
            continue;
        }
        EXPECT_TRUE(memory.dialogs.messages().empty()) << label;
        EXPECT_EQ(text(kMachineCodeBox), c.box) << label;
        // The byte count follows the box.
        EXPECT_EQ(text(kByteCountLabel),
                  gbk("共：") + std::to_string(core::readMachineCode(c.box).size()) + gbk(" 字节"))
            << label;
        expectOnlyChanged(before, {kMachineCodeBox, kByteCountLabel}, label);
    }
}

TEST_F(WindowAdditions, CopySignatures) {
    // Tool listing rows: offset, hex column, command (two spaces or more between them).
    const string tool =
        "00000000  55                push ebp\n"
        "00000001  E810000000        call 0x16\n"
        "00000006  A100104000        mov eax,[0x401000]\n"
        "0000000B  C3                ret\n";
    struct Case {
        string box, item;
        int row;  // selected list row, -1 none
        string clipboard;
    } cases[] = {
        // clang-format off
        // machine-code box                     item            row  clipboard
        {"55 8B EC E8 10 00 00 00 5D C3",       "aob",          -1,  "55 8B EC E8 ?? ?? ?? ?? 5D C3"},
        {"55 8B EC E8 10 00 00 00 5D C3",       "ida",          -1,  "55 8B EC E8 ? ? ? ? 5D C3"},
        {"55 8B EC E8 10 00 00 00 5D C3",       "mask",         -1,  "\\x55\\x8B\\xEC\\xE8\\x00\\x00\\x00\\x00\\x5D\\xC3\r\nxxxx????xx"},
        {"{161,0,16,64,0}",                     "yara",         -1,  "{ A1 ?? ?? ?? ?? }"},
        {"",                                    "复制特征码",   1,   "E8 ?? ?? ?? ?? A1 ?? ?? ?? ?? C3"},
        {"",                                    "复制特征码",   0,   "55 E8 ?? ?? ?? ?? A1 ?? ?? ?? ?? C3"},
        {"",                                    "复制特征码",   -1,  "(none)"},
        // clang-format on
    };
    for (const Case& c : cases) {
        memory.clipboard.putNoText();
        memory.ui.setText(kMachineCodeBox, c.box);
        readToolListing(context, tool);
        memory.ui.selectRow(kListView, c.row);
        memory.ui.click(c.item);
        EXPECT_EQ(clipboard(), c.clipboard) << c.item << " row " << c.row;
    }
}

}  // namespace
}  // namespace kovrel::app::testing
