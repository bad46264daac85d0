// The assembler's source scanner: hands out one token of a command line at a time.
#pragma once

#include "asm_error.h"
#include "operand_kinds.h"

namespace zandrel {

enum TokenKind : int {
    TokEnd = 0,       // NUL or ";" (comment)
    TokReg8,          // value: register number 0-7, 8 for "R8"
    TokReg16,         // 0-7, 8 for "R16"
    TokReg32,         // 0-7, 8 for "R32"
    TokSegReg,        // segment code 0-5
    TokFpuReg,        // 0-7, 8 for "FPU"
    TokMmxReg,        // 0-7, 8 for "MMX"
    TokXmmReg,        // 0-7, 8 for "XMM"
    TokCtrlReg,       // 0-7, 8 for "CRX"
    TokDbgReg,        // 0-7, 8 for "DRX"
    TokSize,          // size in bytes; a following "PTR" is absorbed
    TokJumpModifier,  // one JumpModifier bit
    TokLocal,         // "LOCAL." n: n
    TokArg,           // "ARG." n: n
    TokPtr,           // "PTR" not absorbed by a size word
    TokRep,
    TokRepe,   // REPE or REPZ
    TokRepne,  // REPNE or REPNZ
    TokLock,
    TokAnyConst,  // "CONST" or "OFFSET"
    TokReserved,  // EIP SIGNED UNSIGNED CHAR FLOAT DOUBLE FLOAT10 STRING UNICODE MSG
    TokName,      // other identifier where names are allowed; value: its length
    TokInteger,   // value modulo 2^32; tokenWide holds all of it
    TokFloat,     // value unused
    TokPunct,     // character code; two-character operators: first * 256 + second
    TokError,     // the error in tokenError
    // 64-bit mode only; register numbers there run 0-7, then 16-23 for R8-R15 (see below)
    TokReg64,   // RAX-R15, 8 for "R64"
    TokRip,     // RIP, the base of a RIP-relative address
    TokRel,     // REL: the address behind it is a RIP-relative target
    TokYmmReg,  // 0-7, 8 for "YMM"; YMM8-YMM15 (16-23) in 64-bit code only
};

// Register numbers of the assembler: 0-7 the classic registers, 8 the wildcard, 16-23 the
// registers a REX bit reaches (R8-R15, R8D.., XMM8-XMM15, CR8), and for bytes 36-39 SPL, BPL,
// SIL and DIL, which exist only with a REX prefix.
constexpr int kRegRexBit = 16;
constexpr int kRegNeedsRex = 32;
constexpr int RegLow3(int number) { return number & 7; }
constexpr bool RegExtended(int number) { return number != 8 && (number & kRegRexBit) != 0; }

constexpr int kTokenTextSize = 256;

// One Assemble call owns one ScanState, so calls may overlap.
struct ScanState {
    const char* cursor = nullptr;  // next character to read
    TokenKind tokenKind = TokEnd;
    int tokenValue = 0;
    // Identifier as written, or the punctuation characters; set from StartScan on (left unset
    // before: a line's call makes a fresh state, and clearing 256 bytes each time shows).
    char tokenText[kTokenTextSize];
    AsmError tokenError = AsmError::None;  // error of the last TokError token
    const char* lineStart = nullptr;       // start of the line, for error positions
    bool mode64 = false;                   // 64-bit code: its registers, and constants of 64 bits
    unsigned long long tokenWide = 0;      // TokInteger: the whole value (in 32-bit code below 2^32)
};

// Points the scanner at a NUL-terminated line and clears the token; mode64 reads 64-bit code.
void StartScan(ScanState& state, const char* line, bool mode64 = false);

// Reads the next token. Without namesAllowed an identifier that is no keyword
// comes out as TokError "Unknown identifier".
void NextToken(ScanState& state, bool namesAllowed);

// Turns the current token into TokError; the cursor stays put.
void SetScanError(ScanState& state, AsmError error);

// Number of characters of the line before the cursor.
inline int ScanPosition(const ScanState& state) { return static_cast<int>(state.cursor - state.lineStart); }

inline bool IsPunct(const ScanState& state, int code) {
    return state.tokenKind == TokPunct && state.tokenValue == code;
}

}  // namespace zandrel
