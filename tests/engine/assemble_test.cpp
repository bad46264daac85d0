// Assemble: lines, attempts and constant sizes against bytes, masks, jump fields and messages.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/engine_api.h"
#include "tests/support/hex_bytes.h"

// Counts every allocation through operator new, to show that Assemble makes none.
std::atomic<long> gAllocations{0};

// Replaces the global throwing operator new for the whole test binary, so gtest's own allocations
// are counted too. The counter only means something when it is compared across a stretch with no
// other work, as AllocatesNothingPerCall does.
[[gnu::noinline]] void* operator new(std::size_t size) {
    // Counted before malloc, so a failed request still counts. The counter is atomic, so
    // increments from any thread are not lost.
    ++gAllocations;
    // A zero-byte request is widened to one byte because malloc(0) may return null, and operator
    // new must return a distinct non-null pointer even for size 0.
    if (void* p = std::malloc(size ? size : 1)) return p;
    // The throwing form of new must report failure with bad_alloc rather than return null.
    throw std::bad_alloc();
}
// Kept out of line so the compiler never pairs a visible new with this free.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
// The sized form also goes to free, so memory from the malloc above is released the same way
// whichever delete form the compiler picks.
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using kovrel::testing::hexText;

// Chosen to be larger than any line's length. checkCase turns it into the index of ';' or the line
// length. For "MOV [EAX],1" that is 11, so the expected result is -11.
constexpr int kAtEnd = 1000000;  // error position: the end of the line (or its ";")

// One Assemble call and its outcome; the code and message fields pick one of three checks in
// checkCase. A non-empty code means success. Empty code and message mean a line with nothing to
// assemble, which returns 0. A message means an error, where the result is minus the position.
struct Case {
    const char* line;
    // Picks among encodings that fit the line. "MOV EAX,1" gives C7 C0 at attempt 0, B8 at attempt
    // 1, and an error at attempt 2 once no encoding is left.
    int attempt;
    // As the table shows, 1 shortens a displacement to one byte ("MOV EAX,[EBX+4]" gives 8B 43 04)
    // and 2 shortens an immediate ("PUSH 5" gives 6A 05). A value that does not fit keeps the long
    // form, as with [EBX-81].
    int constSize;
    // Upper-case bytes separated by single spaces, compared as text with hexText's output.
    const char* code;     // hexadecimal bytes; empty for an error
    // Zero bits mark the bits a generic operand leaves open. For "MOV EAX,R32", FF F8 leaves the
    // three register bits of C0 free.
    const char* mask;     // hexadecimal mask bytes; empty when all FF
    const char* message;  // empty on success
    // Counted in characters from the start of the line. The expected return value is the negative
    // of this.
    int position;         // error position (kAtEnd = end of line)
};

