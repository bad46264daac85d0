// The window's added items on the in-memory platform: "设置基址…", "最短编码", "复制为 ›",
// "复制特征码 ›" and the list's "复制特征码". Without them every command does what it did.
#include "app/base_address_commands.h"
#include "app/copy_format_commands.h"
#include "app/disassemble_command.h"
#include "app/main_window.h"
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
        {"{65,66}",                         "raw",     "AB"},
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
