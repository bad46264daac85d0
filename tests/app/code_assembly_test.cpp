#include "app/code_assembly.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/byte_formats.h"

namespace kovrel::app {
namespace {

using std::string;

std::vector<unsigned> gAddresses;
int recordingAssemble(const char* text, unsigned address, AsmModel* model, int attempt, int constSize,
                      char* errorText) {
    if (attempt == 0 && constSize == 0) gAddresses.push_back(address);
    return Assemble(text, address, model, attempt, constSize, errorText);
}

TEST(CodeAssembly, BaseAndShortest) {
    struct Case {
        std::vector<string> commands;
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
        const AssembledCode got = assembleCommands(recordingAssemble, c.commands, {c.base, c.shortest});
        EXPECT_FALSE(got.failure) << c.commands.at(0);
        EXPECT_EQ(formatHexByteText(got.code), c.code) << (c.commands.empty() ? "" : c.commands[0]);
        EXPECT_EQ(gAddresses, c.addresses) << (c.commands.empty() ? "" : c.commands[0]);
    }
}

TEST(CodeAssembly, FirstRejectedCommandEndsTheRun) {
    struct Case {
        std::vector<string> commands;
        bool shortest;
        size_t command;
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
        const AssembledCode got = assembleCommands(Assemble, c.commands, {std::nullopt, c.shortest});
        ASSERT_TRUE(got.failure) << c.commands[c.command];
        EXPECT_TRUE(got.code.empty());
        EXPECT_EQ(got.failure->command, c.command);
        EXPECT_EQ(got.failure->position, c.position) << c.commands[c.command];
        EXPECT_EQ(got.failure->message, c.message) << c.commands[c.command];
    }
}

}  // namespace
}  // namespace kovrel::app