// Address 100 for all of these.
//  line                                         attempt constSize code                           mask            message                                              position
const Case kCases[] = {
    // clang-format off
    {"", 0, 0, "", "", "", 0},
    {"   ; comment", 0, 0, "", "", "", 0},
    {"; comment", 0, 0, "", "", "", 0},
    {"NOP", 0, 0, "90", "", "", 0},
    {"nop", 0, 0, "90", "", "", 0},
    {"  Nop  ; why not", 0, 0, "90", "", "", 0},
    {"MOV EAX,1", 0, 0, "C7 C0 01 00 00 00", "", "", 0},
    {"mov eax,1", 0, 0, "C7 C0 01 00 00 00", "", "", 0},
    {"ADD EAX,1", 0, 0, "81 C0 01 00 00 00", "", "", 0},
    {"MOV EAX,1", 1, 0, "B8 01 00 00 00", "", "", 0},
    {"MOV EAX,1", 2, 0, "", "", "Command does not support given operands", kAtEnd},
    {"NOP", 1, 0, "", "", "Unrecognized command", 3},
    {"ADD EAX,1", 1, 0, "05 01 00 00 00", "", "", 0},
    {"ADD EAX,1", 2, 0, "", "", "Unrecognized command", 4},
    {"RETN", 1, 0, "", "", "Wrong number of operands", kAtEnd},
    {"MOV EAX,EBX", 0, 0, "8B C3", "", "", 0},
    {"MOV EAX,EBX", 1, 0, "89 D8", "", "", 0},
    {"mov eax,ebx ; x", 0, 0, "8B C3", "", "", 0},
    {"MOV EAX,EBX,", 0, 0, "8B C3", "", "", 0},
    {"MOV EAX,EBX ECX", 0, 0, "", "", "Extra input after operand", 15},
    {"MOV", 0, 0, "", "", "Too few operands", kAtEnd},
    {"MOV EAX", 0, 0, "", "", "Too few operands", kAtEnd},
    {"MOV EAX,EBX,ECX", 0, 0, "", "", "Too many operands", kAtEnd},
    {"PUSH EAX,EBX", 0, 0, "", "", "Too many operands", kAtEnd},
    // Other assemblers' spellings, taken only where the engine's own gave an error.
    {"RET 8", 0, 0, "C2 08 00", "", "", 0},
    {"RET", 0, 0, "C3", "", "", 0},
    {"JAE 70", 0, 0, "73 0A", "", "", 0},
    {"JNAE 70", 1, 0, "0F 82 06 00 00 00", "", "", 0},
    {"SETAE AL", 0, 0, "0F 93 C0", "FF FF C7", "", 0},
    {"CMOVNAE EAX,ECX", 0, 0, "0F 42 C1", "", "", 0},
    {"SAL ECX,CL", 0, 0, "D3 E1", "", "", 0},
    {"FNINIT", 0, 0, "DB E3", "", "", 0},
    {"FNSTSW AX", 0, 0, "DF E0", "", "", 0},
    {"FNSTCW [EAX]", 0, 0, "D9 38", "", "", 0},
    {"JAE EAX", 0, 0, "", "", "Unrecognized command", 4},
    {"SAL EAX,EBX", 0, 0, "", "", "Unrecognized command", 4},
    {"RET EAX", 0, 0, "", "", "Too many operands", kAtEnd},
    {"MOV EAX,BL", 0, 0, "", "", "Command does not support given operands", kAtEnd},
    {"MOV 1,EAX", 0, 0, "", "", "Command does not support given operands", kAtEnd},
    {"LEA EAX,EBX", 0, 0, "", "", "Command does not support given operands", kAtEnd},
    {"FOO", 0, 0, "", "", "Unrecognized command", 3},
    {"FOO EAX", 0, 0, "", "", "Unrecognized command", 4},
    {"ABCDEFGHIJKLMNOPQ", 0, 0, "", "", "Command mnemonic expected", 17},
    {"ABCDEFGHIJKLMNOP", 0, 0, "", "", "Unrecognized command", 16},
    {"REP", 0, 0, "", "", "Command mnemonic expected", 3},
    {"EIP", 0, 0, "", "", "Command mnemonic expected", 3},
    {"REP REP MOVSB", 0, 0, "", "", "Duplicated REP prefix", 8},
    {"REP REPE MOVSB", 0, 0, "", "", "Duplicated REP prefix", 9},
    {"LOCK LOCK NOP", 0, 0, "", "", "Duplicated LOCK prefix", 10},
    {"REP MOVSB", 0, 0, "F3 A4", "", "", 0},
    {"REPZ CMPSB", 0, 0, "F3 A6", "", "", 0},
    {"REPNE SCASB", 0, 0, "F2 AE", "", "", 0},
    {"REP CMPSB", 0, 0, "", "", "Unrecognized command", 9},
    {"REP NOP", 0, 0, "", "", "Unrecognized command", 7},
    {"LOCK REP MOVSB", 0, 0, "F0 F3 A4", "", "", 0},
    {"REP LOCK MOVSB", 0, 0, "F0 F3 A4", "", "", 0},
    {"LOCK NOP", 0, 0, "F0 90", "", "", 0},
    {"PUSHA", 0, 0, "66 60", "", "", 0},
    {"PUSHAW", 0, 0, "66 60", "", "", 0},
    {"PUSHAD", 0, 0, "60", "", "", 0},
    {"SHL EAX,1", 0, 0, "C1 E0 01", "", "", 0},
    {"SHL EAX,1", 1, 0, "D1 E0", "", "", 0},
    {"SAR EAX,1", 0, 0, "D1 F8", "", "", 0},
    {"CBW", 0, 0, "66 98", "", "", 0},
    {"CWDE", 0, 0, "98", "", "", 0},
    {"CWD", 0, 0, "66 99", "", "", 0},
    {"CDQ", 0, 0, "99", "", "", 0},
    {"LOOP 70", 0, 0, "67 E2 09", "", "", 0},
    {"LOOPD 70", 0, 0, "E2 0A", "", "", 0},
    {"JCXZ 70", 0, 0, "67 E3 09", "", "", 0},
    {"JECXZ 70", 0, 0, "E3 0A", "", "", 0},
    // Size-dependent names: 16-bit spellings get 66 or 67, the D forms nothing.
    {"LOOPE 70", 0, 0, "67 E1 09", "", "", 0},
    {"LOOPNE 70", 0, 0, "67 E0 09", "", "", 0},
    {"LOOPZ 70", 0, 0, "67 E1 09", "", "", 0},
    {"LOOPNZ 70", 0, 0, "67 E0 09", "", "", 0},
    {"LOOPW 70", 0, 0, "67 E2 09", "", "", 0},
    {"LOOPDE 70", 0, 0, "E1 0A", "", "", 0},
    {"POPA", 0, 0, "66 61", "", "", 0},
    {"POPAD", 0, 0, "61", "", "", 0},
    {"PUSHF", 0, 0, "66 9C", "", "", 0},
    {"PUSHFD", 0, 0, "9C", "", "", 0},
    {"POPF", 0, 0, "66 9D", "", "", 0},
    {"IRET", 0, 0, "66 CF", "", "", 0},
    {"IRETD", 0, 0, "CF", "", "", 0},
    {"JZ 70", 0, 0, "74 0A", "", "", 0},
    {"JNE 70", 0, 0, "75 0A", "", "", 0},
    {"JECXZ LONG 70", 0, 0, "", "", "Invalid jump size modifier", kAtEnd},
    // A refused modifier counts whatever the operand is; an accepted one leaves the operand's kind.
    {"JECXZ FAR 1234:5678", 0, 0, "", "", "Invalid jump size modifier", kAtEnd},
    {"LOOPD LONG [EAX]", 0, 0, "", "", "Invalid jump size modifier", kAtEnd},
    {"JECXZ NEAR [EAX]", 0, 0, "", "", "Command does not support given operands", kAtEnd},
    {"INT 100", 0, 0, "", "", "Constant out of expected range", kAtEnd},
    {"ENTER 10,100", 0, 0, "", "", "Constant out of expected range", kAtEnd},
    {"RETN -1", 0, 0, "", "", "Command does not support given operands", kAtEnd},
    {"SHL EAX,100", 0, 0, "", "", "Command does not support given operands", kAtEnd},
    {"MOVS DWORD PTR DS:[EDI],DWORD PTR [ESI]", 0, 0, "", "", "Invalid segment register", kAtEnd},
    {"MOVS DWORD PTR [EDI],BYTE PTR [ESI]", 0, 0, "", "", "Different size of operands", kAtEnd},
    // OUTS takes its source at [ESI]; the older ES:[EDI] spelling gives the same bytes.
    {"OUTS DX,BYTE PTR [ESI]", 0, 0, "6E", "", "", 0},
    {"OUTS DX,DWORD PTR DS:[ESI]", 0, 0, "6F", "", "", 0},
    {"OUTS DX,WORD PTR CS:[ESI]", 0, 0, "66 2E 6F", "", "", 0},
    {"REP OUTS DX,DWORD PTR [ESI]", 0, 0, "F3 6F", "", "", 0},
    {"OUTS DX,BYTE PTR ES:[EDI]", 0, 0, "6E", "", "", 0},
    {"OUTS DX,DWORD PTR [EDI]", 0, 0, "6F", "", "", 0},
    {"REP OUTS DX,WORD PTR ES:[EDI]", 0, 0, "66 F3 6F", "", "", 0},
    {"OUTS DX,BYTE PTR CS:[EDI]", 0, 0, "", "", "Invalid segment register", kAtEnd},
    // The CPU refuses a load of CS; other segment loads keep their 8E form.
    {"MOV CS,WORD PTR [EAX]", 0, 0, "", "", "Invalid segment register", kAtEnd},
    {"MOV CS,AX", 0, 0, "", "", "Invalid segment register", kAtEnd},
    {"MOV DS,AX", 0, 0, "8E D8", "", "", 0},
    {"OUTS DX,BYTE PTR [EBX]", 0, 0, "", "", "Command does not support given operands", kAtEnd},
    {"INS BYTE PTR [ESI],DX", 0, 0, "", "", "Command does not support given operands", kAtEnd},
    // REPE/REPNE CMPS name their operands in CMPS's order.
    {"REPE CMPS BYTE PTR [ESI],BYTE PTR [EDI]", 0, 0, "F3 A6", "", "", 0},
    {"REPNE CMPS DWORD PTR FS:[ESI],DWORD PTR ES:[EDI]", 0, 0, "64 F2 A7", "", "", 0},
    {"REPE CMPS BYTE PTR [EDI],BYTE PTR [ESI]", 0, 0, "", "", "Command does not support given operands", kAtEnd},
    {"LES AX,[EBX]", 0, 0, "", "", "Different size of operands", kAtEnd},
    {"LES EAX,DWORD PTR [EBX]", 0, 0, "", "", "Bad operand size", kAtEnd},
    {"SETE EAX", 0, 0, "", "", "Bad operand size", kAtEnd},
    {"LGDT DWORD PTR [EAX]", 0, 0, "", "", "Bad operand size", kAtEnd},
    {"BOUND EAX,QWORD PTR [EBX]", 0, 0, "62 03", "", "", 0},
    {"BOUND EAX,DWORD PTR [EBX]", 0, 0, "", "", "Different size of operands", kAtEnd},
    {"MOV DS,AX", 0, 0, "8E D8", "", "", 0},
    {"MOV DS,EAX", 0, 0, "", "", "Command does not support given operands", kAtEnd},
    {"MOV EAX,SHORT 5", 0, 0, "C7 C0 05 00 00 00", "", "", 0},
    {"INC SHORT [EAX]", 0, 0, "", "", "Command does not support given operands", kAtEnd},
    {"PUSH SHORT 5", 0, 0, "", "", "Command does not support given operands", kAtEnd},
    // clang-format off
    // clang-format on
    // NEAR fits the one-byte, long and indirect near forms; SHORT only the one-byte form;
    // LONG the long and indirect near forms; FAR only the far forms.
    {"JMP NEAR 70", 0, 0, "EB 0A", "", "", 0},
    {"JMP SHORT 70", 0, 0, "EB 0A", "", "", 0},
    {"JMP NEAR [EAX]", 0, 0, "FF 20", "", "", 0},
    {"JMP LONG [EAX]", 0, 0, "FF 20", "", "", 0},
    {"JMP SHORT [EAX]", 0, 0, "", "", "Command does not support given operands", kAtEnd},
    {"JMP FAR 70", 0, 0, "", "", "Command does not support given operands", kAtEnd},
    {"JMP NEAR 1234:5678", 0, 0, "", "", "Command does not support given operands", kAtEnd},
    {"CALL FAR [EAX]", 0, 0, "FF 18", "", "", 0},
    {"CALL LONG 70", 0, 0, "E8 07 00 00 00", "", "", 0},
    // Scanner and operand parser messages come out at their own positions.
    {"MOV EAX,FFh", 0, 0, "", "", "Unknown identifier", 11},
    {"MOV EAX,100000000", 0, 0, "", "", "Constant does not fit into operand", 8},
    {"PUSH 1FFFFFFFF", 0, 0, "", "", "Constant does not fit into operand", 5},
    {"MOV EAX,[EBX+4294967296.]", 0, 0, "", "", "Constant does not fit into operand", 13},
    {"MOV EAX,0FFFFFFFF", 0, 0, "C7 C0 FF FF FF FF", "", "", 0},
    {"JMP SHORT", 0, 0, "", "", "Unrecognized operand", 9},
    {"FLD 1.5", 0, 0, "", "", "Floating-point numbers are not allowed in command", 7},
    // Encoder
    {"MOV EAX,[EBX]", 0, 0, "8B 03", "", "", 0},
    {"MOV EAX,[EBX+4]", 0, 0, "8B 83 04 00 00 00", "", "", 0},
    {"MOV EAX,[EBX+4]", 0, 1, "8B 43 04", "", "", 0},
    {"MOV EAX,[EBX-80]", 0, 1, "8B 43 80", "", "", 0},
    {"MOV EAX,[EBX-81]", 0, 1, "8B 83 7F FF FF FF", "", "", 0},
    {"MOV EAX,[EBX*4]", 0, 0, "8B 04 9D 00 00 00 00", "", "", 0},
    {"MOV EAX,[EBX*2]", 0, 0, "8B 04 1B", "", "", 0},
    {"MOV EAX,[EBX*2+7F]", 0, 0, "8B 84 1B 7F 00 00 00", "", "", 0},
    {"MOV EAX,[EBX*2+80]", 0, 0, "8B 04 5D 80 00 00 00", "", "", 0},
    {"MOV EAX,[EBX*0]", 0, 0, "8B 05 00 00 00 00", "", "", 0},
    {"MOV EAX,[ESP]", 0, 0, "8B 04 24", "", "", 0},
    {"MOV EAX,[EBP]", 0, 0, "8B 85 00 00 00 00", "", "", 0},
    {"MOV EAX,[EBP]", 0, 1, "8B 45 00", "", "", 0},
    {"MOV EAX,[ESP+EAX]", 0, 0, "8B 04 04", "", "", 0},
    {"MOV EAX,[EAX+ESP]", 0, 0, "8B 04 04", "", "", 0},
    {"MOV EAX,[ESP*2]", 0, 0, "", "", "Invalid indexing mode", kAtEnd},
    {"MOV EAX,[ESP+ESP]", 0, 0, "", "", "Invalid indexing mode", kAtEnd},
    {"MOV EAX,[EBP+ESI]", 0, 0, "8B 04 2E", "", "", 0},
    {"MOV EAX,[ESI+EBP]", 0, 0, "8B 04 2E", "", "", 0},
    {"MOV EAX,[EBP+ESI+4]", 0, 0, "8B 84 35 04 00 00 00", "", "", 0},
    {"MOV EAX,[1234]", 0, 0, "8B 05 34 12 00 00", "", "", 0},
    {"MOV EAX,DS:[1234]", 0, 0, "8B 05 34 12 00 00", "", "", 0},
    {"MOV EAX,ES:[1234]", 0, 0, "26 8B 05 34 12 00 00", "", "", 0},
    {"MOV EAX,SS:[EBP]", 0, 0, "8B 85 00 00 00 00", "", "", 0},
    {"MOV EAX,DS:[EBP]", 0, 0, "3E 8B 85 00 00 00 00", "", "", 0},
    {"MOV EAX,SS:[EAX]", 0, 0, "36 8B 00", "", "", 0},
    {"MOV EAX,DS:[EAX]", 0, 0, "8B 00", "", "", 0},
    {"MOV EAX,SS:[EAX*4]", 0, 0, "36 8B 04 85 00 00 00 00", "", "", 0},
    {"MOV EAX,DS:[EAX*4]", 0, 0, "8B 04 85 00 00 00 00", "", "", 0},
    {"MOV EAX,[EAX+CONST]", 0, 0, "8B 80 00 00 00 00", "FF FF 00 00 00 00", "", 0},
    {"MOV EAX,[EBX+CONST]", 0, 1, "8B 43 00", "FF FF 00", "", 0},
    {"MOV EAX,R32", 0, 0, "8B C0", "FF F8", "", 0},
    {"MOV R32,R32", 0, 0, "8B C0", "FF C0", "", 0},
    {"MOV EAX,[R32]", 0, 0, "8B 00", "FF F8", "", 0},
    {"MOV EAX,[EBX+R32*4]", 0, 0, "8B 04 83", "FF FF C7", "", 0},
    {"FLD FPU", 0, 0, "D9 C0", "FF F8", "", 0},
    {"MOV AL,R8", 0, 0, "8A C0", "FF F8", "", 0},
    {"MOV R16,R16", 0, 0, "66 8B C0", "FF FF C0", "", 0},
    {"PUSH R32", 0, 0, "50", "F8", "", 0},
    {"MOV EAX,[R32+4]", 0, 0, "8B 80 04 00 00 00", "FF F8 FF FF FF FF", "", 0},
    {"MOV EAX,FS:[R32]", 0, 0, "64 8B 00", "FF FF F8", "", 0},
    {"MOV EAX,[R32*2]", 0, 0, "8B 04 00", "FF FF C0", "", 0},
    {"MOV EAX,[EBP+CONST]", 0, 0, "8B 85 00 00 00 00", "FF FF 00 00 00 00", "", 0},
    {"MOV EAX,[ESP+EBP]", 0, 0, "8B 04 2C", "", "", 0},
    {"MOV EAX,[EBP*2]", 0, 0, "8B 84 2D 00 00 00 00", "", "", 0},
    {"MOV EAX,[EBP*2+80]", 0, 0, "8B 04 6D 80 00 00 00", "", "", 0},
    {"MOV AX,BX", 0, 0, "66 8B C3", "", "", 0},
    {"MOV AX,DS", 0, 0, "66 8C D8", "", "", 0},
    {"ARPL AX,BX", 0, 0, "63 D8", "", "", 0},
    {"ARPL EAX,EBX", 0, 0, "", "", "Different size of operands", kAtEnd},
    // Commands mended against the CPU; the bytes are NASM's.
    {"SFENCE", 0, 0, "0F AE F8", "", "", 0},
    {"PEXTRW EAX,MM1,3", 0, 0, "0F C5 C1 03", "", "", 0},
    {"PINSRW MM0,EAX,5", 0, 0, "0F C4 C0 05", "", "", 0},
    {"PINSRW MM0,WORD PTR [EAX],5", 0, 0, "0F C4 00 05", "", "", 0},
    {"INVLPG [EAX]", 0, 0, "0F 01 38", "", "", 0},
    {"ARPL [EAX],AX", 0, 0, "63 00", "", "", 0},
    {"PSRLQ MM6,30", 0, 0, "0F 73 D6 30", "", "", 0},
    {"MOV ESP,ES", 0, 0, "8C C4", "", "", 0},
    {"MOV SP,ES", 0, 0, "66 8C C4", "", "", 0},
    {"MOV [EAX],ES", 0, 0, "8C 00", "", "", 0},
    {"MOV WORD PTR [EAX],ES", 0, 0, "8C 00", "", "", 0},
    {"MOV DWORD PTR [EAX],ES", 0, 0, "", "", "Command does not support given operands", kAtEnd},
    {"MOV AL,ES", 0, 0, "", "", "Command does not support given operands", kAtEnd},
    {"SLDT AX", 0, 0, "66 0F 00 C0", "", "", 0},
    {"SLDT EAX", 0, 0, "0F 00 C0", "", "", 0},
    {"SLDT [EAX]", 0, 0, "0F 00 00", "", "", 0},
    {"SLDT DWORD PTR [EAX]", 0, 0, "", "", "Bad operand size", kAtEnd},
    {"STR EAX", 0, 0, "0F 00 C8", "", "", 0},
    {"STR AX", 0, 0, "66 0F 00 C8", "", "", 0},
    {"SMSW EAX", 0, 0, "0F 01 E0", "", "", 0},
    {"SMSW AX", 0, 0, "66 0F 01 E0", "", "", 0},
    {"SMSW WORD PTR [EAX]", 0, 0, "0F 01 20", "", "", 0},
    {"PUNPCKLBW MM0,[EAX]", 0, 0, "0F 60 00", "", "", 0},
    {"PUNPCKLBW MM0,DWORD PTR [EAX]", 0, 0, "0F 60 00", "", "", 0},
    {"PUNPCKLDQ MM0,QWORD PTR [EAX]", 0, 0, "0F 62 00", "", "", 0},
    {"PUNPCKLWD MM1,MM2", 0, 0, "0F 61 CA", "", "", 0},
    {"PUNPCKLWD MM1,WORD PTR [EAX]", 0, 0, "", "", "Bad operand size", kAtEnd},
    {"PSLLW [EAX],3", 0, 0, "", "", "Command does not support given operands", kAtEnd},
    {"INVLPG EAX", 0, 0, "", "", "Command does not support given operands", kAtEnd},
    {"MOV AL,-1", 0, 0, "C6 C0 FF", "", "", 0},
    {"MOV AL,-81", 0, 0, "C6 C0 7F", "", "", 0},
    {"MOV AL,1FF", 0, 0, "", "", "Constant does not fit into operand", kAtEnd},
    {"MOV WORD PTR [EAX],-10000", 0, 0, "66 C7 00 00 00", "", "", 0},
    {"MOV WORD PTR [EAX],-10001", 0, 0, "", "", "Constant does not fit into operand", kAtEnd},
    {"MOV [EAX],1", 0, 0, "", "", "Please specify operand size", kAtEnd},
    {"INC [EAX]", 0, 0, "", "", "Please specify operand size", kAtEnd},
    {"SHL [EAX],1", 0, 0, "", "", "Please specify operand size", kAtEnd},
    {"MOV BYTE PTR [EAX],1", 0, 0, "C6 00 01", "", "", 0},
    {"MOV WORD PTR [EAX],1", 0, 0, "66 C7 00 01 00", "", "", 0},
    {"MOV DWORD PTR [EAX],1", 0, 0, "C7 00 01 00 00 00", "", "", 0},
    {"PUSH 5", 0, 0, "68 05 00 00 00", "", "", 0},
    {"PUSH 5", 0, 2, "6A 05", "", "", 0},
    {"ADD EAX,1", 0, 2, "83 C0 01", "", "", 0},
    {"ADD EAX,80", 0, 2, "81 C0 80 00 00 00", "", "", 0},
    {"ADD EAX,-80", 0, 2, "83 C0 80", "", "", 0},
    {"ADD AX,1", 0, 2, "66 83 C0 01", "", "", 0},
    {"ADD EAX,CONST", 0, 2, "83 C0 00", "FF FF 00", "", 0},
    {"ENTER 10,2", 0, 0, "C8 10 00 02", "", "", 0},
    {"ENTER CONST,CONST", 0, 0, "C8 00 00 00", "FF 00 00 00", "", 0},
    {"PUSH ES", 0, 0, "06", "", "", 0},
    {"PUSH FS", 0, 0, "0F A0", "", "", 0},
    {"POP GS", 0, 0, "0F A9", "", "", 0},
    {"POP CS", 0, 0, "", "", "Unable to POP CS", kAtEnd},
    {"MOV EAX,CR0", 0, 0, "0F 20 C0", "", "", 0},
    {"MOV CR3,EAX", 0, 0, "0F 22 D8", "", "", 0},
    {"FLD ST(1)", 0, 0, "D9 C1", "", "", 0},
    {"FADD ST(2),ST", 0, 0, "DC C2", "", "", 0},
    {"FLD QWORD PTR [EAX]", 0, 0, "DD 00", "", "", 0},
    {"MOVQ MM0,MM1", 0, 0, "0F 6F C1", "", "", 0},
    {"PFADD MM0,MM1", 0, 0, "0F 0F C1 9E", "", "", 0},
    {"REP MOVSW", 0, 0, "66 F3 A5", "", "", 0},
    {"REP MOVS DWORD PTR ES:[EDI],DWORD PTR [ESI]", 0, 0, "F3 A5", "", "", 0},
    {"REP MOVS BYTE PTR [EDI],[ESI]", 0, 0, "F3 A4", "", "", 0},
    {"MOVS [EDI],[ESI]", 0, 0, "", "", "Please specify operand size", kAtEnd},
    {"SCASW", 0, 0, "66 AF", "", "", 0},
    {"LOCK ADD [EAX],EBX", 0, 0, "F0 01 18", "", "", 0},
    {"XLAT ES:[EBX+AL]", 0, 0, "26 D7", "", "", 0},
    {"JMP 70", 0, 0, "EB 0A", "", "", 0},
    {"JMP 0E5", 0, 0, "EB 7F", "", "", 0},
    {"JMP 0E6", 0, 0, "E9 7D 00 00 00", "", "", 0},
    // One-byte JMP targets reach from -26 to 229 (decimal) at address 100.
    {"JMP -1A", 0, 0, "EB 80", "", "", 0},
    {"JMP -1B", 0, 0, "E9 7C FF FF FF", "", "", 0},
    {"JMP 200", 0, 0, "E9 97 01 00 00", "", "", 0},
    {"JE 100", 0, 0, "0F 84 96 00 00 00", "", "", 0},
    {"JMP SHORT 200", 0, 0, "", "", "Relative jump out of range, use JMP LONG form", kAtEnd},
    {"JE SHORT 100", 0, 0, "", "", "Relative jump out of range, use JE LONG form", kAtEnd},
    {"CALL 70", 0, 0, "E8 07 00 00 00", "", "", 0},
    {"JMP -1", 0, 0, "EB 99", "", "", 0},
    {"JMP CONST", 0, 0, "EB 9A", "FF 00", "", 0},
    {"LOOP 200", 0, 0, "", "", "Command does not support given operands", kAtEnd},
    {"JECXZ 200", 0, 0, "", "", "Command does not support given operands", kAtEnd},
    {"LOOPD SHORT 200", 0, 0, "", "", "Relative jump out of range, use LOOPD LONG form", kAtEnd},
    {"LOOPD 200", 0, 0, "", "", "Command does not support given operands", kAtEnd},
    {"JCXZ SHORT 200", 0, 0, "", "", "Relative jump out of range, use JCXZ LONG form", kAtEnd},
    {"JMP FAR 1234:5678", 0, 0, "EA 78 56 00 00 34 12", "", "", 0},
    {"JMP 1234:5678", 0, 0, "EA 78 56 00 00 34 12", "", "", 0},
    {"CALL 1234:5678", 0, 0, "9A 78 56 00 00 34 12", "", "", 0},
    {"JMP 12345:5678", 0, 0, "", "", "Constant does not fit into operand", kAtEnd},
    {"JMP [EAX]", 0, 0, "FF 20", "", "", 0},
    {"JMP FAR [EAX]", 0, 0, "FF 28", "", "", 0},
    {"CALL EAX", 0, 0, "FF D0", "", "", 0},
    {"SETE AL", 0, 0, "0F 94 C0", "FF FF C7", "", 0},
    {"JCC 70", 0, 0, "70 0A", "F0 FF", "", 0},
    {"JMP NEAR 200", 0, 0, "E9 97 01 00 00", "", "", 0},
    {"JMP LONG 70", 0, 0, "E9 07 00 00 00", "", "", 0},
    // Sizes beyond a double word have no integer encoding.
    {"INC QWORD PTR [EAX]", 0, 0, "", "", "Bad operand size", kAtEnd},
    {"MOV EAX,EBX ; comment", 0, 0, "8B C3", "", "", 0},
    {"MOV EAX,BL ; comment", 0, 0, "", "", "Command does not support given operands", 11},
    // clang-format on
};

