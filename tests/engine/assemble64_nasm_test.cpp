// 64-bit code against NASM's `bits 64`: every row valid in 64-bit code, built into a line with
// the registers REX reaches (R9-R11, XMM9-XMM13) and a 64-bit operand size, and each row with
// a memory operand once more with that operand RIP-relative, assembles with AsmShortest to
// NASM's bytes. Where the row choice differs by design the length must agree; those lines
// are listed below with the reason.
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

constexpr unsigned long long kOrigin = 0x140001000ull;
constexpr unsigned long long kTarget = kOrigin + 0x4000;  // what the RIP-relative lines reach

// How a memory operand is written: through REX registers, or RIP-relative to kTarget.
enum class Memory { Rex, Rip };

// The address text of each assembler, without the size word.
std::string address(Memory memory, bool nasm) {
    if (memory == Memory::Rex) return "[R11+R12*2+8]";
    return nasm ? "[rel $$+4000h]" : "[REL 140005000]";
}

// One operand per kind, in words both assemblers read; "" when the kind is not tried here.
std::string operandText(uint8_t kind, Memory memory, bool nasm) {
    const std::string m = address(memory, nasm);
    switch (kind) {
        case OpReg:
        case OpRegLow3: return "R9";
        case OpReg32:
        case OpReg32Only: return "R10D";
        case OpAccum: return "RAX";
        case OpAx: return "AX";
        case OpDx: return "DX";
        case OpCl: return "CL";
        case OpRm:
        case OpMemSized: return "QWORD " + m;
        case OpRm8:
        case OpR32M8: return "BYTE " + m;
        case OpRm16:
        case OpR32M16:
        case OpMemInt16: return "WORD " + m;
        case OpRm32:
        case OpMemInt32: return "DWORD " + m;
        case OpMemQword: return "QWORD " + m;
        case OpMemAddr:
        case OpMem8:
        case OpMemXmm:
        case OpXmmRm:
        case OpXmmRm16:
        case OpXmmRm32:
        case OpXmmRm64:
        case OpXmmRmF32:
        case OpXmmRmF64: return m;
        case OpMmxReg: return "MM2";
        case OpMmxRm:
        case OpMmxRegRm: return "MM5";
        case OpXmmReg: return "XMM9";
        case OpXmmRegRm: return "XMM13";
        case OpImm:
        case OpImmUnsigned:
        case OpImm8:
        case OpImmByteExt: return "7";
        default: return "";
    }
}

bool hasMemoryKind(const CommandEntry& row) {
    for (int i = 0; i < WrittenOperandCount(row); ++i) {
        const std::string text = operandText(row.operandKinds[i], Memory::Rex, false);
        if (text.find('[') != std::string::npos) return true;
    }
    return false;
}

// The table's x87 control rows are the no-wait encodings, which NASM names with FN.
std::string nasmName(const std::string& name) {
    static const char* const kNoWait[] = {"FCLEX", "FINIT", "FSTSW", "FENI", "FDISI", "FSAVE", "FSTENV", "FSTCW"};
    for (const char* n : kNoWait)
        if (name == n) return "FN" + name.substr(1);
    return name;
}

// The row's line, or "" when a kind is not tried. Names: the first spelling without marks.
std::string lineFor(const CommandEntry& row, Memory memory, bool nasm) {
    std::string name = row.mnemonic;
    name = name.substr(0, name.find_first_of(",:"));
    if (name.find_first_of("&$*") != std::string::npos) return "";
    std::string line = nasm ? nasmName(name) : name;
    for (int i = 0; i < WrittenOperandCount(row); ++i) {
        const std::string text = operandText(row.operandKinds[i], memory, nasm);
        if (text.empty()) return "";
        line += i == 0 ? " " : ",";
        line += text;
    }
    return line;
}

// Lines whose bytes differ from NASM's by design. With a row choice of its own the assembler
// gives the same length; where NASM's optimizer writes another command (MOV R9D for MOV R9),
// the assembler keeps the command as written and gives NASM's bytes for NASM's command.
struct KeptDifference {
    const char* line;
    const char* nasmCommand;  // the command NASM's bytes are, "" when the same as line
    const char* reason;
};
const KeptDifference kKeptDifferences[] = {
    // clang-format off
    {"MOV R9,7", "MOV R9D,7", "NASM writes MOV R9D (B8+r, zero-extending) for a MOV R9 whose constant fits 32 bits "
                              "unsigned; the assembler keeps the written operand size: C7 /0 with a sign-extended constant"},
    // clang-format on
};

