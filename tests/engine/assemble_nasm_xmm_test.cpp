// Every row of the XMM sets, built into a line, assembles to the bytes NASM gives for the same
// command. The lines go to NASM as one file; its listing gives the bytes of each line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine_api.h"
#include "engine/instruction_table.h"
#include "tests/support/hex_bytes.h"

namespace {

using kovrel::testing::hexText;

using namespace zandrel;

// One operand per kind, written so that both Assemble and NASM read it: memory of XMM kinds
// without a size word (the command implies it), other sizes without PTR, numbers below 10.
std::string operandText(uint8_t kind) {
    switch (kind) {
        case OpReg: return "ECX";
        case OpReg32:
        case OpReg32Only: return "EBX";
        case OpRegLow3: return "EDX";
        case OpReg32Rm: return "EDI";
        case OpMmxReg: return "MM2";
        case OpMmxRm:
        case OpMmxRegRm: return "MM5";
        case OpXmmReg: return "XMM1";
        case OpXmmRegRm: return "XMM5";
        case OpXmmRm:
        case OpMemXmm:
        case OpXmmRm16:
        case OpXmmRm32:
        case OpXmmRmF32:
        case OpXmmRm64:
        case OpXmmRmF64:
        case OpMem8: return "[EBX+8]";
        case OpR32M16:
        case OpMemInt16: return "WORD [EBX+8]";
        case OpRm32:
        case OpMemInt32:
        case OpRm:
        case OpMemSized: return "DWORD [EBX+8]";
        case OpMemQword: return "QWORD [EBX+8]";
        case OpRm8:
        case OpR32M8: return "BYTE [EBX+8]";
        case OpImm8: return "7";
        default: return "?";
    }
}

std::string lineFor(const CommandEntry& row) {
    std::string line = row.mnemonic;
    const uint8_t* kinds = row.operandKinds;
    for (int i = 0; i < 3 && kinds[i] != OpNone && kinds[i] < kHiddenOperandFirst; ++i) {
        line += i == 0 ? ' ' : ',';
        line += operandText(kinds[i]);
    }
    return line;
}

// Rows whose line NASM writes differently, with the reason.
struct NasmSpelling {
    const char* line;
    const char* reason;
};
const NasmSpelling kOtherSpellings[] = {
    // clang-format off
    {"NOP DWORD [EBX+8],ECX", "NASM spells the hint NOPs with a register operand HINT_NOPn"},
    {"NOP EDI,EBX",           "NASM spells the hint NOPs with a register operand HINT_NOPn"},
    // clang-format on
};

const char* otherSpelling(const std::string& line) {
    for (const NasmSpelling& s : kOtherSpellings)
        if (line == s.line) return s.reason;
    return nullptr;
}

// Bytes of each source line, from NASM's listing ("line address bytes source"; long byte
// strings continue on the next listing line with the same number, the bytes ending in '-').
std::map<int, std::string> nasmBytes(const std::vector<std::string>& lines) {
    char dir[] = "/tmp/kovrel_nasm_XXXXXX";
    if (!mkdtemp(dir)) return {};
    const std::string base = dir;
    {
        std::ofstream out(base + "/lines.asm");
        out << "bits 32\n";
        for (const std::string& l : lines) out << l << "\n";
    }
    const std::string command = "nasm -f bin -o " + base + "/lines.bin -l " + base + "/lines.lst " + base +
                                "/lines.asm 2>" + base + "/errors.txt";
    const int status = std::system(command.c_str());
    std::map<int, std::string> bytes;
    std::ifstream list(base + "/lines.lst");
    std::string text;
    while (std::getline(list, text)) {
        std::istringstream fields(text);
        int number = 0;
        std::string address, hex;
        if (!(fields >> number >> address >> hex)) continue;
        if (address.size() != 8 || hex.find_first_not_of("0123456789ABCDEF-") != std::string::npos) continue;
        if (!hex.empty() && hex.back() == '-') hex.pop_back();
        bytes[number - 1] += hex;  // line 1 is "bits 32"
    }
    std::ifstream errors(base + "/errors.txt");
    std::string message;
    while (std::getline(errors, message)) ADD_FAILURE() << "nasm: " << message;
    std::filesystem::remove_all(base);
    EXPECT_EQ(status, 0);
    return bytes;
}

TEST(AssembleNasmXmm, EveryXmmRowAssemblesToNasmsBytes) {
    VB_SetOptions(0, 0, 0, 1);
    std::vector<std::string> lines;
    std::vector<int> rows;
    for (int r = 0; r < kCommandRowCount; ++r) {
        if (!IsXmmSetRow(InstructionTable[r]) || !(InstructionTable[r].modes & M32)) continue;
        const std::string line = lineFor(InstructionTable[r]);
        if (otherSpelling(line)) continue;
        lines.push_back(line);
        rows.push_back(r);
    }
    const std::map<int, std::string> expected = nasmBytes(lines);
    ASSERT_FALSE(expected.empty()) << "nasm gave no listing";
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(rows[i]) + " \"" + lines[i] + "\"");
        AsmModel model{};
        char error[256] = "";
        const int length = Assemble(lines[i].c_str(), 100, &model, 0, 3, error);  // short displacements, as NASM
        ASSERT_GT(length, 0) << error;
        const auto it = expected.find(int(i) + 1);
        ASSERT_NE(it, expected.end()) << "no NASM bytes";
        EXPECT_EQ(hexText(model.codeBytes, size_t(length), ""), it->second);
    }
}

}  // namespace