// Builds the default mask from the code text's layout of two hex digits plus a space per byte. "C7
// C0 01 00 00 00" has 17 characters, so i takes the values 0, 3, ..., 15 and gives six FF.
std::string allFf(const char* code) {
    std::string mask;
    for (size_t i = 0; i < std::strlen(code); i += 3) mask += i ? " FF" : "FF";
    return mask;
}

void checkCase(const Case& c) {
    // Names the line, attempt and constSize in any failure message, since one test runs the whole
    // table.
    SCOPED_TRACE(std::string("line \"") + c.line + "\" attempt " + std::to_string(c.attempt) + " constSize " +
                 std::to_string(c.constSize));
    AsmModel model;
    // Fills the model with 0xCC so a field Assemble leaves unwritten shows up as a wrong value
    // rather than passing as zero by chance. codeLength must be written even on errors.
    std::memset(&model, 0xCC, sizeof model);
    char error[256];
    // Fills the buffer with 'x' and no terminator, so the STREQ against "" below passes only if
    // Assemble writes the terminator itself on success.
    std::memset(error, 'x', sizeof error);
    // Every case runs at address 100. Jump bytes in the table such as "JMP 70" giving EB 0A are
    // relative to it: 0x70 - (0x100 + 2).
    const int result = Assemble(c.line, 100, &model, c.attempt, c.constSize, error);
    if (*c.code != '\0') {
        EXPECT_STREQ(error, "");
        // ASSERT returns from checkCase only, so EdgeCases goes on to the next case. It also keeps
        // hexText from reading bytes with a length of zero or less.
        ASSERT_GT(result, 0);
        EXPECT_EQ(model.codeLength, result);
        EXPECT_EQ(hexText(model.codeBytes, size_t(result)), c.code);
        // A blank mask field stands for all FF over the code's length, so only the rows with open
        // bits spell out their mask.
        EXPECT_EQ(hexText(model.maskBytes, size_t(result)), *c.mask ? std::string(c.mask) : allFf(c.code));
    } else if (*c.message == '\0') {
        EXPECT_EQ(result, 0);
        EXPECT_STREQ(error, "");
        EXPECT_EQ(model.codeLength, 0);
    } else {
        EXPECT_STREQ(error, c.message);
        // A kAtEnd error points to the end of the command part, before any ';' comment. For "MOV
        // EAX,BL ; comment" that is 11.
        const char* comment = std::strchr(c.line, ';');
        const int end = comment ? int(comment - c.line) : int(std::strlen(c.line));
        // An error's return value is minus its position. "FOO" fails at 3 and returns -3; "MOV"
        // with too few operands fails at the end and returns -3 too.
        EXPECT_EQ(result, -(c.position == kAtEnd ? end : c.position));
        EXPECT_EQ(model.codeLength, 0);
    }
}