const KeptDifference* keptDifference(const std::string& line) {
    for (const KeptDifference& k : kKeptDifferences)
        if (line == k.line) return &k;
    return nullptr;
}

// Lines NASM refuses because it spells the command or its operand otherwise.
struct OtherSpelling {
    const char* start;  // of the line
    const char* reason;
};
const OtherSpelling kOtherSpellings[] = {
    // clang-format off
    {"NOP QWORD",         "NASM spells the hint NOPs with a register operand HINT_NOPn"},
    {"PREFETCH",          "NASM takes the prefetch hints' memory without a size word"},
    {"PMULHRW",           "NASM knows the 3DNow! command as PMULHRWA"},
    {"LAR R9,QWORD",      "NASM takes LAR's memory operand as a word only"},
    {"LSL R9,QWORD",      "NASM takes LSL's memory operand as a word only"},
    // clang-format on
};

const char* otherSpelling(const std::string& line) {
    for (const OtherSpelling& o : kOtherSpellings)
        if (line.rfind(o.start, 0) == 0) return o.reason;
    return nullptr;
}

struct NasmLine {
    unsigned long long offset = 0;
    std::string bytes;
};

// Bytes and offset of each source line from NASM's listing; the lines NASM refused in refused.
std::map<int, NasmLine> nasmBytes(const std::vector<std::string>& lines, std::vector<int>* refused) {
    char dir[] = "/tmp/kovrel_nasm64_XXXXXX";
    if (!mkdtemp(dir)) return {};
    const std::string base = dir;
    {
        std::ofstream out(base + "/lines.asm");
        out << "bits 64\norg " << kOrigin << "\n";
        for (const std::string& l : lines) out << l << "\n";
    }
    const std::string command = "nasm -w-all -f bin -o " + base + "/lines.bin -l " + base + "/lines.lst " + base +
                                "/lines.asm 2>" + base + "/errors.txt";
    const int status = std::system(command.c_str());
    std::map<int, NasmLine> bytes;
    std::ifstream list(base + "/lines.lst");
    std::string text;
    while (std::getline(list, text)) {
        std::istringstream fields(text);
        int number = 0;
        std::string offset, hex;
        if (!(fields >> number >> offset >> hex)) continue;
        if (offset.size() != 8 || hex.find_first_not_of("0123456789ABCDEF-") != std::string::npos) continue;
        if (!hex.empty() && hex.back() == '-') hex.pop_back();
        NasmLine& line = bytes[number - 3];  // lines 1 and 2 are "bits 64" and "org"
        if (line.bytes.empty()) line.offset = std::stoull(offset, nullptr, 16);
        line.bytes += hex;
    }
    std::ifstream errors(base + "/errors.txt");
    std::string message;
    while (std::getline(errors, message)) {
        const size_t colon = message.find(".asm:");
        if (colon != std::string::npos) refused->push_back(std::atoi(message.c_str() + colon + 5) - 3);
    }
    if (std::getenv("KOVREL_KEEP_NASM") == nullptr) std::filesystem::remove_all(base);
    if (refused->empty()) {
        EXPECT_EQ(status, 0);
    }
    return bytes;
}

// The 64-bit listing of bytes, when the decoder reads 64-bit code ("" before it does).
std::string listed(const unsigned char* bytes, size_t count, unsigned long long address) {
    ZandrelListing listing{};
    const int n = DisasmEx(bytes, unsigned(count), address, ZandrelMode64, DisasmModeListing, &listing);
    return n == int(count) && listing.errorCode == ErrNone ? listing.commandText : "";
}
std::string listed(const AsmModel& model, unsigned long long address) {
    return listed(model.codeBytes, size_t(model.codeLength), address);
}
std::string listed(const std::string& hex, unsigned long long address) {
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back((unsigned char)std::stoul(hex.substr(i, 2), nullptr, 16));
    return listed(bytes.data(), bytes.size(), address);
}

bool tableHas64BitRows() {
    for (int row = 0; row < kCommandRowCount; ++row) {
        if ((InstructionTable[row].modes & M64) != 0) return true;
    }
    return false;
}

