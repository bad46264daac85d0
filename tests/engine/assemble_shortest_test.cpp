// AsmShortest finds in one call what a walk over every attempt and constSize finds: the
// shortest encoding, the first of equal length. Checked over the listed real-code corpus
// and a table of lines whose shortest form comes from a later row or a short constant.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_api.h"
#include "tests/support/corpus.h"
#include "tests/support/listing_for_assembly.h"
#include "tests/support/sanitizer_build.h"

namespace {

constexpr int kOptions = AsmAnyAddress | AsmBareNames32;
constexpr int kMaxAttempts = 16;

// The walk: attempt 0 with full constants first, then every attempt and constSize, keeping
// a strictly shorter result; an attempt that fits with no constSize ends the walk.
int walkShortest(const char* line, unsigned address, AsmModel& best) {
    char error[256];
    best = AsmModel{};
    const int first = AssembleWith(line, address, &best, 0, 0, error, kOptions);
    if (first <= 0) return first;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        bool anyFits = false;
        for (int constSize = 0; constSize < 4; ++constSize) {
            AsmModel candidate{};
            const int n = AssembleWith(line, address, &candidate, attempt, constSize, error, kOptions);
            if (n <= 0) continue;
            anyFits = true;
            if (n < best.codeLength) best = candidate;
        }
        if (!anyFits) break;
    }
    return best.codeLength;
}

void expectSame(const char* line, unsigned address) {
    AsmModel walked;
    const int expected = walkShortest(line, address, walked);
    AsmModel direct{};
    char error[256];
    const int got = AssembleWith(line, address, &direct, 0, 0, error, kOptions | AsmShortest);
    ASSERT_EQ(got, expected) << line << ": " << error;
    if (got <= 0) return;
    EXPECT_EQ(std::memcmp(direct.codeBytes, walked.codeBytes, size_t(got)), 0) << line;
    EXPECT_EQ(std::memcmp(direct.maskBytes, walked.maskBytes, size_t(got)), 0) << line;
    EXPECT_EQ(direct.jumpSize, walked.jumpSize) << line;
    EXPECT_EQ(direct.jumpPosition, walked.jumpPosition) << line;
}

TEST(AssembleShortest, TellingLines) {
    const char* lines[] = {
        "MOV EAX,1",
        "ADD EAX,1",
        "ADD DWORD PTR [EBX+4],1",
        "MOV EAX,[EBP+8]",
        "PUSH 5",
        "JMP 401005",
        "JMP 12345678",
        "JE 401080",
        "JE 500000",
        "LOOP 401000",
        "MOV EAX,[ESP]",
        "LEA EAX,[EAX*2]",
        "TEST EAX,ECX",
        "XCHG EAX,ECX",
        "IMUL EAX,EBX,5",
        "MOV EAX,CONST 5",
        "CMP BYTE PTR [EAX+CONST 1],CONST 2",
        "FOO",
        "MOV EAX,",
        "JMP SHORT 500000",
        "CALL 401000",
        "AND ESP,FFFFFFF0",
        "SHL EAX,1",
        "NOP",
    };
    for (const char* line : lines) expectSame(line, 0x401000);
}

TEST(AssembleShortest, RealCodeListing) {
    const int stride = kovrel::testing::kAddressSanitizer ? 16 : 1;
    DisasmRecord record;
    unsigned address = 0x401000;
    int compared = 0;
    VB_SetOptions(0, 0, 0, 1);
    for (const auto& chunk : kovrel::testing::loadDefaultCorpus()) {
        for (size_t at = 0; at < chunk.size();) {
            const int length = Disasm(chunk.data() + at, unsigned(chunk.size() - at), address, &record, 3);
            if (record.errorCode == 0 && (compared++ % stride) == 0) {
                const std::string line = kovrel::testing::withLeadingZeros(record.commandText);
                expectSame(line.c_str(), address);
                if (HasFatalFailure()) return;
            }
            at += size_t(length);
            address += unsigned(length);
        }
    }
    EXPECT_GT(compared, 10000);
}

}  // namespace