// VB_SetOptions sets global state. Each test sets it first, so the order in which tests run does
// not change what they expect.
TEST(Assemble, EdgeCases) {
    VB_SetOptions(0, 0, 0, 1);
    for (const Case& c : kCases) checkCase(c);
}

// Names that the XMM-era rows share with older rows keep the older rows' messages; names
// only those rows bear get messages from them alone.
const Case kXmmEraNames[] = {
    // clang-format off
    {"NOP", 2, 0, "", "", "Unrecognized command", 3},
    {"NOP EAX,EBX,ECX", 0, 0, "", "", "Too many operands", kAtEnd},
    {"PUNPCKLWD MM1,MM2", 1, 0, "", "", "Unrecognized command", 10},
    {"PUNPCKLWD XMM1,XMM2", 0, 0, "66 0F 61 CA", "", "", 0},
    {"PUNPCKLWD XMM1", 0, 0, "", "", "Too few operands", kAtEnd},
    {"PUNPCKLWD MM1,EAX", 0, 0, "", "", "Command does not support given operands", kAtEnd},
    {"MOVSS XMM0,EAX", 0, 0, "", "", "Command does not support given operands", kAtEnd},
    {"MOVSS XMM0", 0, 0, "", "", "Too few operands", kAtEnd},
    {"MOVSS", 0, 0, "", "", "Too few operands", kAtEnd},
    {"MOVSS XMM0,XMM1,XMM2", 0, 0, "", "", "Too many operands", kAtEnd},
    {"MOVSS XMM0,XMM1", 0, 0, "F3 0F 10 C1", "", "", 0},
    {"MOVSS XMM0,XMM1", 2, 0, "", "", "Unrecognized command", 6},
    {"SQRTSS XMM0,QWORD PTR [EAX]", 0, 0, "", "", "Bad operand size", kAtEnd},
    // clang-format on
};

