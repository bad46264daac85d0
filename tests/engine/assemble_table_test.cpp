// Every table row, written as a line from its name and operand kinds, assembles through that
// row and decodes back to the same command.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/command_search.h"
#include "engine/engine_api.h"
#include "engine/instruction_table.h"
#include "engine/mnemonic_syntax.h"

namespace {

using namespace zandrel;

// Rows the assembler cannot reach by design, or whose bytes decode through another row.
struct Unreachable {
    const char* row;  // its id
    const char* reason;
};
//  row  reason
const Unreachable kUnreachable[] = {
    // clang-format off
    {"vxdcall_vxdservice", "VxDCall: the decoder lists CD 20 as INT 20 and the service number as further commands"},
    // clang-format on
};

// One operand text per kind; sizes follow the row so the line fits this row only.
std::string operandText(const CommandEntry& row, uint8_t kind) {
    const bool word = row.sizeBits == BitsWord;
    switch (kind) {
        case OpReg: return word ? "CX" : "ECX";
        case OpRegLow3: return "EDX";
        case OpReg32: return "EBX";
        case OpAccum: return "EAX";
        case OpAx: return "AX";
        case OpDx: return "DX";
        case OpCl: return "CL";
        case OpSt0: return "ST";
        case OpStLow3: return "ST(3)";
        case OpMmxReg:
        case OpNowReg: return "MM2";
        case OpRm:
            if (FixesRegisterForm(row)) return word ? "DI" : "EDI";
            return word ? "WORD PTR [EBX+8]" : "DWORD PTR [EBX+8]";
        case OpRm8: return "BYTE PTR [ESI]";
        case OpRm16: return "WORD PTR [ESI]";
        case OpRm32: return "DWORD PTR [ESI]";
        case OpReg32Rm: return "EDI";
        case OpRmSelector: return "ESI";
        case OpMmxRm32: return "DWORD PTR [ESI]";
        case OpMmxRm:  // register: the shift-by-constant groups take no memory
        case OpNowRm:
        case OpMmxRegRm:
        case OpNowRegRm: return "MM5";
        case OpRmTarget: return "DWORD PTR [EAX]";
        case OpMemAddr: return "[EAX+ECX*4+10]";
        case OpMemFarLoad:
        case OpMemFarTarget:
        case OpMemDescriptor: return "FWORD PTR [EAX]";
        case OpMemBounds: return "QWORD PTR [EAX]";
        case OpMemInt16:
        case OpMemWord16: return "WORD PTR [EAX]";
        case OpMemInt32:
        case OpMemFloat32: return "DWORD PTR [EAX]";
        case OpMemQword:
        case OpMemFloat64: return "QWORD PTR [EAX]";
        case OpMemBcd:
        case OpMemFloat80: return "TBYTE PTR [EAX]";
        case OpMemFpuEnv:
        case OpMemFpuState:
        case OpMemFpuExtState: return "[EAX]";
        case OpStrSource: return "DWORD PTR [ESI]";
        case OpStrDest: return "DWORD PTR ES:[EDI]";
        case OpXlat: return "[EBX+AL]";
        case OpImm:
        case OpImmUnsigned: return "12";
        case OpVxdService: return "12345678";
        case OpImmByteExt: return "5";
        case OpOne: return "1";
        case OpShiftCount: return "3";
        case OpImm8: return "7";
        case OpImm16: return "1234";
        case OpMemOffset: return "[12345678]";
        case OpJumpShort: return "70";
        case OpJumpNear: return "LONG 70";
        case OpJumpFar: return "1234:5678";
        case OpSegReg: return "DS";
        case OpSegLow: {
            const uint32_t code = row.matchCode & row.matchMask;
            if (row.opcodeLength == 2) return ((code >> 8) & 0xF8) == 0xA0 ? "FS" : "GS";
            static const char* const kSegments[] = {"ES", "CS", "SS", "DS"};
            return kSegments[(code >> 3) & 3];
        }
        case OpCtrlReg: return "CR2";
        case OpDbgReg: return "DR3";
        case OpXmmReg: return "XMM1";
        case OpXmmRm: return "XMMWORD PTR [EBX+8]";
        case OpXmmRm16: return "WORD PTR [EBX+8]";
        case OpXmmRm32:
        case OpXmmRmF32: return "DWORD PTR [EBX+8]";
        case OpXmmRm64:
        case OpXmmRmF64: return "QWORD PTR [EBX+8]";
        case OpXmmRegRm: return "XMM5";
        case OpMemXmm: return "OWORD PTR [EAX]";
        case OpMem8: return "BYTE PTR [EAX]";
        case OpMemSized: return "DWORD PTR [EAX]";
        case OpR32M8: return "BYTE PTR [ESI]";
        case OpR32M16: return "WORD PTR [ESI]";
        case OpReg32Only: return "EBX";
        case OpYmmReg: return "YMM1";
        case OpYmmRm: return "YMMWORD PTR [EBX+8]";
        case OpYmmRegRm: return "YMM5";
        case OpMemYmm: return "YMMWORD PTR [EAX]";
        case OpXmmVvvv: return "XMM3";
        case OpYmmVvvv: return "YMM3";
        case OpXmmIs4: return "XMM4";
        case OpYmmIs4: return "YMM4";
        case OpVexReg: return "ECX";
        case OpVexRm: return "DWORD PTR [ESI]";
        case OpVexVvvv: return "EDX";
        case OpXmmRm8: return "BYTE PTR [EBX+8]";
        case OpVsibX32: return "DWORD PTR [EAX+XMM5*4]";
        case OpVsibX64: return "QWORD PTR [EAX+XMM5*4]";
        case OpVsibY32: return "DWORD PTR [EAX+YMM5*4]";
        case OpVsibY64: return "QWORD PTR [EAX+YMM5*4]";
        default: return "?";
    }
}

// The row's name as the decoder writes it for a 32-bit command.
std::string listedName(const CommandEntry& row) {
    std::string name;
    ListingName(row.mnemonic, 4, 4, [&](char c) { name += c; });
    return name;
}

// All spellings of a row's name, upper case.
bool nameHasSpelling(const CommandEntry& row, const std::string& word) {
    int dataSize = 0;
    int addressSize = 0;
    std::string upper;
    for (char c : word) upper += char(c >= 'a' && c <= 'z' ? c - 32 : c);
    return NameFits(row.mnemonic, upper.c_str(), &dataSize, &addressSize);
}

std::string lineFor(const CommandEntry& row) {
    std::string line = listedName(row);
    const uint8_t* kinds = row.operandKinds;
    for (int i = 0; i < WrittenOperandCount(row); ++i) {
        line += i == 0 ? " " : ",";
        line += operandText(row, kinds[i]);
    }
    return line;
}

const char* unreachableReason(int row) {
    for (const Unreachable& u : kUnreachable) {
        if (std::strcmp(u.row, InstructionTable[row].id) == 0) return u.reason;
    }
    return nullptr;
}

std::string mnemonicOf(const char* commandText) {
    std::string text(commandText);
    // "REP MOVS" style names keep their two words; operands follow the last word.
    const size_t space = text.find(' ');
    if (space == std::string::npos) return text;
    const std::string first = text.substr(0, space);
    if (first == "REP" || first == "REPE" || first == "REPNE") {
        const size_t second = text.find(' ', space + 1);
        return second == std::string::npos ? text : text.substr(0, second);
    }
    return first;
}

TEST(AssembleTable, EveryRowAssemblesAndDecodesBack) {
    VB_SetOptions(0, 0, 0, 1);
    for (int r = 0; r < kCommandRowCount; ++r) {
        const CommandEntry& row = InstructionTable[r];
        if (!(row.modes & M32)) continue;  // 64-bit code only
        const std::string line = lineFor(row);
        SCOPED_TRACE(std::string("row ") + row.id + " \"" + line + "\"");
        if (const char* reason = unreachableReason(r)) {
            SUCCEED() << reason;
            continue;
        }
        AsmModel model{};
        AsmStatus status;
        int length = 0;
        int lastResult = 0;
        for (int attempt = 0; attempt < 16 && length == 0; ++attempt) {
            int encodedRow = -1;
            lastResult = AssembleLine(line.c_str(), 100, &model, attempt, 0, status, &encodedRow);
            if (lastResult <= 0) break;
            if (encodedRow == r) length = lastResult;
        }
        ASSERT_GT(length, 0) << "no attempt reaches the row; last result " << lastResult << " "
                             << AsmErrorText(status.error);

        DisasmRecord record;
        const int decoded = Disasm(model.codeBytes, unsigned(length), 100, &record, 3);
        EXPECT_EQ(record.errorCode, 0) << record.commentText;
        EXPECT_EQ(decoded, length) << record.commandText;
        const std::string mnemonic = mnemonicOf(record.commandText);
        if (!(row.rowFlags & RowAssemblerOnly)) {
            // The decoder comes back to this very row: its name and its type.
            EXPECT_TRUE(nameHasSpelling(row, mnemonic)) << record.commandText;
            EXPECT_EQ(record.commandType | FlagRare, DescribedType(row) | FlagRare) << record.commandText;
        }
        // Assembler-only rows are covered by an earlier row (or start with the 66 prefix): the
        // length above and the way back below are what they share with it.
        // Whatever row decodes it, re-assembling its text gives the same bytes back.
        AsmModel again{};
        bool same = false;
        for (int attempt = 0; attempt < 16 && !same; ++attempt) {
            const int back = AssembleLine(record.commandText, 100, &again, attempt, 0, status);
            if (back <= 0) break;
            same = back == length && std::memcmp(again.codeBytes, model.codeBytes, size_t(length)) == 0;
        }
        EXPECT_TRUE(same) << "listing \"" << record.commandText << "\" does not assemble back";
    }
}

// Every encoding the hint NOPs assemble to, at every attempt, lists the same command again: a
// 66 0F 1C C0 the decoder refuses, a 66 0F 1E C0 that is NOP EAX,EAX, or a memory form of a
// row that fixes mod 11 would not. 0F 1F C0 lists with one operand, as the CPU reads it.
TEST(AssembleTable, HintNopsListAsWrittenAtEveryAttempt) {
    VB_SetOptions(0, 0, 0, 0);
    const struct {
        const char* line;
        const char* listed;
        const char* alsoListed;
    } cases[] = {
        // clang-format off
        {"NOP AX,AX",                 "NOP AX,AX",                 "NOP AX"},
        {"NOP EAX,EAX",               "NOP EAX,EAX",               "NOP EAX"},
        {"NOP DI,CX",                 "NOP DI,CX",                 nullptr},
        {"NOP DWORD PTR [EBX+8],ECX", "NOP DWORD PTR [EBX+8],ECX", nullptr},
        {"NOP WORD PTR [EBX+8],CX",   "NOP WORD PTR [EBX+8],CX",   nullptr},
        // clang-format on
    };
    for (const auto& c : cases) {
        int attempts = 0;
        for (int attempt = 0; attempt < 16; ++attempt) {
            AsmModel model{};
            AsmStatus status;
            const int length = AssembleLine(c.line, 100, &model, attempt, 0, status);
            if (length <= 0) break;
            ++attempts;
            DisasmRecord record;
            EXPECT_EQ(Disasm(model.codeBytes, unsigned(length), 100, &record, 3), length) << c.line << " " << attempt;
            EXPECT_EQ(record.errorCode, 0) << c.line << " " << attempt << ": " << record.commentText;
            const std::string listed = record.commandText;
            EXPECT_TRUE(listed == c.listed || (c.alsoListed != nullptr && listed == c.alsoListed))
                << c.line << " at attempt " << attempt << " lists as " << listed;
        }
        EXPECT_GT(attempts, 1) << c.line;
    }
}

}  // namespace
