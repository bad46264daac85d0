// "64 位代码" on the in-memory platform: off at start and then exactly the 32-bit window; on,
// 汇编 and 反汇编 go through AssembleEx and DisasmEx in 64-bit mode, the tool lists with
// "-b 64", and the base address takes 16 hex digits.
#include <cstdio>
#include <vector>

#include "app/base_address_commands.h"
#include "app/main_window.h"
#include "engine/engine_api.h"
#include "tests/app/app_fixture.h"

namespace kovrel::app::testing {
namespace {

using std::string;

// What a recording engine was asked.
struct EngineCall {
    string text;
    unsigned long long address;
    int mode;
    int options;
};
std::vector<EngineCall> assembleCalls;
std::vector<EngineCall> disasmCalls;

// Answers every command with one NOP and records how it was asked.
int recordingAssembleEx(const char* text, unsigned long long address, int mode, AsmModel* model, int, int,
                        char* errorText, int options) {
    assembleCalls.push_back({text, address, mode, options});
    *model = AsmModel{};
    model->codeBytes[0] = 0x90;
    model->codeLength = 1;
    errorText[0] = 0;
    return 1;
}

// Lists every byte as a one-byte command named after its address.
int recordingDisasmEx(const unsigned char*, unsigned int, unsigned long long address, int mode, int,
                      ZandrelListing* listing) {
    disasmCalls.push_back({"", address, mode, 0});
    *listing = ZandrelListing{};
    listing->address = address;
    listing->length = 1;
    listing->mode = mode;
    std::snprintf(listing->commandText, sizeof listing->commandText, "AT %llX", address);
    return 1;
}

class Code64 : public AppFixture {
protected:
    Code64() {
        bindMainWindow(context);
        assembleCalls.clear();
        disasmCalls.clear();
    }
    // The engine library with the recording 64-bit entries, or without them.
    void useRecordingEngine(bool withEntries) {
        platform::MemoryLibraries::Symbols symbols = engineSymbols();
        symbols.erase("DisasmEx");
        symbols.erase("AssembleEx");
        if (withEntries) {
            symbols["DisasmEx"] = reinterpret_cast<void*>(&recordingDisasmEx);
            symbols["AssembleEx"] = reinterpret_cast<void*>(&recordingAssembleEx);
        }
        memory.libraries.provide(string(kEngineLibraryName), symbols);
        context.engine = {};
    }
    void setBase(const string& typed) {
        memory.dialogs.scriptTexts({typed});
        memory.ui.click(kItemSetBase);
    }
};

TEST_F(Code64, ItemFollowsShortestAfterASeparatorAndIsOffAtStart) {
    std::vector<design::MenuItemDesign> assemblyMenu;
    for (const design::MenuItemDesign& item : design::menuItems()) {
        if (item.menu == kAssemblyMenuName && item.parent.empty()) assemblyMenu.push_back(item);
    }
    ASSERT_GE(assemblyMenu.size(), 3u);
    const design::MenuItemDesign& last = assemblyMenu.back();
    EXPECT_EQ(last.caption, "64 位代码");
    EXPECT_EQ(last.kind, design::MenuItemKind::Checkable);
    EXPECT_EQ(assemblyMenu[assemblyMenu.size() - 2].kind, design::MenuItemKind::Separator);
    EXPECT_EQ(assemblyMenu[assemblyMenu.size() - 3].caption, kItemShortest);

    EXPECT_FALSE(memory.ui.checked(kItemCode64));
    EXPECT_FALSE(code64(context));
    memory.ui.click(kItemCode64);
    EXPECT_TRUE(code64(context));
    EXPECT_EQ(codeMode(context), ZandrelMode64);
    memory.ui.click(kItemCode64);
    EXPECT_FALSE(code64(context));
    EXPECT_EQ(codeMode(context), ZandrelMode32);
}

// Off, the 64-bit entries are never called, even where the library has them.
TEST_F(Code64, OffNeverReachesThe64BitEntries) {
    useRecordingEngine(true);
    setHexMode();
    memory.ui.setText(kAssemblyBox, "mov eax,1|jmp 401000");
    memory.ui.click(kAssembleButton);
    EXPECT_EQ(text(kMachineCodeBox), "C7 C0 01 00 00 00 E9 97 0F 40 00");
    memory.ui.click(kDisassembleButton);
    EXPECT_EQ(memory.processes.runs().back().commandLine, "vev_uvi  -b 32 /tmp/3e8.tmp");
    EXPECT_EQ(text(kAssemblyBox), "mov eax,1\r\njmp 00400fa2");
    EXPECT_TRUE(assembleCalls.empty());
    EXPECT_TRUE(disasmCalls.empty());
}

// On, each command goes to AssembleEx in 64-bit mode at its address, and each listed command
// comes from DisasmEx in 64-bit mode.
TEST_F(Code64, OnAssemblesAndListsThroughTheEntriesWithAMode) {
    struct Case {
        std::optional<string> base;
        bool shortest;
        string assembly;
        std::vector<unsigned long long> addresses;
        int options;
        string toolCommand, listing;
    } cases[] = {
        // clang-format off
        // base            shortest  assembly            assembled at                 engine options               tool command line                                  engine listing
        {std::nullopt,     false,    "nop|ret",          {100, 100},                  0,                           "vev_uvi  -b 64 /tmp/3e8.tmp",                     "at 0\r\nat 1"},
        {"140001000",      false,    "nop|ret|int3",     {0x140001000, 0x140001001, 0x140001002}, AsmAnyAddress, "vev_uvi  -b 64 -o 0x140001000 /tmp/3e8.tmp",    "at 140001000\r\nat 140001001\r\nat 140001002"},
        {"0",              true,     "nop",              {0},                         AsmAnyAddress | AsmShortest, "vev_uvi  -b 64 -o 0x0 /tmp/3e8.tmp",              "at 0"},
        {"FFFFFFFFFFFFFFFF", false,  "nop",              {0xFFFFFFFFFFFFFFFF},        AsmAnyAddress,               "vev_uvi  -b 64 -o 0xFFFFFFFFFFFFFFFF /tmp/3e8.tmp", "at ffffffffffffffff"},
        // clang-format on
    };
    useRecordingEngine(true);
    setHexMode();
    memory.ui.click(kItemCode64);
    for (const Case& c : cases) {
        context.baseAddress.reset();
        if (c.base) setBase(*c.base);
        if (memory.ui.checked(kItemShortest) != c.shortest) memory.ui.click(kItemShortest);
        assembleCalls.clear();
        disasmCalls.clear();
        memory.ui.setText(kAssemblyBox, c.assembly);
        memory.ui.click(kAssembleButton);
        ASSERT_EQ(assembleCalls.size(), c.addresses.size()) << c.assembly;
        for (size_t i = 0; i < c.addresses.size(); ++i) {
            EXPECT_EQ(assembleCalls[i].address, c.addresses[i]) << c.assembly;
            EXPECT_EQ(assembleCalls[i].mode, ZandrelMode64) << c.assembly;
            EXPECT_EQ(assembleCalls[i].options, c.options) << c.assembly;
        }
        string nops = "90";
        for (size_t i = 1; i < c.addresses.size(); ++i) nops += " 90";
        EXPECT_EQ(text(kMachineCodeBox), nops) << c.assembly;
        memory.ui.click(kDisassembleButton);
        EXPECT_EQ(memory.processes.runs().back().commandLine, c.toolCommand) << c.assembly;
        EXPECT_EQ(text(kAssemblyBox), c.listing) << c.assembly;
        for (const EngineCall& call : disasmCalls) EXPECT_EQ(call.mode, ZandrelMode64);
    }
}

// The base takes 16 hex digits while the item is on; turned off, a base past 32 bits is cleared.
TEST_F(Code64, BaseAddressWidthFollowsTheMode) {
    struct Case {
        bool on;
        string typed;
        std::optional<uint64_t> base;
        bool message;
    } cases[] = {
        // clang-format off
        // on     typed                  base after                message
        {false,   "140001000",           std::nullopt,             true},
        {false,   "FFFFFFFF",            0xFFFFFFFFu,              false},
        {true,    "140001000",           0x140001000u,             false},
        {true,    "0x7FF6A0001000",      0x7FF6A0001000u,          false},
        {true,    "FFFFFFFFFFFFFFFF",    0xFFFFFFFFFFFFFFFFu,      false},
        {true,    "10000000000000000",   std::nullopt,             true},
        {true,    "14000g000",           std::nullopt,             true},
        // clang-format on
    };
    for (const Case& c : cases) {
        context.baseAddress.reset();
        if (memory.ui.checked(kItemCode64) != c.on) memory.ui.click(kItemCode64);
        memory.dialogs.clear();
        setBase(c.typed);
        EXPECT_EQ(context.baseAddress, c.base) << c.typed;
        EXPECT_EQ(memory.dialogs.messages().size(), c.message ? 1u : 0u) << c.typed;
    }
    // The dialog shows a wide base as it was typed.
    setBase("ffffffffffffffff");
    memory.dialogs.scriptTexts({std::nullopt});
    memory.ui.click(kItemSetBase);
    EXPECT_EQ(memory.dialogs.questions().back().second, "FFFFFFFFFFFFFFFF");
    // Off again: such a base does not fit 32-bit code; one that fits stays.
    memory.ui.click(kItemCode64);
    EXPECT_EQ(context.baseAddress, std::nullopt);
    memory.ui.click(kItemCode64);
    setBase("401000");
    memory.ui.click(kItemCode64);
    EXPECT_EQ(context.baseAddress, 0x401000u);
}

// With the real engine: 汇编 gives 64-bit code, at the base where one is set; a line the
// mode refuses is the described message and no bytes.
TEST_F(Code64, AssemblesWithTheRealEngine) {
    struct Case {
        std::optional<string> base;
        bool shortest;
        string assembly, machineCode, message;
    } cases[] = {
        // clang-format off
        // base          shortest  assembly                                  machine code box                       message after 错误的汇编指令：
        {std::nullopt,   true,     "mov rax,[rip+10]|push rbp|mov r8d,1",    "48 8B 05 10 00 00 00 55 41 B8 01 00 00 00", ""},
        {std::nullopt,   true,     "mov rax,1122334455667788",               "48 B8 88 77 66 55 44 33 22 11",       ""},
        {"140001000",    true,     "call 140001000|jmp 140001000",           "E8 FB FF FF FF EB F9",                ""},
        {"140001000",    false,    "lea rcx,[rel 140001010]",                "48 8D 0D 09 00 00 00",                ""},
        {std::nullopt,   true,     "nop|pusha",                              "",                                    "pusha"},
        {std::nullopt,   true,     "mov ah,r8b",                             "",                                    "mov ah,r8b"},
        // clang-format on
    };
    setHexMode();
    memory.ui.click(kItemCode64);
    for (const Case& c : cases) {
        context.baseAddress.reset();
        if (c.base) setBase(*c.base);
        if (memory.ui.checked(kItemShortest) != c.shortest) memory.ui.click(kItemShortest);
        memory.dialogs.clear();
        memory.ui.setText(kAssemblyBox, c.assembly);
        memory.ui.click(kAssembleButton);
        EXPECT_EQ(text(kMachineCodeBox), c.machineCode) << c.assembly;
        if (c.message.empty()) {
            EXPECT_TRUE(memory.dialogs.messages().empty()) << c.assembly;
        } else {
            ASSERT_EQ(memory.dialogs.messages().size(), 1u) << c.assembly;
            EXPECT_EQ(memory.dialogs.messages()[0].text, gbk("错误的汇编指令：") + c.message);
        }
        EXPECT_EQ(text(kAssemblyBox), c.assembly) << "the text stays";
    }
}

// With the real engine: 反汇编 lists 64-bit code at the base in the assembly box.
TEST_F(Code64, ListsWithTheRealEngine) {
    struct Case {
        std::optional<string> base;
        string machineCode, listing;
    } cases[] = {
        // clang-format off
        // base          machine code box                                  engine listing
        {std::nullopt,   "48 8B 05 10 00 00 00 C3",                        "mov rax,[rip+10]\r\nretn"},
        {"140001000",    "E8 FB FF FF FF 41 54 0F 05",                     "call 0000000140001000\r\npush r12\r\nsyscall"},
        {"140001000",    "EB FE 06",                                       "jmp short 0000000140001000\r\n???"},
        // clang-format on
    };
    setHexMode();
    memory.ui.click(kItemCode64);
    for (const Case& c : cases) {
        context.baseAddress.reset();
        if (c.base) setBase(*c.base);
        memory.ui.setText(kMachineCodeBox, c.machineCode);
        memory.ui.click(kDisassembleButton);
        EXPECT_EQ(text(kAssemblyBox), c.listing) << c.machineCode;
    }
    // Off again: the same bytes are 32-bit code.
    memory.ui.click(kItemCode64);
    context.baseAddress.reset();
    memory.ui.setText(kMachineCodeBox, "48 8B 05 10 00 00 00");
    memory.ui.click(kDisassembleButton);
    EXPECT_EQ(text(kAssemblyBox), "dec eax\r\nmov eax,ds:[10]");
}

// A library without the 64-bit entries: a message, no bytes, and the text stays.
TEST_F(Code64, AnEngineWithoutTheEntriesSaysSo) {
    useRecordingEngine(false);
    setHexMode();
    memory.ui.click(kItemCode64);
    memory.ui.setText(kAssemblyBox, "nop");
    memory.ui.setText(kMachineCodeBox, "90");
    memory.dialogs.clear();
    memory.ui.click(kAssembleButton);
    ASSERT_EQ(memory.dialogs.messages().size(), 1u);
    EXPECT_EQ(memory.dialogs.messages()[0].text, gbk("引擎库不支持 64 位代码。"));
    EXPECT_EQ(text(kMachineCodeBox), "");
    EXPECT_EQ(text(kAssemblyBox), "nop");
}

}  // namespace
}  // namespace kovrel::app::testing