// Uses checkCase for a second table, so its rows follow the same three-way outcome rules.
TEST(Assemble, XmmEraNamesKeepOlderMessages) {
    VB_SetOptions(0, 0, 0, 1);
    for (const Case& c : kXmmEraNames) checkCase(c);
}

// Describes the relative field of a jump as Assemble reports it. jumpSize is the field's width in
// bytes, or 0 for a command without one. jumpPosition is the byte where the field starts.
// jumpOffset is the target minus the command's length; for a command that is not a jump it is
// minus the length, as for NOP with -1.
struct JumpCase {
    const char* line;
    unsigned address;
    const char* code;
    int jumpSize;
    int jumpOffset;
    int jumpPosition;
};

//  line        address       code                 jumpSize jumpOffset jumpPosition
const JumpCase kJumpCases[] = {
    // clang-format off
    {"NOP", 100, "90", 0, -1, 1},
    {"JMP 70", 0, "EB 00", 1, 110, 1},
    {"JMP 70", 1000, "E9 83 FC FF FF", 4, 0x70 - 5, 1},
    {"JMP 10", 0xFFFFFFF0u, "EB 1E", 1, 0x10 - 2, 1},
    {"JE 100", 100, "0F 84 96 00 00 00", 4, 0x100 - 6, 2},
    {"LOOP 70", 100, "67 E2 09", 1, 0x70 - 3, 2},
    {"CALL 70", 0, "E8 00 00 00 00", 4, 0x70 - 5, 1},
    {"MOV EAX,1", 100, "C7 C0 01 00 00 00", 0, -6, 6},
    // clang-format on
};

