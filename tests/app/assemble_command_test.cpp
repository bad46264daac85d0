/*
 * Tests the assemble button. The command splits the assembly box into lines, hands each to the
 * engine's Assemble at address 100, and writes the machine-code box in decimal set form or in hex,
 * as the radio buttons choose. The fixture provides the engine library with an Assemble and a
 * VB_SetOptions that record their arguments before calling the real entry points, and with a
 * Disasm that fails the test. Each case takes a snapshot before the click and checks that only the
 * machine-code box and the byte-count label changed.
 */
#include "app/assemble_command.h"

#include "app/main_window.h"
#include "tests/app/app_fixture.h"

namespace kovrel::app::testing {
namespace {

using std::string;

// What the command hands the engine, recorded on the way through to the real Assemble.
struct AssembleCall {
    string text;
    // The address the command asked to assemble at; every check expects 100.
    unsigned address;
    int attempt, constSize;
};
// Globals, because the recorders are plain function pointers with no state of their own; the
// fixture and each case clear them.
std::vector<AssembleCall> gCalls;
int gOptionCalls = 0;

// Same signature as Assemble, so the command calls it through the same pointer type; it records
// each call and then returns the real engine's result.
int recordingAssemble(const char* text, unsigned address, AsmModel* model, int attempt, int constSize,
                      char* errorText) {
    gCalls.push_back({text, address, attempt, constSize});
    return Assemble(text, address, model, attempt, constSize, errorText);
}
void recordingOptions(int a, int b, int c, int d) {
    // The command must set the options (0, 0, 0, 1) on every call.
    EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{0, 0, 0, 1}));
    ++gOptionCalls;
    VB_SetOptions(a, b, c, d);
}

// Assembling never disassembles.
int absentDisasm(const unsigned char*, unsigned, unsigned, DisasmRecord*, int) {
    ADD_FAILURE() << "the assemble command called Disasm";
    return 0;
}

class AssembleCommand : public AppFixture {
protected:
    AssembleCommand() {
        bindMainWindow(context);
        gCalls.clear();
        gOptionCalls = 0;
        // Gives the library three entry points: the two recorders and the failing Disasm.
        memory.libraries.provide("zandrel_od.so", {{"VB_SetOptions", reinterpret_cast<void*>(&recordingOptions)},
                                                   {"Disasm", reinterpret_cast<void*>(&absentDisasm)},
                                                   {"Assemble", reinterpret_cast<void*>(&recordingAssemble)}});
    }
    std::vector<platform::MessageRecord> badCommand(const string& line) {
        // The message naming the rejected line, with 0 as its second value and the prompt caption.
        return {{gbk("错误的汇编指令：") + line, 0, gbk("Kovrel提示：")}};
    }
};

TEST_F(AssembleCommand, CommandsBecomeOneByteString) {
    // Lines split at "|", "\r\n" or "\n", with spaces trimmed at both ends. A trailing separator
    // adds no line, as "nop|" sends only "nop". An empty line between or before commands goes to
    // the engine and is rejected, so "\r\nnop" never sends nop. A rejection leaves "{ }" in
    // decimal and an empty box in hex, and an empty box shows the same forms without any call.
    struct Case {
        string text;
        bool hex;
        string box;
        std::vector<string> linesToEngine;  // the last one is rejected when the box is empty
    } cases[] = {
        // clang-format off
        // assembly box              hex    machine-code box            lines given to Assemble
        {"mov eax,1|ret",            false, "{199,192,1,0,0,0,195}",    {"mov eax,1", "ret"}},
        {"mov eax,1\r\nret",         true,  "C7 C0 01 00 00 00 C3",     {"mov eax,1", "ret"}},
        {"nop\r\n",                  false, "{144}",                    {"nop"}},
        {"nop|",                     false, "{144}",                    {"nop"}},
        {"  nop \xA1\xA1",           false, "{144}",                    {"nop"}},
        {"nop\nret",                 false, "{144,195}",                {"nop", "ret"}},
        {"",                         false, "{ }",                      {}},
        {"",                         true,  "",                         {}},
        {"nop||nop",                 false, "{ }",                      {"nop", ""}},
        {"\r\nnop",                  false, "{ }",                      {""}},
        {"nop\r\nxyzzy eax",         false, "{ }",                      {"nop", "xyzzy eax"}},
        {"nop\r\n  bad bad  ",       true,  "",                         {"nop", "bad bad"}},
        // clang-format on
    };
    for (const Case& c : cases) {
        memory.ui.setText(kAssemblyBox, c.text);
        // Each case sets both radio buttons, since all cases run in one fixture.
        memory.ui.setChecked(kDecimalRadio, !c.hex);
        memory.ui.setChecked(kHexRadio, c.hex);
        // "previous" is replaced in every case, so a case that left the box unwritten would fail.
        memory.ui.setText(kMachineCodeBox, "previous");
        memory.dialogs.clear();
        gCalls.clear();
        const Snapshot before = snapshot();
        memory.ui.click(kAssembleButton);

        EXPECT_EQ(text(kMachineCodeBox), c.box) << c.text;
        std::vector<string> lines;
        for (const AssembleCall& call : gCalls) {
            lines.push_back(call.text);
            EXPECT_EQ(call.address, 100u) << c.text;
            EXPECT_EQ(call.attempt, 0) << c.text;
            EXPECT_EQ(call.constSize, 0) << c.text;
        }
        EXPECT_EQ(lines, c.linesToEngine) << c.text;
        // A case counts as rejected only when some line reached the engine. The "" cases also show
        // "{ }" or an empty box but call nothing, so they expect no dialog.
        const bool rejected = !c.linesToEngine.empty() && (c.box == "{ }" || c.box.empty());
        EXPECT_EQ(memory.dialogs.messages(),
                  rejected ? badCommand(c.linesToEngine.back()) : std::vector<platform::MessageRecord>{})
            << c.text;
        // Only the machine-code box and the byte-count label may change.
        expectOnlyChanged(before, {kMachineCodeBox, kByteCountLabel}, c.text);
    }
    // Checked once after all cases: the options were set at least once.
    EXPECT_GT(gOptionCalls, 0);
}

