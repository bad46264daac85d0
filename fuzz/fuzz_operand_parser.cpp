// Random command lines through the scanner and the operand parser: no read past the
// line's NUL, the cursor only moves forward inside the line, errors carry short messages.
#include "engine/operand_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace zandrel;

namespace {

constexpr size_t kMaxLine = 300;

void check(bool condition) {
    if (!condition) std::abort();
}

void checkToken(const ScanState& s, const char* line, size_t length, const char*& last) {
    check(s.cursor >= last && s.cursor <= line + length);
    last = s.cursor;
    check(std::memchr(s.tokenText, '\0', kTokenTextSize) != nullptr);
    if (s.tokenKind == TokError) check(std::strlen(AsmErrorText(s.tokenError)) <= kMaxAsmMessage);
}

// Every token of the line, alternating between names allowed and not.
void scanTokens(const char* line, size_t length, bool mode64) {
    ScanState s;
    StartScan(s, line, mode64);
    const char* last = line;
    for (size_t i = 0; i <= length + 1; ++i) {
        NextToken(s, (i & 1) != 0);
        checkToken(s, line, length, last);
        if (s.tokenKind == TokEnd) {
            NextToken(s, false);
            check(s.tokenKind == TokEnd && s.cursor == last);
            return;
        }
        if (s.tokenKind == TokError) return;
    }
    std::abort();  // every token consumes at least one character
}

// A mnemonic and then operands, the way the command search reads them.
void parseOperands(const char* line, size_t length, bool mode64) {
    ScanState s;
    StartScan(s, line, mode64);
    const char* last = line;
    NextToken(s, true);
    checkToken(s, line, length, last);
    NextToken(s, false);
    for (size_t i = 0; i <= length + 1; ++i) {
        checkToken(s, line, length, last);
        if (s.tokenKind == TokEnd || s.tokenKind == TokError) return;
        ParsedOperand op;
        ParseOperand(s, op);
        checkToken(s, line, length, last);
        if (s.tokenKind == TokError) return;
        check(op.operandClass != ParsedNone);
        check(op.operandClass == ParsedFarAddress || (op.segment >= -1 && op.segment <= 5));
        if (op.operandClass == ParsedMemory) {
            // 0-7, the wildcard 8, and in 64-bit code R8-R15 as 16-23
            const int highest = mode64 ? 23 : 8;
            check(op.base >= -1 && op.base <= highest && op.index >= -1 && op.index <= highest);
            check(op.index < 0 ? op.scale == 0 : (op.scale == 1 || op.scale == 2 || op.scale == 4 || op.scale == 8));
            check(op.addressSize == 0 || (mode64 && (op.addressSize == 4 || op.addressSize == 8)));
            check(!(op.ripRelative || op.relTarget) || (mode64 && op.base < 0 && op.index < 0));
        }
        if (!mode64) check(op.size <= 4 || op.operandClass != ParsedRegister);
        if (IsPunct(s, ',')) NextToken(s, false);
    }
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxLine) size = kMaxLine;
    // Exactly the line and its NUL, so any read beyond shows up under AddressSanitizer.
    std::vector<char> line(data, data + size);
    line.push_back('\0');
    const size_t length = std::strlen(line.data());
    for (bool mode64 : {false, true}) {
        scanTokens(line.data(), length, mode64);
        parseOperands(line.data(), length, mode64);
    }
    return 0;
}