// At address 1000, "JMP 70" takes the long form: 0x70 - (1000 + 5) = -893, so the field is 83 FC
// FF FF. jumpOffset is 0x70 - 5, which does not depend on the address.
TEST(Assemble, JumpFields) {
    VB_SetOptions(0, 0, 0, 1);
    for (const JumpCase& c : kJumpCases) {
        SCOPED_TRACE(std::string("line \"") + c.line + "\" at " + std::to_string(c.address));
        // At address 0 the bytes hold a zero displacement ("EB 00") while jumpOffset still holds
        // 110, the value a later placement would need.
        AsmModel model{};
        char error[256];
        const int result = Assemble(c.line, c.address, &model, 0, 0, error);
        ASSERT_GT(result, 0) << error;
        EXPECT_EQ(hexText(model.codeBytes, size_t(result)), c.code);
        EXPECT_EQ(model.jumpSize, c.jumpSize);
        EXPECT_EQ(model.jumpOffset, c.jumpOffset);
        // For "JE 100" the field starts after the two bytes 0F 84, so jumpPosition is 2. For "LOOP
        // 70" it starts after 67 E2, also 2.
        EXPECT_EQ(model.jumpPosition, c.jumpPosition);
    }
}

// AssembleWith: address 0 as a real place, bare sized names as the 32-bit forms, and the 16-bit
// forms the listing writes behind 66.
TEST(Assemble, AssembleWithOptions) {
    // Options here go through AssembleWith's last argument. The global options are still set
    // first, since AssembleWith runs under them.
    VB_SetOptions(0, 0, 0, 1);
    const struct {
        const char* line;
        unsigned address;
        int options;
        const char* code;     // empty for an error
        const char* message;  // on error
    } cases[] = {
        // clang-format off
        // line          address  options                          code                  message
        {"JMP 70",       0,       AsmAnyAddress,                   "EB 6E",              ""},
        {"JMP 1000",     0,       AsmAnyAddress,                   "E9 FB 0F 00 00",     ""},
        {"JMP 1000",     0,       0,                               "EB 00",              ""},
        {"CALL 70",      0,       AsmAnyAddress,                   "E8 6B 00 00 00",     ""},
        {"LOOP 1000",    0,       AsmAnyAddress,                   "",                   "Relative jump out of range"},
        {"LOOP 1000",    100,     0,                               "",                   "Command does not support given operands"},
        {"JMP SHORT 1000", 0,     AsmAnyAddress,                   "",                   "Relative jump out of range, use JMP LONG form"},
        {"JMP 10",       100,     AsmAnyAddress,                   "EB AA",              ""},
        {"JMP 10",       0x100,   AsmAnyAddress,                   "E9 0B FF FF FF",     ""},
        {"PUSHA",        100,     0,                               "66 60",              ""},
        {"PUSHA",        100,     AsmBareNames32,                  "60",                 ""},
        {"PUSHAW",       100,     AsmBareNames32,                  "66 60",              ""},
        {"PUSHAD",       100,     AsmBareNames32,                  "60",                 ""},
        {"POPF",         100,     AsmBareNames32,                  "9D",                 ""},
        {"IRET",         100,     AsmBareNames32,                  "CF",                 ""},
        {"LOOP 0",       0,       AsmAnyAddress | AsmBareNames32,  "E2 FE",              ""},
        {"LOOPE 0",      0,       AsmAnyAddress | AsmBareNames32,  "E1 FE",              ""},
        {"LOOPNZ 0",     0,       AsmAnyAddress | AsmBareNames32,  "E0 FE",              ""},
        {"LOOPW 0",      0,       AsmAnyAddress | AsmBareNames32,  "67 E2 FD",           ""},
        {"JCXZ 0",       0,       AsmAnyAddress | AsmBareNames32,  "67 E3 FD",           ""},
        {"CBW",          100,     AsmBareNames32,                  "66 98",              ""},
        {"CALL AX",      100,     AsmWordForms,                    "66 FF D0",           ""},
        {"CALL AX",      100,     0,                               "",                   "Command does not support given operands"},
        {"JMP AX",       100,     AsmWordForms,                    "66 FF E0",           ""},
        {"CALL WORD PTR [EAX]", 100, AsmWordForms,                 "66 FF 10",           ""},
        {"JMP WORD PTR [EAX]", 100, AsmWordForms,                  "66 FF 20",           ""},
        {"CALL EAX",     100,     AsmWordForms,                    "FF D0",              ""},
        {"JMP [EAX]",    100,     AsmWordForms,                    "FF 20",              ""},
        {"CALL BYTE PTR [EAX]", 100, AsmWordForms,                 "",                   "Command does not support given operands"},
        {"CALL FAR DWORD PTR [ECX]", 100, AsmWordForms,            "66 FF 19",           ""},
        {"CALL FAR DWORD PTR [ECX]", 100, 0,                       "",                   "Command does not support given operands"},
        {"JMP FAR DWORD PTR [ECX]", 100, AsmWordForms,             "66 FF 29",           ""},
        {"JMP FAR FWORD PTR [ECX]", 100, AsmWordForms,             "FF 29",              ""},
        {"LGS DX,[EDX+45]", 100,  AsmWordForms | AsmShortest,      "66 0F B5 52 45",     ""},
        {"LGS DX,[EDX+45]", 100,  0,                               "",                   "Different size of operands"},
        {"LDS DX,DWORD PTR [EAX]", 100, AsmWordForms,              "66 C5 10",           ""},
        {"LES DX,[EAX]", 100,     AsmWordForms,                    "66 C4 10",           ""},
        {"LSS DX,[EAX]", 100,     AsmWordForms,                    "66 0F B2 10",        ""},
        {"LFS DX,[EAX]", 100,     AsmWordForms,                    "66 0F B4 10",        ""},
        {"LFS EDX,FWORD PTR [EAX]", 100, AsmWordForms,             "0F B4 10",           ""},
        {"LDS DX,FWORD PTR [EAX]", 100, AsmWordForms,              "",                   "Bad operand size"},
        {"LDS EDX,DWORD PTR [EAX]", 100, AsmWordForms,             "",                   "Bad operand size"},
        {"LDS AL,[EAX]", 100,     AsmWordForms,                    "",                   "Bad operand size"},
        {"LDS AL,[EAX]", 100,     0,                               "",                   "Bad operand size"},
        // clang-format on
    };
    // As the rows show, AsmAnyAddress makes address 0 a real place: "JMP 70" becomes EB 6E, since
    // 0x70 - 2 = 0x6E. Without it, "JMP 1000" at 0 gives EB 00. AsmBareNames32 drops the 66 from
    // bare names such as PUSHA. AsmWordForms opens 16-bit CALL, JMP and far-pointer loads.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("line \"") + c.line + "\" at " + std::to_string(c.address) + " options " +
                     std::to_string(c.options));
        AsmModel model{};
        char error[256];
        // attempt 0 and constSize 0 throughout, so each row checks the first encoding an option
        // allows. The LGS row also passes AsmShortest to get the one-byte displacement.
        const int result = AssembleWith(c.line, c.address, &model, 0, 0, error, c.options);
        if (*c.code != '\0') {
            ASSERT_GT(result, 0) << error;
            EXPECT_EQ(hexText(model.codeBytes, size_t(result)), c.code);
        } else {
            // Only the sign is checked on failure; positions are covered by the EdgeCases table.
            EXPECT_LT(result, 0);
            EXPECT_STREQ(error, c.message);
        }
    }
}

