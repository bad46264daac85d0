// Every VEX row, built into a line, assembles with AsmShortest to the bytes NASM gives for the
// same command, in both modes: in 32-bit code with the eight registers, in 64-bit code once
// with low registers (the two-byte prefix) and once with the registers VEX.R, X, B and vvvv
// reach, and each row with a memory operand once more RIP-relative. The lines with the
// destination written once (NASM's shorthand) go to NASM too. Each encoding decodes back to a
// listing that assembles to the same bytes.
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
#include "tests/support/listing_for_assembly.h"

namespace {

using kovrel::testing::hexText;
using namespace zandrel;

constexpr unsigned long long kOrigin32 = 0x401000;
constexpr unsigned long long kOrigin64 = 0x140001000ull;

// How the operands of a line are chosen.
enum class Style {
    Low32,    // 32-bit code
    Reg32,    // 32-bit code, registers where r/m takes one
    Low64,    // 64-bit code, registers 0-7: the two-byte prefix wherever the row allows it
    High64,   // 64-bit code, registers 8-15 in every field
    Rip64,    // 64-bit code, low registers and a RIP-relative memory operand
    Split64,  // 64-bit code, registers where r/m takes one, 8-15 there only: VEX.B alone
};

bool is64(Style style) { return style != Style::Low32 && style != Style::Reg32; }
bool rmRegister(Style style) { return style == Style::Reg32 || style == Style::Split64; }

std::string sizeWord(int bytes, bool nasm) {
    switch (bytes) {
        case 1: return nasm ? "byte " : "BYTE ";
        case 2: return nasm ? "word " : "WORD ";
        case 4: return nasm ? "dword " : "DWORD ";
        case 8: return nasm ? "qword " : "QWORD ";
        case 16: return nasm ? "oword " : "XMMWORD ";
        case 32: return nasm ? "yword " : "YMMWORD ";
        default: return "";
    }
}

std::string memoryText(Style style, int bytes, bool nasm) {
    std::string address;
    switch (style) {
        case Style::Low32:
        case Style::Reg32: address = "[EBX+ECX*4+8]"; break;
        case Style::Low64:
        case Style::Split64: address = "[RBX+RCX*4+8]"; break;
        case Style::High64: address = "[R11+R12*2+8]"; break;
        case Style::Rip64: address = nasm ? "[rel $$+4000h]" : "[REL 140005000]"; break;
    }
    return sizeWord(bytes, nasm) + address;
}

// Register names by class and role: the reg field, VEX.vvvv, r/m and is4.
enum Role { RoleReg, RoleVvvv, RoleRm, RoleIs4 };
std::string vectorName(bool ymm, Role role, Style style) {
    static const int kLow[] = {1, 3, 5, 4};
    static const int kHigh[] = {9, 11, 13, 12};
    const bool high = style == Style::High64 || (style == Style::Split64 && role == RoleRm);
    const int n = high ? kHigh[role] : kLow[role];
    return (ymm ? "YMM" : "XMM") + std::to_string(n);
}
std::string generalName(int size, Role role, Style style) {
    static const char* const kLow32[] = {"ECX", "EDX", "ESI", "EDI"};
    static const char* const kLow64[] = {"RCX", "RDX", "RSI", "RDI"};
    static const char* const kHigh32[] = {"R9D", "R10D", "R11D", "R12D"};
    static const char* const kHigh64[] = {"R9", "R10", "R11", "R12"};
    if (style == Style::High64 || (style == Style::Split64 && role == RoleRm))
        return size == 8 ? kHigh64[role] : kHigh32[role];
    return size == 8 ? kLow64[role] : kLow32[role];
}

// The register form of an r/m kind, "" for the memory-only kinds.
std::string rmRegisterText(const CommandEntry& row, uint8_t kind, Style style) {
    const OperandKindInfo& k = KindInfo(kind);
    if ((k.flags & KindMemoryOnly) != 0) return "";
    if (k.regClass == RegisterClass::Xmm || k.regClass == RegisterClass::Ymm)
        return vectorName(k.regClass == RegisterClass::Ymm, RoleRm, style);
    if (k.regClass != RegisterClass::General) return "";
    const bool wide = kind == OpRm64 || (kind == OpVexRm && (row.vex & kVexWMask) == VexW1);
    return generalName(wide ? 8 : 4, RoleRm, style);
}

// VSIB memory of the gathers: a vector index beside the base; not RIP-relative.
std::string vsibText(uint8_t kind, Style style, bool nasm) {
    const bool ymm = (KindInfo(kind).flags & KindVsibYmm) != 0;
    const std::string index = vectorName(ymm, RoleRm, style == Style::High64 ? style : Style::Low32);
    std::string base;
    switch (style) {
        case Style::Low32:
        case Style::Reg32: base = "EBX"; break;
        case Style::Low64:
        case Style::Split64: base = "RBX"; break;
        case Style::High64: base = "R11"; break;
        case Style::Rip64: return "";
    }
    return sizeWord(KindInfo(kind).memSize, nasm) + "[" + base + "+" + index + "*4+8]";
}

// One operand of a row, in words both assemblers read; "" when the kind is not tried here.
std::string operandText(const CommandEntry& row, uint8_t kind, Style style, bool nasm) {
    const int vexSize = (row.vex & kVexWMask) == VexW1 ? 8 : 4;
    if ((KindInfo(kind).flags & (KindVsibXmm | KindVsibYmm)) != 0) return vsibText(kind, style, nasm);
    if (rmRegister(style) && KindInfo(kind).field == OperandField::ModrmRm) {
        const std::string text = rmRegisterText(row, kind, style);
        if (!text.empty()) return text;
    }
    switch (kind) {
        case OpXmmReg: return vectorName(false, RoleReg, style);
        case OpYmmReg: return vectorName(true, RoleReg, style);
        case OpXmmVvvv: return vectorName(false, RoleVvvv, style);
        case OpYmmVvvv: return vectorName(true, RoleVvvv, style);
        case OpXmmIs4: return vectorName(false, RoleIs4, style);
        case OpYmmIs4: return vectorName(true, RoleIs4, style);
        case OpXmmRegRm: return vectorName(false, RoleRm, style);
        case OpYmmRegRm: return vectorName(true, RoleRm, style);
        case OpXmmRm:
        case OpMemXmm: return memoryText(style, 16, nasm);
        case OpYmmRm:
        case OpMemYmm: return memoryText(style, 32, nasm);
        case OpXmmRm8:
        case OpMem8:
        case OpR32M8: return memoryText(style, 1, nasm);
        case OpXmmRm16:
        case OpR32M16: return memoryText(style, 2, nasm);
        case OpXmmRm32:
        case OpXmmRmF32:
        case OpRm32:
        case OpMemInt32: return memoryText(style, 4, nasm);
        case OpXmmRm64:
        case OpXmmRmF64:
        case OpRm64:
        case OpMemQword: return memoryText(style, 8, nasm);
        case OpReg32:
        case OpReg32Only:
        case OpReg32Rm: return generalName(4, RoleReg, style);
        case OpReg64: return generalName(8, RoleReg, style);
        case OpVexReg: return generalName(vexSize, RoleReg, style);
        case OpVexVvvv: return generalName(vexSize, RoleVvvv, style);
        case OpVexRm: return memoryText(style, vexSize, nasm);
        case OpImm8:
        case OpImmUnsigned:
        case OpShiftCount: return "7";
        default: return "";
    }
}

bool hasRmRegister(const CommandEntry& row) {
    for (int i = 0; i < WrittenOperandCount(row); ++i)
        if (KindInfo(row.operandKinds[i]).field == OperandField::ModrmRm &&
            !rmRegisterText(row, row.operandKinds[i], Style::Reg32).empty())
            return true;
    return false;
}

bool hasMemory(const CommandEntry& row, Style style) {
    for (int i = 0; i < WrittenOperandCount(row); ++i)
        if (operandText(row, row.operandKinds[i], style, false).find('[') != std::string::npos) return true;
    return false;
}

// The row's first name without marks, "" for names of other sizes.
std::string rowName(const CommandEntry& row) {
    std::string name = row.mnemonic;
    name = name.substr(0, name.find_first_of(",:"));
    return name.find_first_of("&$* ") != std::string::npos ? "" : name;
}

// The row's line, or "" when a kind is not tried; shorthand writes the destination once.
std::string lineFor(const CommandEntry& row, Style style, bool nasm, bool shorthand) {
    std::string line = rowName(row);
    if (line.empty()) return "";
    bool first = true;
    for (int i = 0; i < WrittenOperandCount(row); ++i) {
        const std::string text = operandText(row, row.operandKinds[i], style, nasm);
        if (text.empty()) return "";
        if (shorthand && i == 1) continue;
        line += first ? " " : ",";
        line += text;
        first = false;
    }
    return line;
}

// Rows whose destination the assembler takes written once: a first pair of vector registers of
// one size, one of them in VEX.vvvv. The lines of such rows go to NASM in both forms, and what NASM
// refuses the assembler must refuse too.
bool shorthandRow(const CommandEntry& row) {
    if (WrittenOperandCount(row) < 3) return false;
    const OperandKindInfo& a = KindInfo(row.operandKinds[0]);
    const OperandKindInfo& b = KindInfo(row.operandKinds[1]);
    const bool vector = a.regClass == RegisterClass::Xmm || a.regClass == RegisterClass::Ymm;
    return vector && a.regClass == b.regClass && (a.field == OperandField::Vvvv || b.field == OperandField::Vvvv);
}

// Lines whose bytes differ from NASM's by design: the same length and meaning, another form.
struct KeptDifference {
    const char* line;
    const char* reason;
};
const KeptDifference kKeptDifferences[] = {
    // clang-format off
    {"", ""},
    // clang-format on
};

const KeptDifference* keptDifference(const std::string& line) {
    for (const KeptDifference& k : kKeptDifferences)
        if (k.line[0] != '\0' && line == k.line) return &k;
    return nullptr;
}

// Lines NASM refuses because it spells the command or its operands otherwise.
struct OtherSpelling {
    const char* start;  // of the line
    const char* reason;
};
const OtherSpelling kOtherSpellings[] = {
    // clang-format off
    {"VCMPSS XMM1,XMM3,DWORD",  "NASM refuses VCMPSS with a DWORD memory operand; the CPU reads 32 bits"},
    {"VCMPSS XMM9,XMM11,DWORD", "NASM refuses VCMPSS with a DWORD memory operand; the CPU reads 32 bits"},
    {"VCMPSS XMM1,DWORD",       "NASM refuses VCMPSS with a DWORD memory operand; the CPU reads 32 bits"},
    {"VCMPSS XMM9,DWORD",       "NASM refuses VCMPSS with a DWORD memory operand; the CPU reads 32 bits"},
    // clang-format on
};

const char* otherSpelling(const std::string& line) {
    for (const OtherSpelling& o : kOtherSpellings)
        if (o.start[0] != '\0' && line.rfind(o.start, 0) == 0) return o.reason;
    return nullptr;
}

struct NasmLine {
    unsigned long long offset = 0;
    std::string bytes;
};

// Bytes and offset of each source line from NASM's listing; the lines NASM refused in refused.
std::map<int, NasmLine> nasmBytes(const std::vector<std::string>& lines, bool code64, std::vector<int>* refused) {
    char dir[] = "/tmp/kovrel_nasm_vex_XXXXXX";
    if (!mkdtemp(dir)) return {};
    const std::string base = dir;
    {
        std::ofstream out(base + "/lines.asm");
        out << (code64 ? "bits 64" : "bits 32") << "\norg " << (code64 ? kOrigin64 : kOrigin32) << "\n";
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
        NasmLine& line = bytes[number - 3];  // lines 1 and 2 are "bits" and "org"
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

// The lines NASM takes, with their bytes: refused lines are taken out until it takes the rest.
std::map<int, NasmLine> nasmTakes(std::vector<std::string>& ours, std::vector<std::string>& theirs, bool code64,
                                  std::vector<std::string>* refusedLines) {
    for (int round = 0; round < 200; ++round) {
        std::vector<int> refused;
        std::map<int, NasmLine> bytes = nasmBytes(theirs, code64, &refused);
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

int assemble(const std::string& line, bool code64, unsigned long long address, AsmModel* model, char* error) {
    return AssembleEx(line.c_str(), address, code64 ? ZandrelMode64 : ZandrelMode32, model, 0, 0, error, AsmShortest);
}

// The listing of bytes at an address, "" when the decoder takes fewer bytes or reports an error.
std::string listed(const unsigned char* bytes, size_t count, bool code64, unsigned long long address) {
    ZandrelListing listing{};
    const int n =
        DisasmEx(bytes, unsigned(count), address, code64 ? ZandrelMode64 : ZandrelMode32, DisasmModeListing, &listing);
    return n == int(count) && listing.errorCode == ErrNone ? kovrel::testing::withLeadingZeros(listing.commandText)
                                                           : "";
}

std::string listedHex(const std::string& hex, bool code64, unsigned long long address) {
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back((unsigned char)std::stoul(hex.substr(i, 2), nullptr, 16));
    return listed(bytes.data(), bytes.size(), code64, address);
}

struct Tally {
    int same = 0;
    int shorter = 0;  // AsmShortest found a shorter encoding of the same command
    int differentByDesign = 0;
    int refusedByNasm = 0;
};

// Lines of every VEX row valid in the mode, assembled against NASM.
Tally compareWithNasm(const std::vector<Style>& styles) {
    const bool code64 = is64(styles.front());
    const unsigned long long origin = code64 ? kOrigin64 : kOrigin32;
    std::vector<std::string> ours, theirs;
    for (int r = 0; r < kCommandRowCount; ++r) {
        const CommandEntry& row = InstructionTable[r];
        if (!IsVexRow(row) || (row.modes & ModeBitOf(code64)) == 0 || (row.rowFlags & RowAssemblerOnly) != 0) continue;
        for (Style style : styles) {
            if (style == Style::Rip64 && !hasMemory(row, style)) continue;
            if (rmRegister(style) && !hasRmRegister(row)) continue;
            for (bool shorthand : {false, true}) {
                if (shorthand && !shorthandRow(row)) continue;
                const std::string line = lineFor(row, style, false, shorthand);
                if (line.empty()) continue;
                ours.push_back(line);
                theirs.push_back(lineFor(row, style, true, shorthand));
            }
        }
    }
    Tally tally;
    if (ours.empty()) return tally;
    std::vector<std::string> refusedByNasm;
    const std::map<int, NasmLine> expected = nasmTakes(ours, theirs, code64, &refusedByNasm);
    tally.refusedByNasm = int(refusedByNasm.size());
    for (const std::string& line : refusedByNasm) {
        if (std::getenv("KOVREL_SHOW_REFUSED") != nullptr) std::printf("refused by NASM: %s\n", line.c_str());
        if (otherSpelling(line) != nullptr) continue;
        AsmModel model{};
        char error[256] = "";
        EXPECT_LE(assemble(line, code64, origin, &model, error), 0) << line << " refused by NASM, assembled here";
    }
    EXPECT_FALSE(expected.empty()) << "nasm gave no listing";
    for (size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE("\"" + ours[i] + "\"");
        const auto it = expected.find(int(i));
        if (it == expected.end()) {
            ADD_FAILURE() << "no NASM bytes";
            continue;
        }
        const unsigned long long address = origin + it->second.offset;
        AsmModel model{};
        char error[256] = "";
        const int length = assemble(ours[i], code64, address, &model, error);
        if (length <= 0) {
            ADD_FAILURE() << error << " (NASM: " << it->second.bytes << ")";
            continue;
        }
        const std::string bytes = hexText(model.codeBytes, size_t(length), "");
        // The decoder reads it back, and its listing assembles to the same bytes.
        const std::string text = listed(model.codeBytes, size_t(length), code64, address);
        EXPECT_FALSE(text.empty()) << bytes << " does not decode";
        AsmModel again{};
        const int n = assemble(text, code64, address, &again, error);
        EXPECT_EQ(hexText(again.codeBytes, size_t(n > 0 ? n : 0), ""), bytes) << "listed as " << text;
        if (bytes == it->second.bytes) {
            ++tally.same;
            continue;
        }
        // AsmShortest may find a shorter form NASM does not look for: the store form of a move
        // whose r/m register would need VEX.B puts that register in the reg field, where VEX.R
        // reaches it and the two-byte prefix fits. The decoder must read both as one command.
        if (bytes.size() < it->second.bytes.size()) {
            EXPECT_EQ(text, listedHex(it->second.bytes, code64, address))
                << bytes << " here, " << it->second.bytes << " in NASM";
            ++tally.shorter;
            continue;
        }
        const KeptDifference* kept = keptDifference(ours[i]);
        if (kept == nullptr) {
            ADD_FAILURE() << bytes << " here, " << it->second.bytes << " in NASM";
            continue;
        }
        ++tally.differentByDesign;
        EXPECT_EQ(bytes.size(), it->second.bytes.size()) << "kept difference of another length";
    }
    return tally;
}

bool tableHasVexRows() {
    for (int row = 0; row < kCommandRowCount; ++row)
        if (IsVexRow(InstructionTable[row])) return true;
    return false;
}

TEST(AssembleVexNasm, Code32AssemblesToNasmsBytes) {
    if (!tableHasVexRows()) GTEST_SKIP() << "the instruction table has no VEX rows";
    VB_SetOptions(0, 0, 0, 1);
    const Tally tally = compareWithNasm({Style::Low32, Style::Reg32});
    RecordProperty("same", tally.same);
    RecordProperty("shorter", tally.shorter);
    RecordProperty("differentByDesign", tally.differentByDesign);
    RecordProperty("refusedByNasm", tally.refusedByNasm);
    std::printf("32-bit: %d lines as NASM, %d shorter, %d kept differences, %d refused by NASM\n", tally.same,
                tally.shorter, tally.differentByDesign, tally.refusedByNasm);
}

TEST(AssembleVexNasm, Code64AssemblesToNasmsBytes) {
    if (!tableHasVexRows()) GTEST_SKIP() << "the instruction table has no VEX rows";
    VB_SetOptions(0, 0, 0, 1);
    const Tally tally = compareWithNasm({Style::Low64, Style::High64, Style::Rip64, Style::Split64});
    RecordProperty("same", tally.same);
    RecordProperty("shorter", tally.shorter);
    RecordProperty("differentByDesign", tally.differentByDesign);
    RecordProperty("refusedByNasm", tally.refusedByNasm);
    std::printf("64-bit: %d lines as NASM, %d shorter, %d kept differences, %d refused by NASM\n", tally.same,
                tally.shorter, tally.differentByDesign, tally.refusedByNasm);
}

}  // namespace
