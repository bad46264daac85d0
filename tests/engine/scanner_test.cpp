/*
 * Tests the scanner as a caller uses it: StartScan fixes the line and resets the cursor, then each
 * NextToken call fills the ScanState with one token's kind, value and text, and the cursor is read
 * back through ScanPosition. Tables of inputs give the full token sequence, the error message and
 * cursor for bad input, and which registers exist in each code mode. Further tests check the
 * identifier length limit, the token text and cursor, the repeated end token, the name tables and
 * the reset between lines. The names flag decides whether an unknown word is accepted as a TokName
 * or becomes an "Unknown identifier" error.
 */
#include "engine/scanner.h"
#include "engine/instruction_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zandrel;

namespace {

// One scanned token reduced to what the tables compare: its kind and the scanner's tokenValue,
// with the text left out.
struct Tok {
    TokenKind kind;
    int value;
};

// Lets EXPECT_EQ compare whole token vectors, since two tokens match only when both kind and value
// agree.
bool operator==(const Tok& a, const Tok& b) { return a.kind == b.kind && a.value == b.value; }

// Renders tokens as "(kind,value)" pairs with the kind as its enum number, so a failing case
// prints the whole sequence it got and the one it expected.
std::string show(const std::vector<Tok>& tokens) {
    std::string out;
    for (const Tok& t : tokens) {
        out += '(';
        out += std::to_string(t.kind);
        out += ',';
        out += std::to_string(t.value);
        out += ')';
    }
    return out;
}

// Scans until the end or an error, which is included.
std::vector<Tok> scanAll(ScanState& s, const char* line, bool names) {
    // Each call restarts the state on the new line, so one ScanState can be reused across cases.
    StartScan(s, line);
    std::vector<Tok> tokens;
    // The 100-token cap ends the loop even if the scanner never produces TokEnd or TokError, so a
    // looping scanner fails the test instead of hanging it.
    for (int guard = 0; guard < 100; ++guard) {
        NextToken(s, names);
        tokens.push_back({s.tokenKind, s.tokenValue});
        // Stopping here means the last element is always the end or the error token, which the
        // callers rely on when they check the result's last element or the final state.
        if (s.tokenKind == TokEnd || s.tokenKind == TokError) break;
    }
    return tokens;
}

// Packs a two-character operator into one value, as the scanner reports it: P('<', '<') is 60 *
// 256 + 60 = 15420.
constexpr int P(char a, char b) { return a * 256 + b; }

// One row of the sequence table: an input line, the names flag passed to every NextToken, and the
// tokens expected before the end.
struct SequenceCase {
    const char* input;
    bool names;
    std::vector<Tok> tokens;  // TokEnd at the end is implied
};

// input                      names  tokens
const SequenceCase kSequences[] = {
    // clang-format off
    {"10",                       false, {{TokInteger, 16}}},
    {"10.",                      false, {{TokInteger, 10}}},
    {"10h",                      false, {{TokInteger, 16}}},
    {"10H",                      false, {{TokInteger, 16}}},
    {"0x10",                     false, {{TokInteger, 16}}},
    {"0X10",                     false, {{TokInteger, 16}}},
    {"0FFh",                     false, {{TokInteger, 255}}},
    {"0ffffffffh",               false, {{TokInteger, -1}}},
    {"0FFFFFFFF",                false, {{TokInteger, -1}}},
    {"000000000001",             false, {{TokInteger, 1}}},
    {"4294967295.",              false, {{TokInteger, -1}}},
    {"0000004294967295.",        false, {{TokInteger, -1}}},
    {"123456789012.5",           false, {{TokFloat, 0}}},
    {"10G",                      true,  {{TokInteger, 16}, {TokName, 1}}},
    {"10.h",                     true,  {{TokInteger, 10}, {TokName, 1}}},
    {"1.5",                      false, {{TokFloat, 0}}},
    {"1.E5",                     false, {{TokFloat, 0}}},
    {"2.5E-3",                   false, {{TokFloat, 0}}},
    {"1.0E123456789012",         false, {{TokFloat, 0}}},
    {"1.5 +",                    false, {{TokFloat, 0}, {TokPunct, '+'}}},
    {"'A'",                      false, {{TokInteger, 65}}},
    {"'\\''",                    false, {{TokInteger, 39}}},
    {"'\\n'",                    false, {{TokInteger, 110}}},
    {"';' ;x",                   false, {{TokInteger, ';'}}},
    {"'\xC4'",                   false, {{TokInteger, 0xC4}}},
    {"ST",                       false, {{TokFpuReg, 0}}},
    {"ST0",                      false, {{TokFpuReg, 0}}},
    {"ST(0)",                    false, {{TokFpuReg, 0}}},
    {"ST ( 0 )",                 false, {{TokFpuReg, 0}}},
    {"ST(0.)",                   false, {{TokFpuReg, 0}}},
    {"st(7),ST(0x3)",            false, {{TokFpuReg, 7}, {TokPunct, ','}, {TokFpuReg, 3}}},
    {"ST ,ST1",                  false, {{TokFpuReg, 0}, {TokPunct, ','}, {TokFpuReg, 1}}},
    {"FPU ST7",                  false, {{TokFpuReg, 8}, {TokFpuReg, 7}}},
    {"DWORD PTR",                false, {{TokSize, 4}}},
    {"dword ptr",                false, {{TokSize, 4}}},
    {"DWORD",                    false, {{TokSize, 4}}},
    {"byte word fword qword tbyte", false, {{TokSize, 1}, {TokSize, 2}, {TokSize, 6}, {TokSize, 8}, {TokSize, 10}}},
    {"DWORD PTRX",               true,  {{TokSize, 4}, {TokName, 4}}},
    {"DWORD PTR PTR",            false, {{TokSize, 4}, {TokPtr, 0}}},
    {"BYTE PTR[EAX]",            false, {{TokSize, 1}, {TokPunct, '['}, {TokReg32, 0}, {TokPunct, ']'}}},
    {"LOCAL.1",                  false, {{TokLocal, 1}}},
    {"LOCAL . 12",               false, {{TokLocal, 12}}},
    {"ARG.4294967295",           false, {{TokArg, -1}}},
    {"arg.10+",                  false, {{TokArg, 10}, {TokPunct, '+'}}},
    {"LOCAL",                    true,  {{TokName, 5}}},
    {"LOCAL 1",                  true,  {{TokName, 5}, {TokInteger, 1}}},
    {"[EAX][EBX]",               false, {{TokPunct, '['}, {TokReg32, 0}, {TokPunct, '+'}, {TokReg32, 3}, {TokPunct, ']'}}},
    {"] [",                      false, {{TokPunct, '+'}}},
    {"] x",                      true,  {{TokPunct, ']'}, {TokName, 1}}},
    {"<<>=&&",                   false, {{TokPunct, P('<', '<')}, {TokPunct, P('>', '=')}, {TokPunct, P('&', '&')}}},
    {"|| == != <= >>",           false, {{TokPunct, P('|', '|')}, {TokPunct, P('=', '=')}, {TokPunct, P('!', '=')},
                                         {TokPunct, P('<', '=')}, {TokPunct, P('>', '>')}}},
    {"< = &",                    false, {{TokPunct, '<'}, {TokPunct, '='}, {TokPunct, '&'}}},
    {"\xB0\xA1",                 false, {{TokPunct, 0xB0}, {TokPunct, 0xA1}}},
    {"; comment",                false, {}},
    {"  EAX\t; x",               false, {{TokReg32, 0}}},
    {"al cl dl bl ah ch dh bh r8", false, {{TokReg8, 0}, {TokReg8, 1}, {TokReg8, 2}, {TokReg8, 3}, {TokReg8, 4},
                                         {TokReg8, 5}, {TokReg8, 6}, {TokReg8, 7}, {TokReg8, 8}}},
    {"SP R16 ESP R32",           false, {{TokReg16, 4}, {TokReg16, 8}, {TokReg32, 4}, {TokReg32, 8}}},
    {"ES CS SS DS FS GS",        false, {{TokSegReg, 0}, {TokSegReg, 1}, {TokSegReg, 2}, {TokSegReg, 3},
                                         {TokSegReg, 4}, {TokSegReg, 5}}},
    {"MM3 MMX CR0 CRX DR7 DRX",  false, {{TokMmxReg, 3}, {TokMmxReg, 8}, {TokCtrlReg, 0}, {TokCtrlReg, 8},
                                         {TokDbgReg, 7}, {TokDbgReg, 8}}},
    {"XMM0 xmm7 XMM XMM8",       true,  {{TokXmmReg, 0}, {TokXmmReg, 7}, {TokXmmReg, 8}, {TokName, 4}}},
    {"XMMWORD PTR oword DQWORD ptr [", false, {{TokSize, 16}, {TokSize, 16}, {TokSize, 16}, {TokPunct, '['}}},
    {"YMM0 ymm7 YMM YMMX",       true,  {{TokYmmReg, 0}, {TokYmmReg, 7}, {TokYmmReg, 8}, {TokName, 4}}},
    {"YMMWORD PTR qqword ptr [", false, {{TokSize, 32}, {TokSize, 32}, {TokPunct, '['}}},
    {"SHORT LONG NEAR FAR",      false, {{TokJumpModifier, ModShort}, {TokJumpModifier, ModLong},
                                         {TokJumpModifier, ModNear}, {TokJumpModifier, ModFar}}},
    {"REP REPE REPZ REPNE REPNZ LOCK", false, {{TokRep, 0}, {TokRepe, 0}, {TokRepe, 0}, {TokRepne, 0},
                                         {TokRepne, 0}, {TokLock, 0}}},
    {"PTR CONST offset",         false, {{TokPtr, 0}, {TokAnyConst, 0}, {TokAnyConst, 0}}},
    // clang-format on
    {"EIP SIGNED UNSIGNED CHAR FLOAT DOUBLE FLOAT10 STRING UNICODE MSG",
     false,
     // clang-format off
                                        {{TokReserved, 0}, {TokReserved, 0}, {TokReserved, 0}, {TokReserved, 0},
                                         {TokReserved, 0}, {TokReserved, 0}, {TokReserved, 0}, {TokReserved, 0},
                                         {TokReserved, 0}, {TokReserved, 0}}},
    {"MOV foo_1 @x _",           true,  {{TokName, 3}, {TokName, 5}, {TokName, 2}, {TokName, 1}}},
    {"FFh EAXX ST8",             true,  {{TokName, 3}, {TokName, 4}, {TokName, 3}}},
    // clang-format on
};

// Every row must produce exactly its listed tokens followed by TokEnd with value 0, so any extra,
// missing or merged token fails.
TEST(ScannerTest, TokenSequences) {
    for (const SequenceCase& c : kSequences) {
        ScanState s;
        std::vector<Tok> expected = c.tokens;
        // The table leaves out the end token, so it is appended here before comparing.
        expected.push_back({TokEnd, 0});
        const std::vector<Tok> got = scanAll(s, c.input, c.names);
        EXPECT_EQ(got, expected) << "input: " << c.input << " got " << show(got) << " expected " << show(expected);
        // An unexpected error already fails the comparison, so this line only adds the scanner's
        // own message to the report.
        if (!got.empty() && got.back().kind == TokError) ADD_FAILURE() << c.input << ": " << AsmErrorText(s.tokenError);
    }
}

// One row of the error table: input, names flag, the expected AsmErrorText message, and where the
// cursor stands after the error.
struct ErrorCase {
    const char* input;
    bool names;
    const char* message;
    // For an oversized constant the cursor stays on the number's first character: "ARG.
    // 99999999999" stops at 5, just past "ARG. ".
    int position;  // characters before the cursor
};

// input             names  message                                      position
const ErrorCase kErrors[] = {
    // clang-format off
    {"FFh",             false, "Unknown identifier",                        3},
    {"foo  ,",          false, "Unknown identifier",                        5},
    {"LOCAL 1",         false, "Unknown identifier",                        6},
    {"EAX ARG",         false, "Unknown identifier",                        7},
    {"0x10h",           false, "Please don't mix 0xXXXX and XXXXh forms",   4},
    {"0x",              false, "Hexadecimal digits after 0x... expected",   2},
    {"0xG",             false, "Hexadecimal digits after 0x... expected",   2},
    {"1A.",             false, "Not a decimal number",                      2},
    {"0x1.",            false, "Not a decimal number",                      3},
    {"1.E+5",           false, "Invalid exponent",                          3},
    {"1.5E",            false, "Invalid exponent",                          4},
    {"2.5e-x",          false, "Invalid exponent",                          5},
    {"''",              false, "Empty character constant",                  1},
    {"'AB'",            false, "Unterminated character constant",           2},
    {"'",               false, "Unterminated character constant",           1},
    {"'\\",             false, "Unterminated character constant",           1},
    {"'A",              false, "Unterminated character constant",           2},
    {"'\\nx'",          false, "Unterminated character constant",           3},
    {"ST(8)",           false, "FPU registers have indexes 0 to 7",         4},
    {"ST(EAX)",         false, "FPU registers have indexes 0 to 7",         6},
    {"ST(0FFFFFFFFh)",  false, "FPU registers have indexes 0 to 7",         13},
    {"ST()",            false, "FPU registers have indexes 0 to 7",         4},
    {"ST(",             false, "FPU registers have indexes 0 to 7",         3},
    {"ST(foo)",         false, "FPU registers have indexes 0 to 7",         6},
    {"ST(1",            false, "Closing parenthesis expected",              4},
    {"ST(1 2)",         false, "Closing parenthesis expected",              6},
    {"ST(ST(1))",       false, "FPU registers have indexes 0 to 7",         8},
    {"ST(ST)",          false, "FPU registers have indexes 0 to 7",         5},
    {"ST(1 ST)",        false, "Closing parenthesis expected",              7},
    {"ST(ST(ST(9",      false, "FPU registers have indexes 0 to 7",         10},
    {"<&",              false, "Syntax error",                              1},
    {"100000000",       false, "Constant does not fit into operand",        0},
    {"1FFFFFFFF",       false, "Constant does not fit into operand",        0},
    {"0x100000000",     false, "Constant does not fit into operand",        0},
    {"100000000h",      false, "Constant does not fit into operand",        0},
    {"4294967296.",     false, "Constant does not fit into operand",        0},
    {"99999999999.",    false, "Constant does not fit into operand",        0},
    {"ST(100000000)",   false, "FPU registers have indexes 0 to 7",         3},
    {"LOCAL.4294967296", false, "Constant does not fit into operand",       6},
    {"ARG. 99999999999", false, "Constant does not fit into operand",       5},
    {"LOCAL.",          false, "Integer number expected",                   6},
    {"ARG. x",          false, "Integer number expected",                   5},
    // clang-format on
};

// 64-bit code: the registers a REX or VEX bit reaches are words of their own; 32-bit code
// names them as existing only there.
struct ModeCase {
    // A line scanned with the mode given to StartScan.
    const char* input;
    // Passed as StartScan's third argument; true scans the line as 64-bit code.
    bool mode64;
    // Registers 8 to 15 come back as kRegRexBit plus their number less eight, so ymm15 is
    // kRegRexBit + 7, while a bare "YMM" keeps the value 8 it has in 32-bit code.
    std::vector<Tok> tokens;  // TokEnd at the end is implied
};
// input                          64-bit  tokens
const ModeCase kModeSequences[] = {
    // clang-format off
    {"YMM8 ymm15 YMM0 YMM",           true,  {{TokYmmReg, kRegRexBit}, {TokYmmReg, kRegRexBit + 7}, {TokYmmReg, 0},
                                              {TokYmmReg, 8}}},
    {"XMM15 YMM9 R8",                 true,  {{TokXmmReg, kRegRexBit + 7}, {TokYmmReg, kRegRexBit + 1},
                                              {TokReg64, kRegRexBit}}},
    {"YMMWORD [RAX]",                 true,  {{TokSize, 32}, {TokPunct, '['}, {TokReg64, 0}, {TokPunct, ']'}}},
    {"YMM7 YMM8",                     false, {{TokYmmReg, 7}, {TokError, 0}}},
    {"YMM16",                         true,  {{TokError, 0}}},
    // clang-format on
};

// The tokens are scanned with an inline loop because scanAll always starts the scan in the default
// mode.
TEST(ScannerTest, RegistersByMode) {
    for (const ModeCase& c : kModeSequences) {
        ScanState s;
        StartScan(s, c.input, c.mode64);
        std::vector<Tok> got;
        for (int guard = 0; guard < 100; ++guard) {
            NextToken(s, false);
            got.push_back({s.tokenKind, s.tokenValue});
            if (s.tokenKind == TokEnd || s.tokenKind == TokError) break;
        }
        std::vector<Tok> expected = c.tokens;
        // Rows that end in an error list TokError themselves, and no TokEnd follows it; the error
        // token's value is compared as 0 too.
        if (expected.back().kind != TokError) expected.push_back({TokEnd, 0});
        EXPECT_EQ(got, expected) << "input: " << c.input << " got " << show(got) << " expected " << show(expected);
        if (s.tokenKind == TokError) {
            // The message depends on the mode: in 64-bit code an out-of-range name such as YMM16
            // is unknown, while in 32-bit code YMM8 is a name that exists only in 64-bit code.
            const char* message = c.mode64 ? "Unknown identifier" : "Name exists only in 64-bit code";
            EXPECT_STREQ(AsmErrorText(s.tokenError), message) << "input: " << c.input;
        }
    }
}

// ASSERT_EQ ends the whole test at the first row that does not end in an error, because its
// message and position would mean nothing.
TEST(ScannerTest, LexicalErrors) {
    for (const ErrorCase& c : kErrors) {
        ScanState s;
        scanAll(s, c.input, c.names);
        ASSERT_EQ(s.tokenKind, TokError) << "input: " << c.input;
        EXPECT_STREQ(AsmErrorText(s.tokenError), c.message) << "input: " << c.input;
        // The position shows where scanning stopped: "0x10h" stops at 4, on the 'h' that mixes the
        // two hex forms.
        EXPECT_EQ(ScanPosition(s), c.position) << "input: " << c.input;
    }
}

// The limit is on how many characters are read: 255 characters scan as a name whose value is its
// length, and any longer name fails with the cursor at 256, so 300 characters give the same
// position as 256.
TEST(ScannerTest, IdentifierLengthLimit) {
    struct LengthCase {
        int length;
        TokenKind kind;
        int position;
    };
    // length  kind       position
    const LengthCase cases[] = {
        // clang-format off
        {255,      TokName,   255},
        {256,      TokError,  256},
        {300,      TokError,  256},
        // clang-format on
    };
    for (const LengthCase& c : cases) {
        // The trailing comma ends the identifier on punctuation instead of at the end of the line.
        const std::string line = std::string(static_cast<size_t>(c.length), 'q') + ",";
        ScanState s;
        StartScan(s, line.c_str());
        NextToken(s, true);
        EXPECT_EQ(s.tokenKind, c.kind) << "length " << c.length;
        EXPECT_EQ(ScanPosition(s), c.position) << "length " << c.length;
        if (c.kind == TokError) {
            EXPECT_STREQ(AsmErrorText(s.tokenError), "Too long identifier") << "length " << c.length;
        } else {
            EXPECT_EQ(s.tokenValue, c.length) << "length " << c.length;
        }
    }
}

// tokenText keeps the input's case, and the cursor after a token has already skipped the blanks
// that follow it: "MoV  eax" leaves it at 5, not 3.
TEST(ScannerTest, TextKeepsCaseAndPunctuationCharacters) {
    struct TextCase {
        const char* input;
        const char* text;
        int position;  // cursor after the first token
    };
    // input         first token text  position
    const TextCase cases[] = {
        // clang-format off
        {"MoV  eax",     "MoV",            5},
        {"dWord ptr [",  "dWord",          10},
        {"St ( 2 ) x",   "St",             8},
        {"St x",         "St",             3},
        {">= 1",         ">=",             2},
        {"] [x",         "+",              3},
        {"]  x",         "]",              1},
        {"  ,",          ",",              3},
        {"5 ,",          "",               2},
        {"1.5 ,",        "",               3},
        {"LOCAL.3 ,",    "LOCAL",          7},
        {"; x",          "",               0},
        // clang-format on
    };
    for (const TextCase& c : cases) {
        ScanState s;
        StartScan(s, c.input);
        NextToken(s, true);
        // Numbers leave the text empty, "] [" reports the '+' it becomes, "LOCAL.3" keeps only
        // "LOCAL", and a comment ends the line with the cursor still at 0.
        EXPECT_STREQ(s.tokenText, c.text) << "input: " << c.input;
        EXPECT_EQ(ScanPosition(s), c.position) << "input: " << c.input;
    }
}

// Once a line is used up, further NextToken calls keep returning TokEnd and leave the cursor where
// it was, for empty lines, blank lines and trailing comments alike.
TEST(ScannerTest, EndRepeatsAtTheSamePlace) {
    const char* const lines[] = {"EAX", "EAX ; comment", "", "  ", "[EAX];"};
    for (const char* line : lines) {
        ScanState s;
        scanAll(s, line, false);
        ASSERT_EQ(s.tokenKind, TokEnd) << line;
        const int position = ScanPosition(s);
        // Three extra calls show that reaching the end is stable, not just correct the first time.
        for (int i = 0; i < 3; ++i) {
            NextToken(s, false);
            EXPECT_EQ(s.tokenKind, TokEnd) << line;
            EXPECT_EQ(ScanPosition(s), position) << line;
        }
    }
}

// Every entry of the name tables reads back as its own token with its position as value.
TEST(ScannerTest, NameTablesAreKeywords) {
    // A group pairs a name table with the number of entries to check and the token kind each entry
    // should scan as.
    struct Group {
        const char* const* names;
        int count;
        TokenKind kind;
    };
    // Register tables are checked through nine entries and the segment table through six; the
    // entry's index must come back as tokenValue.
    const Group groups[] = {
        // clang-format off
        {RegisterNames[0], 9, TokReg8},   {RegisterNames[1], 9, TokReg16},     {RegisterNames[2], 9, TokReg32},
        {SegmentNames, 6, TokSegReg},     {FpuNames, 9, TokFpuReg},            {MmxNames, 9, TokMmxReg},
        {ControlRegNames, 9, TokCtrlReg}, {DebugRegNames, 9, TokDbgReg},  {XmmNames, 9, TokXmmReg},
        // clang-format on
    };
    for (const Group& g : groups) {
        for (int i = 0; i < g.count; ++i) {
            ScanState s;
            StartScan(s, g.names[i]);
            NextToken(s, false);
            EXPECT_EQ(s.tokenKind, g.kind) << g.names[i];
            EXPECT_EQ(s.tokenValue, i) << g.names[i];
        }
    }
    // Only the byte sizes with a size keyword are read from SizeNames, each of which must scan as
    // TokSize with the size itself as value.
    const int sizes[] = {1, 2, 4, 6, 8, 10};
    for (int size : sizes) {
        ScanState s;
        StartScan(s, SizeNames[size]);
        NextToken(s, false);
        EXPECT_EQ(s.tokenKind, TokSize) << SizeNames[size];
        EXPECT_EQ(s.tokenValue, size) << SizeNames[size];
    }
}

// Each line starts from scratch: an error on one line leaves nothing for the next.
TEST(ScannerTest, StateRestartsPerLine) {
    // An FPU index of 9 errors on the first token, and the next StartScan must reset both the
    // cursor and the error so that "ECX" scans as TokReg32 with value 1.
    ScanState s;
    StartScan(s, "ST(9)");
    NextToken(s, false);
    ASSERT_EQ(s.tokenKind, TokError);
    StartScan(s, "ECX");
    EXPECT_EQ(ScanPosition(s), 0);
    NextToken(s, false);
    EXPECT_EQ(s.tokenKind, TokReg32);
    EXPECT_EQ(s.tokenValue, 1);
}

}  // namespace
