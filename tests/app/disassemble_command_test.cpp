/*
 * Drives the disassemble command through the main window bound to an in-memory fixture. The
 * external tool is replaced by a handler that records the bytes written to the tool's input file
 * and answers with a scripted listing keyed by those bytes. Each test sets the machine-code box,
 * clicks a button and checks the outputs: the tool listing parsed into five-column rows and editor
 * lines, the assembly box filled from the built-in engine, and the count labels. engineText and
 * engineWalk call the engine directly, so expectations follow the engine's own output rather than
 * fixed strings.
 */
#include "app/disassemble_command.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "app/main_window.h"
#include "tests/app/app_fixture.h"

namespace kovrel::app::testing {
namespace {

using std::string;
using Row = std::vector<string>;

// The exact command line every run must receive: the fixture's handler checks it on each call, and
// RealToolListing cuts its options out by position.
const string kCommandLine = "vev_uvi  -b 32 /tmp/3e8.tmp";

// Listings as `ndisasm -b 32` (NASM 2.16) writes them, LF line ends.
const string kMovListing = "00000000  B801000000        mov eax,0x1\n";
// The second line is the tool's continuation of an instruction whose bytes overflow the hex
// column; it has no address and must become a row with only text.
const string kLongListing =
    "00000000  C784887856341278  mov dword [eax+ecx*4+0x12345678],0x12345678\n"
    "         -563412\n"
    "0000000B  90                nop\n"
    "0000000C  EBFE              jmp short 0xc\n";

// The engine's own text for one command at an address, lower-cased as the box shows it.
string engineText(const core::Bytes& bytes, size_t offset, size_t length) {
    DisasmRecord record{};
    // Sets the same engine options before every call so each decode starts from identical
    // settings; the offset is passed as the address, so jump targets come out relative to the
    // first byte.
    VB_SetOptions(0, 0, 0, 1);
    Disasm(bytes.data() + offset, static_cast<unsigned>(length), static_cast<unsigned>(offset), &record, 3);
    // commandText is a fixed buffer; strnlen bounds the read at its size in case no terminator is
    // present.
    return core::toLowerCase(string(record.commandText, strnlen(record.commandText, sizeof record.commandText)));
}

// The engine's listing of a byte string walked command by command, each at its offset.
string engineWalk(const core::Bytes& bytes) {
    string listing;
    for (size_t offset = 0; offset < bytes.size();) {
        DisasmRecord record{};
        VB_SetOptions(0, 0, 0, 1);
        // Decodes from the current offset with only the bytes left, so a command never reads past
        // the end; the return value is used as the command's length.
        const int n = Disasm(bytes.data() + offset, static_cast<unsigned>(bytes.size() - offset),
                             static_cast<unsigned>(offset), &record, 3);
        // A zero or negative length would never advance the loop, so the walk stops and writes the
        // value into the listing, where the comparison will show it.
        if (n <= 0) return listing + "<engine returned " + std::to_string(n) + ">";
        // Lines are joined with CR LF and no trailing break, the form the assembly box is compared
        // in.
        if (!listing.empty()) listing += "\r\n";
        listing += core::toLowerCase(record.commandText);
        offset += static_cast<size_t>(n);
    }
    return listing;
}

// Fixture whose tool runs are answered from toolOutputs by the exact bytes of the input file;
// bytes with no scripted output get a default ToolRun, which the tests expect to leave the list
// and editor empty.
class DisassembleCommand : public AppFixture {
protected:
    DisassembleCommand() {
        bindMainWindow(context);
        memory.processes.onRun([this](const string& commandLine, bool) {
            // A missing file reads as "<missing>", so a test expecting empty input can tell an
            // empty file from no file.
            toolInput = memory.files.read(context.disassemblerInputPath).value_or("<missing>");
            auto it = toolOutputs.find(toolInput);
            EXPECT_EQ(commandLine, kCommandLine);
            if (it == toolOutputs.end()) return platform::ToolRun{};
            return platform::ToolRun{true, it->second};
        });
    }
    // Pads or cuts every row to five cells so rows with fewer cells still compare against the
    // five-column expectations.
    std::vector<Row> rows() const {
        std::vector<Row> all;
        for (const auto& row : memory.ui.rows(kListView)) {
            Row r = row;
            r.resize(5);
            all.push_back(r);
        }
        return all;
    }