// With the first VB_SetOptions argument set to 1, BOUND takes the DWORD size for its memory
// operand and refuses QWORD, the reverse of the EdgeCases rows for the same lines.
TEST(Assemble, IdealSyntaxHalvesNoBoundsSize) {
    struct IdealCase {
        const char* line;
        const char* code;
        const char* message;
    };
    //  line                           code     message
    const IdealCase cases[] = {
        // clang-format off
        {"BOUND EAX,QWORD PTR [EBX]", "", "Different size of operands"},
        {"BOUND EAX,DWORD PTR [EBX]", "62 03", ""},
        // clang-format on
    };
    // Set inside the test and reset at its end, so later tests still see the default state.
    VB_SetOptions(1, 0, 0, 1);
    for (const IdealCase& c : cases) {
        SCOPED_TRACE(c.line);
        AsmModel model{};
        char error[256];
        const int result = Assemble(c.line, 100, &model, 0, 0, error);
        if (*c.code) {
            ASSERT_GT(result, 0) << error;
            EXPECT_EQ(hexText(model.codeBytes, size_t(result)), c.code);
        } else {
            EXPECT_LT(result, 0);
            EXPECT_STREQ(error, c.message);
        }
    }
    // Restores the state every other test in this file sets for itself.
    VB_SetOptions(0, 0, 0, 1);
}

