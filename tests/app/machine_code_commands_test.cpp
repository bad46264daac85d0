/*
 * Exercises the machine-code box commands through an in-memory main window. It checks the byte and
 * line count labels that follow typing, the decimal and hex radio buttons that rewrite the box,
 * and the button that shows the bytes as text in a message. Hex text is read as digit pairs and
 * comma lists, braced or not, as decimal; the expected outputs pin how each form treats blanks,
 * odd digits and bad characters. The last tests check that long conversions keep answering events
 * and that hostile inputs change only what a command replaces.
 */
#include "app/machine_code_commands.h"

#include "app/main_window.h"
#include "tests/app/app_fixture.h"

namespace kovrel::app::testing {
namespace {

using std::string;

class MachineCodeCommands : public AppFixture {
protected:
    MachineCodeCommands() { bindMainWindow(context); }
    // Builds the expected label text for any count from the same converted pieces the window
    // shows.
    string bytesLabel(int n) { return gbk("共：") + std::to_string(n) + gbk(" 字节"); }
    string linesLabel(int n) { return gbk("共：") + std::to_string(n) + gbk(" 行"); }
};

TEST_F(MachineCodeCommands, ByteCountLabelFollowsTheBox) {
    struct Case {
        string text;
        int bytes;
    } cases[] = {
        // clang-format off
        // machine-code box        bytes
        {"{184,1,0,0,0}",          5},
        {"B8 01 00 00 00",         5},
        {"",                       0},
        {"{ }",                    0},   // what the program writes for no bytes
        {"{}",                     0},
        {" {1,2}\r\n",             2},   // blanks around a literal are no part of it
        {"ABC",                    1},   // the unpaired last digit is ignored
        {"558BE",                  2},
        {"55 8B EC\r\n90 90",      5},   // a line break is a blank
        {"b8 01\t00",              3},   // lower-case digits and tabs
        {"144,144",                2},   // a decimal list without braces
        // clang-format on
    };
    for (const Case& c : cases) {
        const Snapshot before = snapshot();
        // Typing into the box must update the byte-count label, with nothing else changing.
        memory.ui.type(kMachineCodeBox, c.text);
        EXPECT_EQ(text(kByteCountLabel), bytesLabel(c.bytes)) << c.text;
        expectOnlyChanged(before, {kMachineCodeBox, kByteCountLabel}, c.text);
    }
}

// A final CR LF closes the last line without opening another, a lone CR LF counts as one empty
// line, and a bare LF also breaks lines.
TEST_F(MachineCodeCommands, LineCountLabelFollowsTheBox) {
    struct Case {
        string text;
        int lines;
    } cases[] = {
        // clang-format off
        // assembly box                 lines
        {"mov eax,1\r\nnop",            2},
        {"mov eax,1\r\nnop\r\n",        2},
        {"",                            0},
        {"\r\n",                        1},
        {"a\r\n\r\nb",                  3},
        {"a\nb",                        2},   // a toolkit handing out LF line ends
        {"\xBB\xE3\xB1\xE0\r\nnop",     2},
        {"nop\r\n\x81\r\n",              2},   // 81 0D is one character: the last CR LF is no line break
        // clang-format on
    };
    for (const Case& c : cases) {
        const Snapshot before = snapshot();
        memory.ui.type(kAssemblyBox, c.text);
        EXPECT_EQ(text(kLineCountLabel), linesLabel(c.lines)) << c.text;
        expectOnlyChanged(before, {kAssemblyBox, kLineCountLabel}, c.text);
    }
}

// Any form is rewritten as a braced decimal list and the decimal radio becomes the only one
// checked; text already opening with a brace is completed or kept as it is rather than read as
// hex.
TEST_F(MachineCodeCommands, SwitchToDecimal) {
    struct Case {
        string before, after;
    } cases[] = {
        // clang-format off
        // machine-code box     after clicking 十进制
        {"B8 01 00 00 00",      "{184,1,0,0,0}"},
        {"184,1",               "{184,1}"},
        {"00 01 90",            "{0,1,144}"},   // "{00 01 90}" would be one byte 0
        {"",                    "{}"},
        {"{184,1",              "{184,1}"},
        {"{A",                  "{A"},
        {"{1}",                 "{1}"},
        {" B8 \xA1\xA1",        "{184}"},
        {"A",                   "{ }"},
        {"b8",                  "{184}"},
        {"b8 01\r\n90",         "{184,1,144}"},
        {"1}",                  "{14}"},        // hex text: "}" is a bad digit, -2
        {"B8 0A",               "{184,10}"},
        // clang-format on
    };
    for (const Case& c : cases) {
        memory.ui.setText(kMachineCodeBox, c.before);
        const Snapshot before = snapshot();
        memory.ui.click(kDecimalRadio);
        EXPECT_EQ(text(kMachineCodeBox), c.after) << c.before;
        EXPECT_TRUE(memory.ui.checked(kDecimalRadio)) << c.before;
        EXPECT_FALSE(memory.ui.checked(kHexRadio)) << c.before;
        expectOnlyChanged(before, {kMachineCodeBox, kByteCountLabel}, c.before);
    }
}

// Lists become upper-case hex pairs separated by spaces, hex text is rewritten in the same form,
// and an empty list gives an empty box.
TEST_F(MachineCodeCommands, SwitchToHex) {
    struct Case {
        string before, after;
    } cases[] = {
        // clang-format off
        // machine-code box        after clicking 十六进制
        {"{184,1,0,0,0}",          "B8 01 00 00 00"},
        {"B8 01",                  "B8 01"},
        {"{184,1}\r\n",            "B8 01"},
        {"  {1}",                  "01"},
        {"{}",                     ""},
        {"{ }",                    ""},
        {"x{",                     "DE"},   // hex text with two bad digits
        // clang-format on
    };
    for (const Case& c : cases) {
        memory.ui.setText(kMachineCodeBox, c.before);
        const Snapshot before = snapshot();
        memory.ui.click(kHexRadio);
        EXPECT_EQ(text(kMachineCodeBox), c.after) << c.before;
        EXPECT_TRUE(memory.ui.checked(kHexRadio)) << c.before;
        expectOnlyChanged(before, {kMachineCodeBox, kByteCountLabel}, c.before);
    }
}

// The bytes are shown as they stand, so a zero byte ends the shown text: {65,0,66} shows only A.
TEST_F(MachineCodeCommands, ShowBytesAsText) {
    struct Case {
        string box, shown;
    } cases[] = {
        // clang-format off
        // machine-code box         message text
        {"{187,227,177,224}",       "\xBB\xE3\xB1\xE0"},   // the GBK bytes of 汇编
        {"{65,0,66}",               "A"},
        {"B8 01",                   "\xB8\x01"},
        {"bb e3 b1 e0",             "\xBB\xE3\xB1\xE0"},
        {"{ }",                     ""},
        // clang-format on
    };
    for (const Case& c : cases) {
        memory.ui.setText(kMachineCodeBox, c.box);
        memory.dialogs.clear();
        const Snapshot before = snapshot();
        memory.ui.click(kShowTextButton);
        const std::vector<platform::MessageRecord> expected{{c.shown, 64, gbk("机器码数据转换：")}};
        EXPECT_EQ(memory.dialogs.messages(), expected) << c.box;
        expectOnlyChanged(before, {}, c.box);
    }
}

TEST_F(MachineCodeCommands, LongConversionsKeepTheWindowAnswering) {
    memory.system.setTicks(0, 1);  // every clock read moves 1 ms on
    string literal = "{";
    // 10001 ones in all: ten thousand followed by commas and one before the closing brace.
    for (int i = 0; i < 10000; ++i) literal += "1,";
    literal += "1}";
    memory.ui.setText(kMachineCodeBox, literal);
    const int runsBefore = memory.ui.pendingEventRuns();
    memory.ui.click(kHexRadio);
    const int runs = memory.ui.pendingEventRuns() - runsBefore;
    // 10000 ms of reading at one pass per 20 ms gives about 500 passes; the bounds 250 and 510
    // allow half of that up to a few extra.
    EXPECT_GT(runs, 10000 / 20 / 2) << "pending events run every 20 ms of reading";
    EXPECT_LT(runs, 10000 / 20 + 10);
}

// Hostile texts: each command finishes and changes only what it replaces.
TEST_F(MachineCodeCommands, BadInputChangesOnlyWhatACommandReplaces) {
    // 10 shifted left by 20 is 10485760 bytes.
    const size_t tenMegabytes = 10u << 20;
    string noise(tenMegabytes, '\0');
    uint32_t state = 12345;
    // A fixed linear congruential generator seeded with 12345 fills the noise with the top byte of
    // each state, so runs repeat exactly.
    for (char& ch : noise) {
        state = state * 1103515245u + 12345u;
        ch = static_cast<char>(state >> 24);
    }
    const string inputs[] = {
        noise,
        string(tenMegabytes, '\x81'),
        string(tenMegabytes, '\0'),
        "{" + string(tenMegabytes, '9') + "}",
        "{1,\x81}",
        "\x81",
        string("{\0}", 3),
    };
    for (const string& input : inputs) {
        const string what = "input of " + std::to_string(input.size()) + " bytes starting " + input.substr(0, 4);
        memory.ui.setText(kMachineCodeBox, input);
        // The assembly box gets the same text, so the line-count check at the end covers it too.
        memory.ui.setText(kAssemblyBox, input);
        Snapshot before = snapshot();
        memory.ui.click(kShowTextButton);
        expectOnlyChanged(before, {}, what);
        before = snapshot();
        memory.ui.click(kHexRadio);
        expectOnlyChanged(before, {kMachineCodeBox, kByteCountLabel}, what);
        // The hex click replaced the box, so the input is put back before the decimal click.
        memory.ui.setText(kMachineCodeBox, input);
        before = snapshot();
        memory.ui.click(kDecimalRadio);
        expectOnlyChanged(before, {kMachineCodeBox, kByteCountLabel}, what);
    }
    // After every hostile text has passed through the assembly box, the line-count label still
    // begins with its prefix.
    EXPECT_EQ(text(kLineCountLabel).substr(0, 4), gbk("共："));
}

}  // namespace
}  // namespace kovrel::app::testing
