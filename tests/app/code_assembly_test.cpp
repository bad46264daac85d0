/*
 * Tests assembleCommands, which turns a list of command texts into one byte run by calling an
 * Assembler for each command, and assembleAt, the entry for a single command. A recording wrapper
 * around the engine's Assemble captures the address each command is assembled at. With no base,
 * every command goes to address 100; with a base, the address moves on by each command's length.
 * Other cases check that the first rejected command ends the run with its index, position and
 * message and no bytes, that the tool assembler encodes relative jumps at any base, and that
 * Disasm reads the same target back.
 */
#include "app/code_assembly.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/byte_formats.h"
#include "engine/engine_api.h"

namespace kovrel::app {
namespace {

using std::string;

// Addresses seen by recordingAssemble; each case clears the list before it runs and compares it
// afterwards.
std::vector<unsigned> gAddresses;
int recordingAssemble(const char* text, unsigned address, AsmModel* model, int attempt, int constSize,
                      char* errorText) {
    // Only the call with attempt 0 and constSize 0 is recorded, so calls for the same command with
    // other attempt or constSize values add nothing and the list holds one address per command.
    if (attempt == 0 && constSize == 0) gAddresses.push_back(address);
    // Forwards unchanged to the engine, so the bytes checked are the engine's real encodings.
    return Assemble(text, address, model, attempt, constSize, errorText);
}

// With base 0x401000 and the 6-byte long form of mov eax,1, ret is assembled at 0x401000 + 6 =
// 0x401006; without a base both commands are assembled at 100, whatever their lengths.
TEST(CodeAssembly, BaseAndShortest) {
    struct Case {
        std::vector<string> commands;
        // Empty means no base, so addresses stay at 100.
        std::optional<uint32_t> base;
        bool shortest;
        string code;
        std::vector<unsigned> addresses;
    } cases[] = {
        // clang-format off
        // commands                               base        shortest  code                                addresses given to Assemble
        {{"mov eax,1", "ret"},                    {},         false,    "C7 C0 01 00 00 00 C3",             {100, 100}},
        {{"mov eax,1", "ret"},                    {},         true,     "B8 01 00 00 00 C3",                {100, 100}},
        {{"mov eax,1", "ret"},                    0x401000,   false,    "C7 C0 01 00 00 00 C3",             {0x401000, 0x401006}},
        {{"jmp 401000"},                          {},         false,    "E9 97 0F 40 00",                   {100}},
        {{"jmp 401000"},                          0x401000,   false,    "EB FE",                            {0x401000}},
        {{"nop", "jmp 401000"},                   0x401000,   false,    "90 EB FD",                         {0x401000, 0x401001}},
        {{"call 401000"},                         0x401000,   false,    "E8 FB FF FF FF",                   {0x401000}},
        {{"jmp 402000"},                          0x401000,   true,     "E9 FB 0F 00 00",                   {0x401000}},
        {{"add eax,1", "push 5"},                 {},         true,     "83 C0 01 6A 05",                   {100, 100}},
        {{"mov eax,[ebx+4]", "mov eax,ebx"},      {},         true,     "8B 43 04 8B C3",                   {100, 100}},
        {{"push ebp", "mov ebp,esp", "sub esp,8", "mov eax,[ebp+8]", "add eax,[ebp+0C]", "leave", "ret"},
                                                  0x401000,   true,     "55 8B EC 83 EC 08 8B 45 08 03 45 0C C9 C3",
                                                                                                            {0x401000, 0x401001, 0x401003, 0x401006, 0x401009, 0x40100C, 0x40100D}},
        {{},                                      0x401000,   true,     "",                                 {}},
        // clang-format on
    };
    for (const Case& c : cases) {
        gAddresses.clear();
        // The options pair is the base and then the shortest flag.
        const AssembledCode got = assembleCommands(Assembler{recordingAssemble}, c.commands, {c.base, c.shortest});
        EXPECT_FALSE(got.failure) << c.commands.at(0);
        // An empty byte run formats as the empty string, which the case with no commands relies
        // on.
        EXPECT_EQ(formatHexByteText(got.code), c.code) << (c.commands.empty() ? "" : c.commands[0]);
        EXPECT_EQ(gAddresses, c.addresses) << (c.commands.empty() ? "" : c.commands[0]);
    }
}

// Each case names which command should fail, and where in its text.
TEST(CodeAssembly, FirstRejectedCommandEndsTheRun) {
    struct Case {
        std::vector<string> commands;
        bool shortest;
        size_t command;
        // For "mov eax," the expected position 8 is the full length of the text.
        int position;
        string message;
    } cases[] = {
        // clang-format off
        {{"nop", "xyzzy eax"},            false,  1,  6,  "Unrecognized command"},
        {{"nop", "xyzzy eax"},            true,   1,  6,  "Unrecognized command"},
        {{"mov eax,", "nop"},             false,  0,  8,  "Too few operands"},
        {{"nop", ""},                     false,  1,  0,  ""},
        // clang-format on
    };
    for (const Case& c : cases) {
        // Uses the engine's plain Assemble with no base, so every command is assembled at 100.
        const AssembledCode got = assembleCommands(Assembler{Assemble}, c.commands, {std::nullopt, c.shortest});
        ASSERT_TRUE(got.failure) << c.commands[c.command];
        // Bytes from commands accepted before the rejected one are dropped too; for example, the
        // nop before "xyzzy eax" leaves nothing.
        EXPECT_TRUE(got.code.empty());
        EXPECT_EQ(got.failure->command, c.command);
        EXPECT_EQ(got.failure->position, c.position) << c.commands[c.command];
        EXPECT_EQ(got.failure->message, c.message) << c.commands[c.command];
    }
}

// What tools assemble with: every address real (0 too), the ordinary range rules, the short
// form where it reaches, and the result lists its own target again.
TEST(CodeAssembly, RelativeJumpsAtAnyBase) {
    struct Case {
        string command;
        uint32_t base;
        // A leading "!" marks a row whose command is refused; the rest of the text is the expected
        // message, and that row's shortest column is empty.
        string first;     // attempt 0; "!" + message when refused
        string shortest;  // the shortest encoding
    } cases[] = {
        // clang-format off
        // command              base          first row                  shortest
        {"jmp 10",              0,            "EB 0E",                   "EB 0E"},
        {"jmp 0",               0,            "EB FE",                   "EB FE"},
        {"jmp 1000",            0,            "E9 FB 0F 00 00",          "E9 FB 0F 00 00"},
        {"jmp long 10",         0,            "E9 0B 00 00 00",          "E9 0B 00 00 00"},
        {"jmp short 1000",      0,            "!Relative jump out of range, use JMP LONG form", ""},
        {"jnb 10",              0,            "73 0E",                   "73 0E"},
        {"jae 1000",            0,            "0F 83 FA 0F 00 00",       "0F 83 FA 0F 00 00"},
        {"call 401000",         0,            "E8 FB 0F 40 00",          "E8 FB 0F 40 00"},
        {"call 0",              0,            "E8 FB FF FF FF",          "E8 FB FF FF FF"},
        {"loop 10",             0,            "E2 0E",                   "E2 0E"},
        {"loopw 10",            0,            "67 E2 0D",                "67 E2 0D"},
        {"loop 1000",           0,            "!Relative jump out of range", ""},
        {"jecxz 10",            0,            "E3 0E",                   "E3 0E"},
        {"jecxz 1000",          0,            "!Relative jump out of range", ""},
        {"jmp 10",              0x100,        "E9 0B FF FF FF",          "E9 0B FF FF FF"},
        {"jmp 90",              0x100,        "EB 8E",                   "EB 8E"},
        {"je 17F",              0x100,        "74 7D",                   "74 7D"},
        {"je 182",              0x100,        "0F 84 7C 00 00 00",       "0F 84 7C 00 00 00"},
        {"call 100",            0x100,        "E8 FB FF FF FF",          "E8 FB FF FF FF"},
        {"loope 182",           0x100,        "!Relative jump out of range", ""},
        {"jmp 401000",          0x401000,     "EB FE",                   "EB FE"},
        {"jmp 400000",          0x401000,     "E9 FB EF FF FF",          "E9 FB EF FF FF"},
        {"jl 401081",           0x401000,     "7C 7F",                   "7C 7F"},
        {"jl 401082",           0x401000,     "0F 8C 7C 00 00 00",       "0F 8C 7C 00 00 00"},
        {"jcxz 401000",         0x401000,     "67 E3 FD",                "67 E3 FD"},
        {"call 0",              0x401000,     "E8 FB EF BF FF",          "E8 FB EF BF FF"},
        {"jmp 10",              0xFFFFFFF0,   "EB 1E",                   "EB 1E"},
        {"jmp 0FFFFFFF0",       0xFFFFFFF0,   "EB FE",                   "EB FE"},
        {"call 10",             0xFFFFFFF0,   "E8 1B 00 00 00",          "E8 1B 00 00 00"},
        {"jne 1000",            0xFFFFFFF0,   "0F 85 0A 10 00 00",       "0F 85 0A 10 00 00"},
        {"loop 0",              0xFFFFFFF0,   "E2 0E",                   "E2 0E"},
        {"jecxz 80000000",      0xFFFFFFF0,   "!Relative jump out of range", ""},
        // clang-format on
    };
    // Every case below is assembled through the tool assembler built from AssembleWith, not the
    // plain entry.
    const Assembler tool = toolAssembler(AssembleWith);
    // Set once before the loop, so every case and both shortest settings run under the same engine
    // options.
    VB_SetOptions(0, 0, 0, 1);
    for (const Case& c : cases) {
        for (const bool shortest : {false, true}) {
            const string& want = shortest ? c.shortest : c.first;
            const AssembledCode got = assembleCommands(tool, std::vector<string>{c.command}, {c.base, shortest});
            // A command refused on the first attempt must also be refused in shortest mode, with
            // the first row's message.
            if (want.starts_with("!") || (shortest && c.first.starts_with("!"))) {
                ASSERT_TRUE(got.failure) << c.command << " at " << std::hex << c.base;
                EXPECT_EQ(got.failure->message, c.first.substr(1)) << c.command << " at " << std::hex << c.base;
                continue;
            }
            ASSERT_FALSE(got.failure) << c.command << " at " << std::hex << c.base << ": " << got.failure->message;
            EXPECT_EQ(formatHexByteText(got.code), want) << c.command << " at " << std::hex << c.base;
            // The bytes list their target back.
            DisasmRecord record;
            // Disasm must take exactly the assembled bytes at the same base, so its jump target is
            // worked out from the address the bytes were built for.
            ASSERT_EQ(Disasm(got.code.data(), unsigned(got.code.size()), c.base, &record, 3), int(got.code.size()));
            // The target is the last space-separated word: "jmp long 10" gives "10". It is read as
            // hex, so "0FFFFFFF0" gives 0xFFFFFFF0.
            const string target = c.command.substr(c.command.find_last_of(' ') + 1);
            EXPECT_EQ(record.jumpTarget, uint32_t(std::stoul(target, nullptr, 16))) << c.command;
        }
    }
}

// The plain entry keeps its contract: at address 0 the jump field is left for the caller.
TEST(CodeAssembly, PlainEntryLeavesTheFieldAtAddressZero) {
    AsmModel model;
    char error[256];
    // At address 0 the 5-byte call keeps a zero displacement, and jumpOffset holds 0x401000 - 5,
    // the target measured from the end of the command.
    EXPECT_EQ(assembleAt(Assembler{Assemble}, "call 401000", 0, false, model, error), 5);
    EXPECT_EQ(formatHexByteText(Bytes(model.codeBytes, model.codeBytes + 5)), "E8 00 00 00 00");
    EXPECT_EQ(model.jumpOffset, 0x401000 - 5);
    // The same command, pusha at 100, gives length 2 through the plain entry but 1 through the
    // tool assembler.
    EXPECT_EQ(assembleAt(Assembler{Assemble}, "pusha", 100, false, model, error), 2);
    EXPECT_EQ(assembleAt(toolAssembler(AssembleWith), "pusha", 100, false, model, error), 1);
}

}  // namespace
}  // namespace kovrel::app