// Each row leaves at least one of text, model and error null; the last row nulls all three. Every
// combination must return 0.
TEST(Assemble, NullArguments) {
    struct NullCase {
        bool text;
        bool model;
        bool error;
    };
    //  text   model  error
    const NullCase cases[] = {
        // clang-format off
        {false, true, true},
        {true, false, true},
        {true, true, false},
        {false, false, false},
        // clang-format on
    };
    for (const NullCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.text) + std::to_string(c.model) + std::to_string(c.error));
        AsmModel model;
        // Filled with 0xCC so the codeLength check below only passes if Assemble writes 0 into a
        // model it was given, even when another argument is null.
        std::memset(&model, 0xCC, sizeof model);
        // Starts as "untouched" so the check below only passes if Assemble writes its message into
        // a buffer it was given, even though the text or model is missing.
        char error[256] = "untouched";
        const int result =
            Assemble(c.text ? "NOP" : nullptr, 100, c.model ? &model : nullptr, 0, 0, c.error ? error : nullptr);
        EXPECT_EQ(result, 0);
        if (c.error) {
            EXPECT_STREQ(error, "Internal VARNOKE error");
        }
        if (c.model) {
            EXPECT_EQ(model.codeLength, 0);
        }
    }
}

// Nothing is written past the 48-byte model, and messages stay within 64 characters.
TEST(Assemble, StaysInsideBuffers) {
    // Lines picked for long output: prefixes, a segment override, SIB and 32-bit displacement with
    // an immediate; an out-of-range message that names the command; and a long unknown name after
    // a prefix.
    const char* lines[] = {
        "LOCK ADD WORD PTR ES:[EAX*4+12345678],1234",
        "JMP SHORT 200",
        "REPNE ABCDEFGHIJKLMNOP 1",
        "LOOPD SHORT 12345678",
        "IMUL AX,WORD PTR FS:[EBX+ECX*8+12345678],1234",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        // The guard sits directly after the model in one object, so any write past
        // sizeof(AsmModel) through &box.model lands in guard. unsigned char needs no padding
        // between them.
        struct {
            AsmModel model;
            unsigned char guard[16];
        } box;
        // 0xA5 is the pattern every guard byte must still hold after the call.
        std::memset(&box, 0xA5, sizeof box);
        char error[300];
        // Filled with non-zero 0x5A, so strlen below stops only at a terminator Assemble wrote.
        std::memset(error, 0x5A, sizeof error);
        Assemble(line, 100, &box.model, 0, 0, error);
        for (unsigned char g : box.guard) EXPECT_EQ(g, 0xA5);
        EXPECT_LE(std::strlen(error), 64u);
        // The buffer's last byte stays 0x5A, so the message and its terminator never reach the far
        // end of the 300 bytes.
        EXPECT_EQ(static_cast<unsigned char>(error[299]), 0x5A);
    }
}

TEST(Assemble, AllocatesNothingPerCall) {
    AsmModel model;
    char error[256];
    // This first call is left out of the count; only the later calls must allocate nothing.
    Assemble("NOP", 100, &model, 0, 0, error);  // the name index is built once, on first use
    std::vector<const char*> lines;
    // Takes every line from both tables, successes and errors alike, so each path in Assemble is
    // measured.
    for (const Case& c : kCases) lines.push_back(c.line);
    for (const Case& c : kXmmEraNames) lines.push_back(c.line);
    // Taken after the vector is filled, since push_back allocates. Nothing between here and the
    // check below may allocate except Assemble.
    const long before = gAllocations.load();
    for (const char* line : lines) {
        // Three attempts with constSize 3 reach later encodings and the "does not support" and
        // "Unrecognized" error paths that attempt 0 does not reach.
        for (int attempt = 0; attempt < 3; ++attempt) Assemble(line, 100, &model, attempt, 3, error);
    }
    // Equal counts mean none of the Assemble calls above went through operator new.
    EXPECT_EQ(gAllocations.load(), before);
}

}  // namespace