// The lines NASM takes, with their bytes: NASM stops at the first line it cannot parse, so
// refused lines are taken out until it takes the rest.
std::map<int, NasmLine> nasmTakes(std::vector<std::string>& ours, std::vector<std::string>& theirs,
                                  std::vector<std::string>* refusedLines) {
    for (int round = 0; round < 200; ++round) {
        std::vector<int> refused;
        std::map<int, NasmLine> bytes = nasmBytes(theirs, &refused);
        if (refused.empty()) return bytes;
        std::vector<bool> drop(ours.size(), false);
        for (int i : refused) {
            if (i >= 0 && size_t(i) < drop.size()) drop[size_t(i)] = true;
        }
        std::vector<std::string> keptOurs, keptTheirs;
        for (size_t i = 0; i < ours.size(); ++i) {
            if (drop[i]) refusedLines->push_back(ours[i]);
            if (drop[i]) continue;
            keptOurs.push_back(ours[i]);
            keptTheirs.push_back(theirs[i]);
        }
        if (keptOurs.size() == ours.size()) break;
        ours.swap(keptOurs);
        theirs.swap(keptTheirs);
    }
    ADD_FAILURE() << "NASM kept refusing lines";
    return {};
}

TEST(AssembleNasm64, RexAndRipRelativeFormsAssembleToNasmsBytes) {
    if (!tableHas64BitRows()) GTEST_SKIP() << "the instruction table marks no row valid in 64-bit code";
    VB_SetOptions(0, 0, 0, 1);
    std::vector<std::string> kept, keptNasm;
    for (int r = 0; r < kCommandRowCount; ++r) {
        const CommandEntry& row = InstructionTable[r];
        if ((row.modes & M64) == 0 || (row.rowFlags & RowAssemblerOnly) != 0) continue;
        if (IsVexRow(row)) continue;  // assemble_vex_nasm_test.cpp takes them, in both modes
        for (Memory memory : {Memory::Rex, Memory::Rip}) {
            if (memory == Memory::Rip && !hasMemoryKind(row)) continue;
            const std::string line = lineFor(row, memory, false);
            if (line.empty()) continue;
            kept.push_back(line);
            keptNasm.push_back(lineFor(row, memory, true));
        }
    }
    std::vector<std::string> refusedByNasm;
    const std::map<int, NasmLine> expected = nasmTakes(kept, keptNasm, &refusedByNasm);
    // What NASM refuses the assembler refuses too, but for NASM's own spellings.
    for (const std::string& line : refusedByNasm) {
        if (otherSpelling(line) != nullptr) continue;
        AsmModel model{};
        char error[256] = "";
        EXPECT_LE(AssembleEx(line.c_str(), kOrigin, ZandrelMode64, &model, 0, 0, error, AsmShortest), 0)
            << line << " refused by NASM, assembled here";
    }
    ASSERT_FALSE(expected.empty()) << "nasm gave no listing";
    int same = 0, differentByDesign = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE("\"" + kept[i] + "\"");
        const auto it = expected.find(int(i));
        ASSERT_NE(it, expected.end()) << "no NASM bytes";
        AsmModel model{};
        char error[256] = "";
        const int length =
            AssembleEx(kept[i].c_str(), kOrigin + it->second.offset, ZandrelMode64, &model, 0, 0, error, AsmShortest);
        ASSERT_GT(length, 0) << error << " (NASM: " << it->second.bytes << ")";
        const std::string bytes = hexText(model.codeBytes, size_t(length), "");
        if (bytes == it->second.bytes) {
            ++same;
            continue;
        }
        const KeptDifference* kept64 = keptDifference(kept[i]);
        ASSERT_NE(kept64, nullptr) << bytes << " here, " << it->second.bytes << " in NASM";
        ++differentByDesign;
        if (kept64->nasmCommand[0] == '\0') {
            EXPECT_EQ(bytes.size(), it->second.bytes.size()) << "kept difference of another length";
            EXPECT_EQ(listed(model, kOrigin + it->second.offset), listed(it->second.bytes, kOrigin + it->second.offset))
                << "kept difference of another meaning";
            continue;
        }
        const int n = AssembleEx(kept64->nasmCommand, kOrigin + it->second.offset, ZandrelMode64, &model, 0, 0, error,
                                 AsmShortest);
        EXPECT_EQ(hexText(model.codeBytes, size_t(n > 0 ? n : 0), ""), it->second.bytes) << kept64->nasmCommand;
    }
    RecordProperty("same", same);
    RecordProperty("differentByDesign", differentByDesign);
    RecordProperty("refusedByNasm", int(refusedByNasm.size()));
}

}  // namespace