    std::map<string, string> toolOutputs;  // the tool's output for the bytes of its input file
    // The most recent input file's bytes, kept after the command has removed the file.
    string toolInput;
};

TEST_F(DisassembleCommand, ToolListingFillsListAndEditor) {
    // Feeds listings straight to readToolListing with no tool run. Columns are number, address,
    // bytes in decimal, bytes in hex and command text, and the editor gets each command followed
    // by CR LF. Cases cover CRLF input, an empty listing, odd or non-hex byte columns, a line
    // without two-blank gaps, empty fields and a command in a double-byte encoding.
    struct Case {
        string output;
        std::vector<Row> rows;
        string editor;
    } cases[] = {
        // tool output (see the listings above)     rows                                                           editor
        {kMovListing, {{"1", "00000000", "184 1 0 0 0", "B8 01 00 00 00", "mov eax,0x1"}}, "mov eax,0x1\r\n"},
        {"00000000  B801000000        mov eax,0x1\r\n",
         {{"1", "00000000", "184 1 0 0 0", "B8 01 00 00 00", "mov eax,0x1"}},
         "mov eax,0x1\r\n"},
        {kLongListing,
         {{"1", "00000000", "199 132 136 120 86 52 18 120", "C7 84 88 78 56 34 12 78",
           "mov dword [eax+ecx*4+0x12345678],0x12345678"},
          // clang-format off
                                                     {"2", "", "", "", "-563412"},
                                                     {"3", "0000000B", "144", "90", "nop"},
                                                     {"4", "0000000C", "235 254", "EB FE", "jmp short 0xc"}},
         // clang-format on
         "mov dword [eax+ecx*4+0x12345678],0x12345678\r\n-563412\r\nnop\r\njmp short 0xc\r\n"},
        // clang-format off
        {"",                                        {},                                                            ""},
        {"00000000  ABC  x\n",                      {{"1", "00000000", "171 12 ", "AB C ", "x"}},                   "x\r\n"},
        {"00000000  GG  x\n",                       {{"1", "00000000", "-34", "GG", "x"}},                         "x\r\n"},
        {"no gaps\n\n",                             {{"1", "no gaps", "", "", "no gaps"}, {"1" "0", "", "", "", ""}}, ""},
        // a gap with nothing after it, two gaps in a row, a command in GBK
        {"00000000  \n",                            {{"1", "00000000", "", "", ""}},                                ""},
        {"00000000    nop\n",                       {{"1", "00000000", "", "", "nop"}},                             "nop\r\n"},
        {"00000000  90  \xB0\xA1\n",                 {{"1", "00000000", "144", "90", "\xB0\xA1"}},                "\xB0\xA1\r\n"},
        // clang-format on
    };
    cases[6].rows[1][0] = "2";
    for (const Case& c : cases) {
        // The editor is preset each time so every case proves readToolListing replaces its text,
        // even with empty text.
        memory.ui.setText(kCodeEditor, "old editor text");
        readToolListing(context, c.output);
        EXPECT_EQ(rows(), c.rows) << c.output;
        EXPECT_EQ(text(kCodeEditor), c.editor) << c.output;
    }
}

// The hex form, a decimal literal and one with leading blanks must all parse to the same five
// bytes, so one scripted listing answers each. The assembly box shows the engine's text, not the
// tool's; the input file must be gone afterwards, and only the four listed controls may change.
TEST_F(DisassembleCommand, BothListingsFromEitherForm) {
    toolOutputs[string("\xB8\x01\x00\x00\x00", 5)] = kMovListing;
    const std::vector<Row> expectedRows{{"1", "00000000", "184 1 0 0 0", "B8 01 00 00 00", "mov eax,0x1"}};
    for (const string box : {"B8 01 00 00 00", "{184,1,0,0,0}", "  {184,1,0,0,0}"}) {
        memory.ui.setText(kMachineCodeBox, box);
        const Snapshot before = snapshot();
        memory.ui.click(kDisassembleButton);
        EXPECT_EQ(rows(), expectedRows) << box;
        EXPECT_EQ(text(kCodeEditor), "mov eax,0x1\r\n") << box;
        EXPECT_EQ(text(kAssemblyBox), "mov eax,1") << box;
        EXPECT_EQ(text(kLineCountLabel), gbk("共：1 行")) << box;
        EXPECT_FALSE(memory.files.exists(context.disassemblerInputPath)) << box;
        expectOnlyChanged(before, {kListView, kCodeEditor, kAssemblyBox, kLineCountLabel}, box);
    }
    // One tool run per click, three forms in all.
    EXPECT_EQ(memory.processes.runs().size(), 3u);
}

TEST_F(DisassembleCommand, NoMachineCodeEmptiesEveryListing) {
    toolOutputs[""] = "";  // the tool lists nothing for an empty file
    struct Case {
        string box;
    } cases[] = {
        // clang-format off
        // machine-code box
        {""},
        {"   "},
        {"\xA1\xA1 "},  // full-width and ASCII spaces
        // clang-format on
    };
    for (const Case& c : cases) {
        // Each case starts with a stale row and old texts so their clearing is observed; an empty
        // toolInput, not "<missing>", shows the command still wrote an empty input file.
        const int row = memory.ui.appendRow(kListView);
        memory.ui.setCell(kListView, row, 0, "1");
        memory.ui.setText(kCodeEditor, "old editor text");
        memory.ui.setText(kAssemblyBox, "old assembly");
        memory.ui.setText(kMachineCodeBox, c.box);
        memory.ui.click(kDisassembleButton);
        EXPECT_EQ(toolInput, "") << "[" << c.box << "]";
        EXPECT_EQ(memory.ui.rowCount(kListView), 0) << "[" << c.box << "]";
        EXPECT_EQ(text(kCodeEditor), "") << "[" << c.box << "]";
        EXPECT_EQ(text(kAssemblyBox), "") << "[" << c.box << "]";
        EXPECT_EQ(text(kLineCountLabel), gbk("共：0 行")) << "[" << c.box << "]";
    }
}

// The hidden button goes through the same command: the tool listing fills the list and the engine
// text fills the assembly box.
TEST_F(DisassembleCommand, HiddenButtonRunsTheSameCommand) {
    toolOutputs[string("\xB8\x01\x00\x00\x00", 5)] = kMovListing;
    memory.ui.setText(kMachineCodeBox, "B8 01 00 00 00");
    memory.ui.click(kHiddenDisassembleButton);
    EXPECT_EQ(memory.ui.rowCount(kListView), 1);
    EXPECT_EQ(text(kAssemblyBox), "mov eax,1");
}

// The tool, the engine and the byte count read the same bytes, whatever the form.
TEST_F(DisassembleCommand, EveryViewReadsTheSameBytes) {
    // Each box form is paired with the bytes it must parse to, including a dropped unpaired hex
    // digit, line breaks as blanks, and a non-hex text that still yields one byte.
    struct Case {
        string box;
        core::Bytes bytes;
    } cases[] = {
        // clang-format off
        // machine-code box              bytes
        {"{144}",                        {0x90}},
        {"184,1,0,0,0",                  {0xB8, 0x01, 0x00, 0x00, 0x00}},
        {"144,144",                      {0x90, 0x90}},
        {"558BE",                        {0x55, 0x8B}},
        {"55 8b ec\r\n90 90\r\n",       {0x55, 0x8B, 0xEC, 0x90, 0x90}},
        {"{ }",                          {}},
        {"",                             {}},
        {" {184,1}\r\n",                 {0xB8, 0x01}},
        {"8B 45 08",                     {0x8B, 0x45, 0x08}},
        {"zz",                           {222}},
        // clang-format on
    };
    for (const Case& c : cases) {
        memory.ui.setText(kMachineCodeBox, c.box);
        memory.ui.click(kDisassembleButton);
        EXPECT_EQ(toolInput, string(c.bytes.begin(), c.bytes.end())) << c.box;
        EXPECT_EQ(text(kAssemblyBox), engineWalk(c.bytes)) << c.box;
        EXPECT_EQ(text(kByteCountLabel), gbk("共：") + std::to_string(c.bytes.size()) + gbk(" 字节")) << c.box;
        EXPECT_TRUE(memory.ui.rows(kListView).empty()) << c.box << ": no tool output scripted";
        EXPECT_EQ(text(kCodeEditor), "") << c.box;
    }
    // Pins one engine rendering directly, since the assembly-box check above only compares the
    // command against the engine and would pass whatever the engine printed.
    EXPECT_EQ(engineText(core::Bytes{0x8B, 0x45, 0x08}, 0, 3), "mov eax,ss:[ebp+8]");
}

TEST_F(DisassembleCommand, JumpTargetsCountFromTheFirstByte) {
    // Two nops, a short jump and a call with zero displacement: the walk decodes at offsets 0, 1,
    // 2 and 4, each with the bytes left from there.
    const core::Bytes code{0x90, 0x90, 0xEB, 0xFE, 0xE8, 0x00, 0x00, 0x00, 0x00};
    memory.ui.setText(kMachineCodeBox, core::formatHexByteText(code));
    memory.ui.click(kDisassembleButton);
    const string expected = engineText(code, 0, 9) + "\r\n" + engineText(code, 1, 8) + "\r\n" + engineText(code, 2, 7) +
                            "\r\n" + engineText(code, 4, 5);
    EXPECT_EQ(text(kAssemblyBox), expected);
    // EB FE is a short jump back onto itself, so decoded at offset 2 its target differs from the
    // same two bytes decoded at offset 0.
    EXPECT_NE(engineText(code, 2, 7), engineText(core::Bytes{0xEB, 0xFE}, 0, 2)) << "the offset is the address";
}

TEST_F(DisassembleCommand, CommandCutOffAtTheEnd) {
    // B8 takes a four-byte immediate but only one byte follows, so the last command crosses the
    // end of the input.
    memory.ui.setText(kMachineCodeBox, "90 B8 01");
    memory.ui.click(kDisassembleButton);
    // The engine decides what a command crossing the end gives; the walk never passes the end.
    EXPECT_EQ(text(kAssemblyBox), engineWalk(core::Bytes{0x90, 0xB8, 0x01}));
    // Only the nop before the cut command is fixed text.
    EXPECT_EQ(text(kAssemblyBox).substr(0, 5), "nop\r\n");
}

TEST_F(DisassembleCommand, MissingToolEmptiesListAndEditorOnly) {
    // With no run handler the tool cannot run: list and editor still clear, the assembly box still
    // gets the engine text, and no message box appears.
    memory.processes.onRun(nullptr);
    const int row = memory.ui.appendRow(kListView);
    memory.ui.setCell(kListView, row, 0, "1");
    memory.ui.setText(kCodeEditor, "old");
    memory.ui.setText(kMachineCodeBox, "90");
    memory.ui.click(kDisassembleButton);
    EXPECT_EQ(memory.ui.rowCount(kListView), 0);
    EXPECT_EQ(text(kCodeEditor), "");
    EXPECT_EQ(text(kAssemblyBox), "nop");
    EXPECT_TRUE(memory.dialogs.messages().empty());
}

TEST_F(DisassembleCommand, EndsByProcessingPendingEvents) {
    memory.ui.setText(kMachineCodeBox, "90");
    const int before = memory.ui.pendingEventRuns();
    memory.ui.click(kDisassembleButton);
    // The command makes exactly one pass over pending events per click when the tool answers at
    // once.
    EXPECT_EQ(memory.ui.pendingEventRuns(), before + 1);
}

// Input is answered while the tool runs; a second click on the button meanwhile starts nothing.
TEST_F(DisassembleCommand, ClickWhileRunningIsIgnored) {
    int runs = 0;
    // Each run moves the clock on by a second so the command has time to answer events while it
    // waits.
    memory.processes.onRun([&](const string&, bool) {
        ++runs;
        memory.system.setTicks(memory.system.tickCount() + 1000);  // the tool takes its time
        return platform::ToolRun{true, kMovListing};
    });
    int nested = 0;
    // The first pending-event pass clicks the button again; the counter keeps that nested click
    // from triggering itself.
    memory.ui.onPendingEvents([&] {
        if (nested++ == 0) memory.ui.click(kDisassembleButton);
    });
    memory.ui.setText(kMachineCodeBox, "B8 01 00 00 00");
    memory.ui.click(kDisassembleButton);
    EXPECT_GE(nested, 1) << "events were answered while the tool ran";
    // The nested click started no second run, and the first run's results still arrive.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(text(kAssemblyBox), "mov eax,1");
    EXPECT_EQ(memory.ui.rowCount(kListView), 1);
    // With the nested click removed, a later click is not blocked, so the busy state ends with the
    // command.
    memory.ui.onPendingEvents(nullptr);
    memory.ui.click(kDisassembleButton);
    EXPECT_EQ(runs, 2) << "the next click runs again";
}

// The installed ndisasm on the written file: the tool listing format the reader expects.
TEST_F(DisassembleCommand, RealToolListing) {
    if (!std::ifstream("/usr/bin/ndisasm")) GTEST_SKIP() << "ndisasm is not installed";
    memory.processes.onRun([this](const string& commandLine, bool) {
        // Copies the bytes the command wrote into a real temporary file for the installed tool to
        // read.
        const string path = ::testing::TempDir() + "kovrel_tool_input.bin";
        std::ofstream(path, std::ios::binary) << memory.files.read(context.disassemblerInputPath).value_or("");
        // Skips the 7 characters of the scripted program name and takes the next 8, "  -b 32 ", so
        // the real command is "/usr/bin/ndisasm  -b 32 " followed by the temporary path.
        const string real =
            "/usr/bin/ndisasm" + commandLine.substr(string("vev_uvi").size(), string("  -b 32 ").size()) + path;
        string output;
        if (FILE* pipe = popen(real.c_str(), "r")) {
            char buffer[1024];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
            pclose(pipe);
        }
        std::remove(path.c_str());
        return platform::ToolRun{true, output};
    });
    // The long listing's bytes plus mov eax,1, so the real output must parse into the same rows as
    // the scripted one, with a fifth row at 0x0E.
    memory.ui.setText(kMachineCodeBox, "C7 84 88 78 56 34 12 78 56 34 12 90 EB FE B8 01 00 00 00");
    memory.ui.click(kDisassembleButton);
    const std::vector<Row> expected{
        // clang-format off
        {"1", "00000000", "199 132 136 120 86 52 18 120", "C7 84 88 78 56 34 12 78", "mov dword [eax+ecx*4+0x12345678],0x12345678"},
        {"2", "", "", "", "-563412"},
        {"3", "0000000B", "144", "90", "nop"},
        {"4", "0000000C", "235 254", "EB FE", "jmp short 0xc"},
        {"5", "0000000E", "184 1 0 0 0", "B8 01 00 00 00", "mov eax,0x1"},
        // clang-format on
    };
    EXPECT_EQ(rows(), expected);
}

TEST_F(DisassembleCommand, HostileMachineCode) {
    // A megabyte filled from a fixed linear congruential generator seeded with 99, taking the top
    // byte of each state, so every run feeds the same noise.
    string noise(1u << 20, '\0');
    uint32_t state = 99;
    for (char& ch : noise) {
        state = state * 1103515245u + 12345u;
        ch = static_cast<char>(state >> 24);
    }
    string hexNoise;
    // 349525 hex pairs, each followed by a space, three characters per byte to stay near a
    // megabyte.
    for (size_t i = 0; i < (1u << 20) / 3; ++i)
        hexNoise += core::hexDigitPair(static_cast<uint8_t>(i * 2654435761u >> 13)) + " ";
    // Also a megabyte of one repeated high byte, a decimal literal holding such a byte, and a
    // literal with embedded NULs that the length-taking string constructor keeps.
    for (const string& box : {noise, hexNoise, string(1u << 20, '\x81'), string("{1,\x81}"), string("{\0,\0}", 5)}) {
        memory.ui.setText(kMachineCodeBox, box);
        const Snapshot before = snapshot();
        memory.ui.click(kDisassembleButton);
        // Only the first eight bytes go into the failure message to keep it short.
        expectOnlyChanged(before, {kListView, kCodeEditor, kAssemblyBox, kLineCountLabel}, box.substr(0, 8));
        // The command reads the machine-code box but must never rewrite it.
        EXPECT_EQ(text(kMachineCodeBox), box);
    }
}

}  // namespace
}  // namespace kovrel::app::testing
