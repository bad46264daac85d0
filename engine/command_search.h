// The assembler's command search: prefixes, mnemonic and operands of one line, then the
// first table row whose name and operand kinds fit, handed to the encoder.
#pragma once

#include <cstdint>

#include "encoder.h"
#include "engine_api.h"
#include "instruction_table.h"
#include "operand_parser.h"

namespace zandrel {

// Why a row whose name fitted was refused; the lowest bit picks the message when one row is left.
enum MismatchFlags : int {
    MisModifier = 0x01,
    MisCount = 0x02,
    MisKind = 0x04,
    MisSize = 0x10,
    MisSizeConflict = 0x20,
    MisSegment = 0x40,
    MisRange = 0x80,
    MisUnknownKind = 0x100,  // a row operand kind the search does not know
    MisWide = 0x200,         // 64-bit code: a constant beyond 32 bits sign-extended
    MisTooBig = 0x400,       // 64-bit code: a constant beyond 32 bits for a smaller operand
};

enum RepPrefix : int { RepNone = 0, RepPlain, RepEqual, RepNotEqual };

// Set beside the JumpModifier bits while no row operand has taken them.
constexpr int kModifiersPending = 0x100;

constexpr int kMaxMnemonic = 16;
constexpr int kSearchNameSize = kMaxCommandName;

// What the rows whose name fitted left behind, for the message when none fits.
struct NameTally {
    int nameMatches = 0;  // since the pass began or the last skipped fitting row
    int fewestOperands = kMaxOperands;
    int mostOperands = 0;
    int mismatch = 0;       // of the last row whose name fitted
    int anyMismatch = 0;    // of every row whose name fitted
    int otherModeRows = 0;  // 1 when only the other mode knows the name
};

struct SearchState {
    int repPrefix = RepNone;
    bool lockPrefix = false;
    char searchName[kSearchNameSize] = {};
    const char* mnemonicEnd = nullptr;
    ParsedOperand operands[kMaxOperands];
    // NASM's shorthand of a VEX row: the destination written once stands for the source
    // VEX.vvvv names too (VADDPS XMM0,XMM1 is VADDPS XMM0,XMM0,XMM1), for the row under test.
    bool shorthand = false;
    int pendingModifiers = 0;
    int dataSize = 0;
    int addressSize = 4;
    bool longFormPass = false;
    int attemptsLeft = 0;
    // The XMM-era rows keep their own tally, so they never change the message of a name the
    // older rows bear; theirs decides only for names found behind kFirstXmmRow alone.
    NameTally olderRows;
    NameTally xmmRows;
    bool olderRowsBearName = false;
    int options = 0;           // AssembleWith options
    bool idealSyntax = false;  // the engine option, read once per line
    bool mode64 = false;       // 64-bit code
};

// Name test of one table name against an upper-case search name. On a fit sets the
// operand and address sizes the spelling implies.
bool NameFits(const char* tableName, const char* searchName, int* dataSize, int* addressSize);

// Whether the row takes the line's operands with its destination written once (NASM's
// shorthand): a VEX row whose first two operands are vector registers of one size, one of them
// in VEX.vvvv, with one operand fewer on the line than the row writes.
bool TakesShorthand(const CommandEntry& row, const SearchState& state);
inline bool RowTakesShorthand(const CommandEntry& row, const SearchState& state) {
    return IsVexRow(row) && TakesShorthand(row, state);
}

// Operand test of one row; dataSize may be filled in from the operands.
int TestOperands(const CommandEntry& row, SearchState& state);

// Whole command line into model: the length, 0 for an empty line, or the negated error
// position with the error in status. encodedRow, when given, receives the table row
// that was encoded, -1 when none was. Holds no state between calls.
// options: the AssembleWith options.
int AssembleLine(const char* text, unsigned address, AsmModel* model, int attempt, int constSize, AsmStatus& status,
                 int* encodedRow = nullptr, int options = 0);

// AssembleLine in either mode (ZandrelMode32 or ZandrelMode64) at a 64-bit address; in
// 32-bit mode the address is below 4 GiB and the result AssembleLine's.
int AssembleLineIn(int mode, const char* text, unsigned long long address, AsmModel* model, int attempt, int constSize,
                   AsmStatus& status, int* encodedRow = nullptr, int options = 0);

// Rows whose name is spelled as given, in table order, with the sizes of that spelling.
struct NameEntry {
    int16_t row;
    int8_t dataSize;
    int8_t addressSize;
    bool bareSized = false;  // a sized name written without its size letter (PUSHA, LOOPE)
    uint8_t minLength = 0;   // no encoding of the row is shorter (prefixes left out)
};
// Returns the number of entries and points *entries at them; 0 for an unknown name. code64
// looks in the index of 64-bit code.
int LookUpName(const char* searchName, const NameEntry** entries, bool code64 = false);

// The table name an assembler-only spelling stands for (JAE for JNB, FNINIT for FINIT, RET
// for RETN), or nullptr. Taken only where the spelling itself gives an error.
const char* AliasOf(const char* searchName);

}  // namespace zandrel
