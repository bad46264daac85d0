// The spellings NASM users write for condition codes and x87 commands: each assembles, as the
// command line assembles it, to NASM's bytes (NASM runs at test time), and every such name in
// the instruction table is among them, so no common spelling goes missing unnoticed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/code_assembly.h"
#include "engine/instruction_table.h"
#include "engine/mnemonic_syntax.h"

namespace kovrel::app {
namespace {

using std::string;

// NASM's condition codes, every spelling.
const std::vector<string> kConditions = {"O",  "NO", "B",  "C",   "NAE", "AE",  "NB", "NC", "E", "Z",
                                         "NE", "NZ", "BE", "NA",  "A",   "NBE", "S",  "NS", "P", "PE",
                                         "NP", "PO", "L",  "NGE", "GE",  "NL",  "LE", "NG", "G", "NLE"};
const std::vector<string> kFpuConditions = {"B", "E", "BE", "U", "NB", "NE", "NBE", "NU"};

// x87 commands as NASM users write them, one or more per table name.
const std::vector<string> kFpuLines = {
    // clang-format off
    "f2xm1", "fabs", "fadd dword [eax]", "fadd qword [eax]", "fadd st0,st3", "fadd st3,st0", "faddp st2,st0",
    "fbld tword [eax]", "fbstp tword [eax]", "fchs", "fnclex", "fclex", "fcom dword [eax]", "fcom qword [eax]",
    "fcom st2", "fcomi st0,st2", "fcomip st0,st2", "fcomp dword [eax]", "fcomp st2", "fcompp", "fcos",
    "fdecstp", "fndisi", "fdisi", "fdiv dword [eax]", "fdiv st0,st2", "fdiv st2,st0", "fdivp st2,st0",
    "fdivr qword [eax]", "fdivr st0,st2", "fdivr st2,st0", "fdivrp st2,st0", "fneni", "feni", "ffree st2",
    "fiadd word [eax]", "fiadd dword [eax]", "ficom word [eax]", "ficomp dword [eax]", "fidiv word [eax]",
    "fidivr dword [eax]", "fild word [eax]", "fild dword [eax]", "fild qword [eax]", "fimul dword [eax]",
    "fincstp", "fninit", "finit", "fist word [eax]", "fist dword [eax]", "fistp word [eax]",
    "fistp qword [eax]", "fisttp dword [eax]", "fisttp qword [eax]", "fisub word [eax]", "fisubr dword [eax]",
    "fld dword [eax]", "fld qword [eax]", "fld tword [eax]", "fld st2", "fld1", "fldcw [eax]", "fldenv [eax]",
    "fldl2e", "fldl2t", "fldlg2", "fldln2", "fldpi", "fldz", "fmul dword [eax]", "fmul st0,st2",
    "fmul st2,st0", "fmulp st2,st0", "fnop", "fpatan", "fprem", "fprem1", "fptan", "frndint", "frstor [eax]",
    "fnsave [eax]", "fsave [eax]", "fscale", "fsin", "fsincos", "fsqrt", "fst dword [eax]", "fst qword [eax]",
    "fst st2", "fnstcw [eax]", "fstcw [eax]", "fnstenv [eax]", "fstenv [eax]", "fstp dword [eax]",
    "fstp tword [eax]", "fstp st2", "fnstsw ax", "fnstsw [eax]", "fstsw ax", "fstsw [eax]",
    "fsub dword [eax]", "fsub st0,st2", "fsub st2,st0", "fsubp st2,st0", "fsubr qword [eax]",
    "fsubr st0,st2", "fsubr st2,st0", "fsubrp st2,st0", "ftst", "fucom st2", "fucomi st0,st2",
    "fucomip st0,st2", "fucomp st2", "fucompp", "fwait", "fxam", "fxch st2", "fxrstor [eax]", "fxsave [eax]",
    "fxtract", "fyl2x", "fyl2xp1",
    // clang-format on
};

// NASM's FINIT, FCLEX, FSAVE, FSTENV, FSTCW, FSTSW, FDISI and FENI wait first (9B); the
// engine's rows under those names are the no-wait encodings, as its listing names them.
const std::set<string> kWaitingInNasm = {"finit", "fclex", "fsave", "fstenv", "fstcw", "fstsw", "fdisi", "feni"};

string mnemonicOf(const string& line) { return line.substr(0, line.find(' ')); }

string upper(string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The line as this assembler reads it: hex without 0x, TBYTE for NASM's TWORD, LONG for
// NEAR (which here does not rule the short form out).
string ourLine(string line) {
    for (size_t at; (at = line.find("0x")) != string::npos;) line.erase(at, 2);
    if (const size_t at = line.find("tword"); at != string::npos) line.replace(at, 5, "tbyte");
    if (const size_t at = line.find(" near "); at != string::npos) line.replace(at, 6, " long ");
    return line;
}

struct NasmLine {
    uint32_t address = 0;
    string bytes;
};

// Address of each source line from NASM's listing (the first source line is "bits 32"), its
// bytes from the output up to the next line's address.
std::vector<NasmLine> nasmAssemble(const std::vector<string>& lines) {
    char dir[] = "/tmp/kovrel_nasm_names_XXXXXX";
    if (!mkdtemp(dir)) return {};
    const string base = dir;
    {
        std::ofstream out(base + "/lines.asm");
        out << "bits 32\n";
        for (const string& l : lines) out << l << "\n";
    }
    const string command = "nasm -f bin -o " + base + "/lines.bin -l " + base + "/lines.lst " + base + "/lines.asm 2>" +
                           base + "/errors.txt";
    const int status = std::system(command.c_str());
    std::vector<NasmLine> result(lines.size());
    std::ifstream list(base + "/lines.lst");
    string text;
    while (std::getline(list, text)) {
        std::istringstream fields(text);
        size_t number = 0;
        string address, hex;
        if (!(fields >> number >> address >> hex)) continue;
        if (address.size() != 8 || address.find_first_not_of("0123456789ABCDEF") != string::npos) continue;
        if (number < 2 || number - 2 >= lines.size()) continue;
        if (result[number - 2].bytes.empty()) result[number - 2].address = uint32_t(std::stoul(address, nullptr, 16));
        result[number - 2].bytes = "listed";
    }
    std::ifstream binary(base + "/lines.bin", std::ios::binary);
    const string code((std::istreambuf_iterator<char>(binary)), std::istreambuf_iterator<char>());
    for (size_t i = 0; i < result.size(); ++i) {
        const size_t end = i + 1 < result.size() ? result[i + 1].address : code.size();
        string hex;
        for (size_t at = result[i].address; at < end && at < code.size(); ++at) {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            hex += kDigits[uint8_t(code[at]) >> 4];
            hex += kDigits[uint8_t(code[at]) & 15];
        }
        result[i].bytes = hex;
    }
    std::ifstream errors(base + "/errors.txt");
    string message;
    while (std::getline(errors, message)) ADD_FAILURE() << "nasm: " << message;
    std::filesystem::remove_all(base);
    EXPECT_EQ(status, 0);
    return result;
}

string ourBytes(const string& line, uint32_t address) {
    AsmModel model;
    char error[256];
    const int n = core::assembleAt(core::toolAssembler(AssembleWith), line.c_str(), address, true, model, error);
    if (n <= 0) return string("error: ") + error;
    string hex;
    for (int i = 0; i < n; ++i) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        hex += kDigits[model.codeBytes[i] >> 4];
        hex += kDigits[model.codeBytes[i] & 15];
    }
    return hex;
}

std::vector<string> spellingLines() {
    std::vector<string> lines;
    // Short jumps first, so that all of them reach 0x80; then near ones.
    for (const string& cc : kConditions) lines.push_back("j" + cc + " short 0x80");
    for (const string& cc : kConditions) lines.push_back("j" + cc + " near 0x4000");
    for (const string& cc : kConditions) lines.push_back("set" + cc + " cl");
    for (const string& cc : kConditions) lines.push_back("cmov" + cc + " eax,[ebx]");
    for (const string& cc : kFpuConditions) lines.push_back("fcmov" + cc + " st0,st5");
    lines.insert(lines.end(), kFpuLines.begin(), kFpuLines.end());
    for (string& line : lines) {
        for (char& c : line) c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return lines;
}

TEST(NasmSpellings, ConditionCodesAndX87AssembleToNasmsBytes) {
    VB_SetOptions(0, 0, 0, 1);
    const std::vector<string> lines = spellingLines();
    const std::vector<NasmLine> nasm = nasmAssemble(lines);
    ASSERT_EQ(nasm.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        string expected = nasm[i].bytes;
        if (kWaitingInNasm.count(mnemonicOf(lines[i])) != 0 && expected.starts_with("9B")) expected.erase(0, 2);
        EXPECT_EQ(ourBytes(ourLine(lines[i]), nasm[i].address), expected)
            << lines[i] << " at " << std::hex << nasm[i].address;
    }
}

// Every condition-code and x87 name of the table's 32-bit rows is a spelling NASM users write
// (the generic JCC, SETCC and CMOVCC rows aside: they stand for any condition in searches).
TEST(NasmSpellings, EveryTableNameIsCovered) {
    std::set<string> written;
    for (const string& line : spellingLines()) written.insert(upper(mnemonicOf(line)));
    const std::set<string> generic = {"JCC", "SETCC", "CMOVCC"};
    for (int row = 0; row < zandrel::kCommandRowCount; ++row) {
        const zandrel::CommandEntry& entry = zandrel::InstructionTable[row];
        const uint8_t cls = entry.commandClass;
        const string name = entry.mnemonic;
        const bool conditional = cls == zandrel::ClassCondJump || name.starts_with("SET") || name.starts_with("CMOV") ||
                                 name.starts_with("FCMOV");
        if (!conditional && cls != zandrel::ClassFpu) continue;
        if (name.starts_with("$") || name.starts_with("&")) continue;  // LOOPcc, JCXZ: sized names
        // The lines here are 32-bit code; rows of 64-bit code alone (FXSAVE64) are checked
        // against NASM's bits 64 with the assembler's other 64-bit rows.
        if ((entry.modes & zandrel::M32) == 0) continue;
        zandrel::ForEachSpelling(entry.mnemonic, [&](const char* text, int, int, int) {
            if (generic.count(text) == 0) {
                EXPECT_EQ(written.count(text), 1u) << text << " (row " << row << ")";
            }
            return false;
        });
    }
}

}  // namespace
}  // namespace kovrel::app