TEST_F(AssembleCommand, TabsReachTheEngine) {
    memory.ui.setText(kAssemblyBox, " \tnop\t ");
    memory.ui.click(kAssembleButton);
    ASSERT_EQ(gCalls.size(), 1u);
    // Spaces are trimmed but tabs are kept: " \tnop\t " sends "\tnop\t".
    EXPECT_EQ(gCalls[0].text, "\tnop\t");
}

TEST_F(AssembleCommand, RelativeTargetsCountFromAddress100) {
    // Relative jumps encode their distance from the address, so matching bytes made at 100 shows
    // that the command assembled there.
    for (const string line : {"jmp 200", "call 300", "jnz 104"}) {
        AsmModel model{};
        char error[256] = {};
        const int n = Assemble(line.c_str(), 100, &model, 0, 0, error);
        ASSERT_GT(n, 0) << line << ": " << error;
        memory.ui.setText(kAssemblyBox, line);
        memory.ui.click(kAssembleButton);
        // The expected text is the same bytes written by formatByteSetLiteral.
        EXPECT_EQ(text(kMachineCodeBox), formatByteSetLiteral(Bytes(model.codeBytes, model.codeBytes + n))) << line;
    }
}

TEST_F(AssembleCommand, ByteCountAndSwitchingForms) {
    memory.ui.setText(kAssemblyBox, "mov eax,1|ret");
    memory.ui.click(kAssembleButton);
    // "mov eax,1" and "ret" make seven bytes.
    EXPECT_EQ(text(kByteCountLabel), gbk("共：7 字节"));
    gCalls.clear();
    // Switching forms writes the bytes already assembled again, in the other form.
    memory.ui.click(kHexRadio);
    EXPECT_EQ(text(kMachineCodeBox), "C7 C0 01 00 00 00 C3");
    memory.ui.click(kDecimalRadio);
    EXPECT_EQ(text(kMachineCodeBox), "{199,192,1,0,0,0,195}");
    EXPECT_TRUE(gCalls.empty()) << "switching forms does not run the engine";
}

// A 10 MiB line and a 1 MiB line of 0x81 bytes each reach the engine whole. A million separators
// after nop stop at the first empty line. A rejected command in the middle stops the commands
// after it.
TEST_F(AssembleCommand, HostileTextsStopAtTheFirstRejectedCommand) {
    struct Case {
        string input;
        std::vector<string> linesToEngine;  // as the engine reads them; the last one is rejected
        string box;
    } cases[] = {
        {string(10u << 20, 'x'), {string(10u << 20, 'x')}, "{ }"},
        {string(1u << 20, '\x81'), {string(1u << 20, '\x81')}, "{ }"},
        {"nop|" + string(1u << 20, '|'), {"nop", ""}, "{ }"},
        {"nop|xyzzy|" + string(1u << 20, 'y') + "|nop", {"nop", "xyzzy"}, "{ }"},
        // The engine reads a line up to its first NUL, as any C string.
        {string("nop\0nop", 7), {"nop"}, "{144}"},
    };
    for (const Case& c : cases) {
        // The first eight characters name the case in failure messages.
        const string name = c.input.substr(0, 8);
        memory.ui.setText(kAssemblyBox, c.input);
        memory.ui.setChecked(kDecimalRadio, true);
        memory.ui.setChecked(kHexRadio, false);
        memory.ui.setText(kMachineCodeBox, "previous");
        memory.dialogs.clear();
        gCalls.clear();
        const Snapshot before = snapshot();
        memory.ui.click(kAssembleButton);
        std::vector<string> lines;
        for (const AssembleCall& call : gCalls) lines.push_back(call.text);
        // Compared by size and ends, so a failure does not print megabytes.
        ASSERT_EQ(lines.size(), c.linesToEngine.size()) << name;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].size(), c.linesToEngine[i].size()) << name << " line " << i;
            // EXPECT_TRUE reports only the fact of a mismatch, not both strings.
            EXPECT_TRUE(lines[i] == c.linesToEngine[i]) << name << " line " << i;
        }
        EXPECT_EQ(text(kMachineCodeBox), c.box) << name;
        // A dialog appears exactly when the box shows the decimal failure form; the NUL case
        // assembles and shows none.
        EXPECT_EQ(memory.dialogs.messages().size(), c.box == "{ }" ? 1u : 0u) << name;
        expectOnlyChanged(before, {kMachineCodeBox, kByteCountLabel}, name);
    }
}

}  // namespace
}  // namespace kovrel::app::testing
