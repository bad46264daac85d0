// Runs the built kovrel-cli through the shell with arguments and standard input, and checks
// what it prints and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using std::string;
namespace fs = std::filesystem;

// Result of one program run: the exit code when the shell exited normally, else -1, and everything
// the program wrote to standard output and standard error, read back from the capture files.
struct CliRun {
    // Holds WEXITSTATUS of the shell's wait status, so only the low eight bits of an exit code
    // survive; the tables only expect 0, 1 or 2, so -1 fails any row.
    int status;
    // Kept as raw bytes (the files are read in binary mode), so a carriage return or the single
    // unterminated byte of --format raw compares exactly.
    string out, err;
};

// Reads a whole file into a string in binary mode; a file that cannot be opened gives an empty
// string, because inserting the unopened buffer writes nothing into the stream.
string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// `args` is shell text (quote as needed); `input` goes to standard input.
CliRun runCli(const string& args, const string& input = "") {
    // One folder per test process, named by its id, holds the input file and the two capture
    // files. Every call reuses and overwrites the same three files, so runs within one process
    // must follow one another. writeFile puts its files in this same folder.
    const fs::path dir = fs::temp_directory_path() / ("kovrel_cli_test_" + std::to_string(getpid()));
    // create_directories does nothing when the folder already exists, so each of the many calls
    // may repeat it.
    fs::create_directories(dir);
    // The temporary stream is flushed and closed at the end of this statement, before the shell
    // opens the file, so the program sees the whole input; an empty input leaves an empty file,
    // and standard input is at its end at once.
    std::ofstream(dir / "in", std::ios::binary) << input;
    // args is pasted in unquoted so the shell splits and unquotes it as it would a user's command
    // line; the three file paths are unquoted too, which only works while the temporary folder
    // path has no blanks or shell characters. KOVREL_CLI supplies the program's path.
    const string command = string(KOVREL_CLI) + " " + args + " <" + (dir / "in").string() + " >" +
                           (dir / "out").string() + " 2>" + (dir / "err").string();
    // On POSIX std::system returns a wait status, not the exit code, hence the macros on the next
    // line.
    const int raw = std::system(command.c_str());
    // Any end other than a normal exit, such as one by a signal, reports -1.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir / "out"), slurp(dir / "err")};
}

// Writes a test input file into the runCli folder and returns its path for pasting into shell
// arguments; a file of the same name is overwritten, and the path is not quoted, so names should
// stay plain.
string writeFile(const string& name, const string& bytes) {
    const fs::path path = fs::temp_directory_path() / ("kovrel_cli_test_" + std::to_string(getpid())) / name;
    fs::create_directories(path.parent_path());
    // Binary mode writes every byte as given; callers build the string with an explicit length so
    // that embedded zero bytes are not cut off at the first one.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

// One table row: the shell arguments and standard input, then the expected exit status, the exact
// standard output and a piece that standard error must contain.
struct Case {
    string args, input;
    // As the tables use them, 0 is success, 2 is a usage error in the options or arguments, and 1
    // is any other failure, including find with no match.
    int status;
    // Compared byte for byte, with the trailing newline that the text formats end with; --format
    // raw output has none.
    string out;
    string errPart;  // a part of the error text ("" when none is expected)
};

// Runs one row and checks all three results; each failure message carries the arguments so the
// broken row can be found in its table.
void check(const Case& c) {
    const CliRun r = runCli(c.args, c.input);
    // Standard error is added to a status failure because it usually says why the program stopped.
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
    // An empty errPart demands a silent standard error, so even a warning printed next to a
    // successful run fails the row.
    if (c.errPart.empty()) {
        EXPECT_EQ(r.err, "") << c.args;
    } else {
        // Only a substring is required, so wording around the checked piece may change without
        // breaking rows.
        EXPECT_NE(r.err.find(c.errPart), string::npos) << c.args << "\n" << r.err;
    }
}

TEST(KovrelCli, Asm) {
    // Each word after asm is one line of code and "|" splits a word into more lines, so one quoted
    // word with "|", two words, and two lines on standard input with CRLF endings all give the
    // same bytes. By default the short encodings are expected (8B 45 08 for [ebp+8]); --first
    // expects longer ones (C7 C0 with four immediate bytes, a four-byte displacement), and giving
    // it together with --shortest is a usage error. Columns count within the whole input line: in
    // "  nop |  mov eax," column 18 lies just past the final comma.
    const Case cases[] = {
        // clang-format off
        // arguments                                        standard input             status  output                                      error part
        {"asm 'mov eax,1|ret'",                             "",                        0,      "B8 01 00 00 00 C3\n",                      ""},
        {"asm 'mov eax,1' ret",                             "",                        0,      "B8 01 00 00 00 C3\n",                      ""},
        {"asm",                                             "mov eax,1\r\nret\n",      0,      "B8 01 00 00 00 C3\n",                      ""},
        {"asm --first 'mov eax,1|ret'",                     "",                        0,      "C7 C0 01 00 00 00 C3\n",                   ""},
        {"asm --first 'mov eax,[ebp+8]'",                   "",                        0,      "8B 85 08 00 00 00\n",                      ""},
        {"asm 'mov eax,[ebp+8]'",                           "",                        0,      "8B 45 08\n",                               ""},
        {"asm --shortest 'mov eax,1' 'add eax,1'",          "",                        0,      "B8 01 00 00 00 83 C0 01\n",                ""},
        {"asm --first --shortest nop",                      "",                        2,      "",                                         "give --first or --shortest"},
        {"asm --format e 'mov eax,1|ret'",                  "",                        0,      "{184,1,0,0,0,195}\n",                      ""},
        {"asm --format=py nop",                             "",                        0,      "b\"\\x90\"\n",                             ""},
        {"asm --format raw 'push ebp'",                     "",                        0,      "U",                                        ""},
        {"asm --base 0x401000 nop 'jmp 401000'",            "",                        0,      "90 EB FD\n",                               ""},
        {"asm --base 401000 'call 401000'",                 "",                        0,      "E8 FB FF FF FF\n",                         ""},
        // Base 0 by default, and a real address like any other.
        {"asm 'call 401000'",                               "",                        0,      "E8 FB 0F 40 00\n",                         ""},
        {"asm --base 0 'call 401000'",                      "",                        0,      "E8 FB 0F 40 00\n",                         ""},
        {"asm 'jmp 401000'",                                "",                        0,      "E9 FB 0F 40 00\n",                         ""},
        {"asm 'jnb 10'",                                    "",                        0,      "73 0E\n",                                  ""},
        {"asm 'jnb 10' --first",                            "",                        0,      "73 0E\n",                                  ""},
        {"asm 'loop 1000'",                                 "",                        1,      "",                                         "Relative jump out of range"},
        // Names without a size letter are the 32-bit forms; W names the 16-bit ones.
        {"asm pusha pushf iret popa popf",                  "",                        0,      "60 9C CF 61 9D\n",                         ""},
        {"asm 'loop 10' 'loope 10' 'loopne 10'",            "",                        0,      "E2 0E E1 0C E0 0A\n",                      ""},
        {"asm pushaw pushad pushfw iretw 'loopw 10'",       "",                        0,      "66 60 60 66 9C 66 CF 67 E2 06\n",          ""},
        // The 16-bit forms as the listing writes them.
        {"asm 'CALL AX' 'JMP FAR DWORD PTR DS:[ECX]' 'LGS DX,DS:[EDX+45]'", "", 0,   "66 FF D0 66 FF 29 66 0F B5 52 45\n",      ""},
        // Spellings other assemblers take.
        {"asm 'jae 10' 'jnae 10' 'setae al' 'setnae al'",   "",                        0,      "73 0E 72 0C 0F 93 C0 0F 92 C0\n",          ""},
        {"asm 'cmovae eax,ecx' 'cmovnae eax,ecx'",          "",                        0,      "0F 43 C1 0F 42 C1\n",                      ""},
        {"asm 'sal eax,1' 'sal ecx,cl' 'ret 8'",            "",                        0,      "D1 E0 D3 E1 C2 08 00\n",                   ""},
        {"asm fninit fnclex 'fnstcw [eax]' 'fnstsw ax'",    "",                        0,      "DB E3 DB E2 D9 38 DF E0\n",                ""},
        {"asm 'fnsave [eax]' 'fnstenv [eax]'",              "",                        0,      "DD 30 D9 30\n",                            ""},
        {"asm 'SUB ESP,0C'",                                "",                        0,      "83 EC 0C\n",                               ""},
        {"asm 'SUB ESP,C'",                                 "",                        1,      "",                                         "undefined label C (a number starts with a digit: 0C)"},
        {"asm --fit 4 nop",                                 "",                        0,      "90 90 90 90\n",                            ""},
        {"asm --fit 0x2 'mov eax,1'",                       "",                        1,      "",                                         "5 bytes, longer than 2"},
        {"asm nop 'xyzzy eax'",                             "",                        1,      "",                                         "line 2, column 7: Unrecognized command: xyzzy eax"},
        {"asm",                                             "nop\n  nop |  mov eax,\n", 1,     "",                                         "line 2, column 18: Too few operands: mov eax,"},
        {"asm 'nop | 中 eax'",                              "",                        1,      "",                                         "line 1, column 7:"},
        {"asm 'nop||nop' '; note'",                         "",                        0,      "90 90\n",                                  ""},
        {"asm --format nope nop",                           "",                        2,      "",                                         "unknown format nope"},
        {"asm --base xyz nop",                              "",                        2,      "",                                         "--base takes a hex address"},
        {"asm --fit",                                       "",                        2,      "",                                         "--fit needs a value"},
        {"asm --shortest=1 nop",                            "",                        2,      "",                                         "takes no value"},
        {"asm --nope",                                      "",                        2,      "",                                         "usage: kovrel-cli asm"},
        // clang-format on
    };
    // Worked numbers for the relative rows: with base 0, 'jnb 10' is two bytes ending at 2, and
    // 0x10 - 2 = 0x0E; 'call 401000' at base 401000 ends at 401005, so the displacement is -5, FB
    // FF FF FF; at base 0 it is 0x401000 - 5 = 0x400FFB, stored as FB 0F 40 00. 'loop 1000' would
    // need 0x1000 - 2, far more than a one-byte displacement holds. Every row runs even after one
    // fails, since check uses EXPECT.
    for (const Case& c : cases) check(c);
}

TEST(KovrelCli, AsmSnippets) {
    // A small program with labels, a backward loop and a data line; "10." ends in a dot, so it is
    // decimal ten (0A in the bytes), not hex 10.
    const string loop =
        "start:  mov ecx, 10.\nagain:  dec ecx\n        jnz again\n        jmp start\nmsg:    db \"hi\", 0\n";
    // Worked addresses at base 401000: the five-byte mov puts dec at 401005 and jnz at 401006; jnz
    // ends at 401008, so reaching 401005 takes -3, FD; jmp ends at 40100A, so reaching 401000
    // takes -0x0A, F6. A label starting with "." joins the one before it, so ".b" after "a" is
    // listed as a.b. In 'dd (1 << 4 | 3) | db 1' the "|" inside the parentheses is an OR giving
    // 0x13, written as four little-endian bytes, and only the outer "|" splits the line.
    const Case cases[] = {
        // clang-format off
        // arguments                                        standard input  status  output                                                           error part
        {"asm --shortest --base 401000",                    loop,           0,      "B9 0A 00 00 00 49 75 FD EB F6 68 69 00\n",                        ""},
        {"asm --shortest --base 401000 --json",             loop,           0,      "{\"address\":\"00401000\",\"bytes\":\"B9 0A 00 00 00\",\"text\":\"mov ecx, 10.\",\"line\":1}\n"
                                                                                    "{\"address\":\"00401005\",\"bytes\":\"49\",\"text\":\"dec ecx\",\"line\":2}\n"
                                                                                    "{\"address\":\"00401006\",\"bytes\":\"75 FD\",\"text\":\"jnz again\",\"line\":3}\n"
                                                                                    "{\"address\":\"00401008\",\"bytes\":\"EB F6\",\"text\":\"jmp start\",\"line\":4}\n"
                                                                                    "{\"address\":\"0040100A\",\"bytes\":\"68 69 00\",\"text\":\"db \\\"hi\\\", 0\",\"line\":5}\n", ""},
        {"asm --shortest --base 401000 --labels",           loop,           0,      "00401000  start\n00401005  again\n0040100A  msg\n",             ""},
        {"asm --labels --json 'a: nop' '.b: ret'",          "",             0,      "{\"name\":\"a\",\"address\":\"00000000\",\"line\":1}\n"
                                                                                    "{\"name\":\"a.b\",\"address\":\"00000001\",\"line\":2}\n",             ""},
        {"asm 'dd (1 << 4 | 3) | db 1'",                    "",             0,      "13 00 00 00 01\n",                                                ""},
        {"asm --format c 'jmp x | x: ret'",                 "",             0,      "{ 0xEB, 0x00, 0xC3 }\n",                                          ""},
        {"asm",                                             "nop\n  jmp nowhere ; no such label\n", 1, "",                                              "line 2, column 7: undefined label nowhere: jmp nowhere"},
        {"asm 'a: nop' 'db \"中\", 100'",                   "",             1,      "",                                                                 "line 2, column 9: value 0x100 does not fit in 1 byte"},
        {"asm --json 'jecxz away' 'times 80 nop' 'away: ret'", "",          1,      "",                                                                 "line 1, column 7: short jump out of range"},
        // clang-format on
    };
    // Error rows: in 'db "中", 100' the number is hex, 0x100, too big for a byte; 'times 80 nop'
    // puts 0x80 = 128 bytes between the end of the two-byte jecxz and its label, one more than a
    // short jump reaches, and the failure is reported at the jump's line even though the label
    // lies after it. No error row may print any bytes.
    for (const Case& c : cases) check(c);
}

TEST(KovrelCli, Disasm) {
    // Eight bytes with two filler bytes in front, so the five bytes at offset 2 and the single
    // byte at offset 7 are the commands the --file rows expect; offset 9 lies past the end of the
    // file.
    const string file = writeFile("code.bin", string("\xCC\xCC\xB8\x01\x00\x00\x00\xC3", 8));
    const Case cases[] = {
        // clang-format off
        {"disasm B8 01 00 00 00 C3",                  "",  0,  "00000000  B8 01 00 00 00        MOV EAX,1\n"
                                                               "00000005  C3                    RETN\n",                          ""},
        {"disasm --base 401000 '{232,0,0,0,0}'",      "",  0,  "00401000  E8 00 00 00 00        CALL 00401005\n",                 ""},
        {"disasm",                                    "0x90, 0xC3",
                                                           0,  "00000000  90                    NOP\n"
                                                               "00000001  C3                    RETN\n",                          ""},
        {"disasm --json --base 10 --from base64 x8ABAAAAww==",
                                                      "",  0,  "{\"address\":\"00000010\",\"bytes\":\"C7 C0 01 00 00 00\",\"text\":\"MOV EAX,1\",\"error\":null,\"comment\":null,\"target\":null,"
                                                               "\"mnemonic\":\"MOV\",\"operands\":[{\"type\":\"reg\",\"reg\":\"EAX\",\"size\":4},{\"type\":\"imm\",\"size\":4,\"value\":1}]}\n"
                                                               "{\"address\":\"00000016\",\"bytes\":\"C3\",\"text\":\"RETN\",\"error\":null,\"comment\":null,\"target\":null,\"mnemonic\":\"RETN\",\"operands\":[]}\n", ""},
        {"disasm --json 8D C0 F0 90 FF FF",           "",  0,  "{\"address\":\"00000000\",\"bytes\":\"8D C0\",\"text\":\"LEA EAX,EAX\",\"error\":\"Illegal use of register\",\"comment\":null,\"target\":null,"
                                                               "\"mnemonic\":\"LEA\",\"operands\":[{\"type\":\"reg\",\"reg\":\"EAX\",\"size\":4},{\"type\":\"reg\",\"reg\":\"EAX\",\"size\":4}]}\n"
                                                               "{\"address\":\"00000002\",\"bytes\":\"F0 90\",\"text\":\"LOCK NOP\",\"error\":null,\"comment\":\"LOCK prefix\",\"target\":null,\"mnemonic\":\"NOP\",\"operands\":[]}\n"
                                                               "{\"address\":\"00000004\",\"bytes\":\"FF FF\",\"text\":\"???\",\"error\":\"Unknown command\",\"comment\":null,\"target\":null,\"mnemonic\":null,\"operands\":[]}\n", ""},
        {"disasm '8D C0 0F 01 D5 F0 90 FF FF'",       "",  0,  "00000000  8D C0                 LEA EAX,EAX  ; Illegal use of register\n"
                                                               "00000002  0F 01 D5              LGDT EBP  ; Illegal use of register\n"
                                                               "00000005  F0 90                 LOCK NOP  ; LOCK prefix\n"
                                                               "00000007  FF FF                 ???  ; Unknown command\n",      ""},
        {"disasm 83 EC 0C E8 EB FF FF FF 66 60 E9 00 00 00 00",
                                                      "",  0,  "00000000  83 EC 0C              SUB ESP,0C\n"
                                                               "00000003  E8 EB FF FF FF        CALL 0FFFFFFF3\n"
                                                               "00000008  66 60                 PUSHAW\n"
                                                               "0000000A  E9 00 00 00 00        JMP LONG 0000000F\n",           ""},
        // The bytes column is 20 wide; longer bytes push the text right.
        {"disasm C7 84 24 00 01 00 00 78 56 34 12 8B 84 24 00 01 00 00 8B 44 24 10",
                                                      "",  0,  "00000000  C7 84 24 00 01 00 00 78 56 34 12  MOV DWORD PTR SS:[ESP+100],12345678\n"
                                                               "0000000B  8B 84 24 00 01 00 00  MOV EAX,SS:[ESP+100]\n"
                                                               "00000012  8B 44 24 10           MOV EAX,SS:[ESP+10]\n",       ""},
        // Marked formats; base64 only when asked for.
        {"disasm '{ 0x55, 0x8B }'",                   "",  0,  "00000000  55                    PUSH EBP\n"
                                                               "00000001  8B                    ???  ; Command crosses end of memory block\n", ""},
        {"disasm '\"\\x90\\xC3\"'",                   "",  0,  "00000000  90                    NOP\n"
                                                               "00000001  C3                    RETN\n",                          ""},
        {"disasm 0x90 0xC3",                          "",  0,  "00000000  90                    NOP\n"
                                                               "00000001  C3                    RETN\n",                          ""},
        {"disasm '{144,195}'",                        "",  0,  "00000000  90                    NOP\n"
                                                               "00000001  C3                    RETN\n",                          ""},
        {"disasm \"b'\\x90'\"",                      "",  0,  "00000000  90                    NOP\n",                          ""},
        {"disasm db 90",                              "",  0,  "00000000  90                    NOP\n",                          ""},
        {"disasm zz 90",                              "",  1,  "",                                                                    "cannot read 'z' at character 1"},
        {"disasm 90 中",                              "",  1,  "",                                                                    "cannot read '中' at character 4"},
        {"disasm kAA=",                               "",  1,  "",                                                                    "base64 with --from base64"},
        {"disasm --from base64 kAA=",                 "",  0,  "00000000  90                    NOP\n"
                                                               "00000001  00                    ???  ; Command crosses end of memory block\n", ""},
        {"disasm --from nope 90",                     "",  2,  "",                                                                    "unknown format nope"},
        {"disasm --file " + file + " --offset 2 --length 5",
                                                      "",  0,  "00000002  B8 01 00 00 00        MOV EAX,1\n",                     ""},
        {"disasm --file " + file + " --offset 7",     "",  0,  "00000007  C3                    RETN\n",                          ""},
        {"disasm --file " + file + " --offset 9",     "",  1,  "",                                                                    "cannot read"},
        {"disasm --file /nonexistent/x",              "",  1,  "",                                                                    "cannot read"},
        // A folder is no file to read (the part read by seeking must not take its size); a pipe is read whole.
        {"disasm --file /",                           "",  1,  "",                                                                    "cannot read"},
        {"disasm --file /dev/stdin --offset 1",       "\x90\xC3", 0, "00000001  C3                    RETN\n",                          ""},
        {"disasm 'mov eax,1'",                        "",  1,  "",                                                                    "not machine code"},
        {"disasm --offset 2 90",                      "",  2,  "",                                                                    "need --file"},
        {"disasm --file " + file + " 90",             "",  2,  "",                                                                    "either --file or bytes"},
        // clang-format on
    };
    // The listing puts eight hex address digits, two blanks, the bytes padded to 20 characters,
    // then two more blanks: "B8 01 00 00 00" is 14 characters followed by 8 blanks. Each row runs
    // the program once, one after another.
    for (const Case& c : cases) check(c);
}

// disasm --json names each operand from the engine's decoded command.
TEST(KovrelCli, DisasmJsonOperands) {
    // Each row holds bytes assembled at 401000 and the exact tail of the JSON line from "mnemonic"
    // on. Worked targets: E8 FB 0F 00 00 ends at 401005, plus 0xFFB gives 00402000; 74 05 ends at
    // 401002, plus 5 gives 00401007. A memory operand without an index has scale 0, and disp is
    // signed decimal, so F8 appears as -8.
    const struct {
        string bytes, operands;
    } cases[] = {
        // clang-format off
        // bytes (at 401000)          mnemonic and operands after "comment"
        {"8B 84 B3 10 00 00 00",      R"j("mnemonic":"MOV","operands":[{"type":"reg","reg":"EAX","size":4},{"type":"mem","size":4,"segment":"DS","base":"EBX","index":"ESI","scale":4,"disp":16}])j"},
        {"8B 45 F8",                  R"j("mnemonic":"MOV","operands":[{"type":"reg","reg":"EAX","size":4},{"type":"mem","size":4,"segment":"SS","base":"EBP","index":null,"scale":0,"disp":-8}])j"},
        {"64 A1 00 00 00 00",         R"j("mnemonic":"MOV","operands":[{"type":"reg","reg":"EAX","size":4},{"type":"mem","size":4,"segment":"FS","base":null,"index":null,"scale":0,"disp":0}])j"},
        {"D7",                        R"j("mnemonic":"XLAT","operands":[{"type":"mem","size":1,"segment":"DS","base":"EBX","index":"AL","scale":1,"disp":0}])j"},
        {"E8 FB 0F 00 00",            R"j("mnemonic":"CALL","operands":[{"type":"jump","size":4,"target":"00402000"}])j"},
        {"74 05",                     R"j("mnemonic":"JE","operands":[{"type":"jump","size":1,"target":"00401007"}])j"},
        {"EA 78 56 34 12 08 00",      R"j("mnemonic":"JMP","operands":[{"type":"far","selector":8,"offset":"12345678"}])j"},
        {"C8 10 00 02",               R"j("mnemonic":"ENTER","operands":[{"type":"imm","size":2,"value":16},{"type":"imm","size":1,"value":2}])j"},
        {"D1 E0",                     R"j("mnemonic":"SHL","operands":[{"type":"reg","reg":"EAX","size":4},{"type":"imm","size":0,"value":1}])j"},
        {"66 50",                     R"j("mnemonic":"PUSH","operands":[{"type":"reg","reg":"AX","size":2}])j"},
        {"D9 C1",                     R"j("mnemonic":"FLD","operands":[{"type":"reg","reg":"ST(1)","size":0}])j"},
        {"0F 22 C0",                  R"j("mnemonic":"MOV","operands":[{"type":"reg","reg":"CR0","size":4},{"type":"reg","reg":"EAX","size":4}])j"},
        {"66 0F 6F C1",               R"j("mnemonic":"MOVDQA","operands":[{"type":"reg","reg":"XMM0","size":16},{"type":"reg","reg":"XMM1","size":16}])j"},
        {"8C D8",                     R"j("mnemonic":"MOV","operands":[{"type":"reg","reg":"EAX","size":4},{"type":"reg","reg":"DS","size":0}])j"},
        // clang-format on
    };
    for (const auto& c : cases) {
        // Without a positional command after the bytes, each row produces one JSON line for its
        // single command.
        const CliRun r = runCli("disasm --json --base 401000 " + c.bytes);
        EXPECT_EQ(r.status, 0) << c.bytes;
        // Only the tail from "mnemonic" on is compared, so the address, bytes, text, error,
        // comment and target members in front play no part here.
        const size_t at = r.out.find("\"mnemonic\"");
        // ASSERT ends this test at the first line with no mnemonic member, since substr on npos
        // would throw.
        ASSERT_NE(at, string::npos) << r.out;
        // The expected text ends with the object's closing brace and a newline, so operands must
        // be the last member and the output must hold exactly one line.
        EXPECT_EQ(r.out.substr(at), c.operands + "}\n") << c.bytes;
    }
}

TEST(KovrelCli, SigAndFind) {
    // Two functions of 10 and 12 bytes at offsets 0 and 0A; both begin with the same four bytes
    // and a call, so a signature must reach past the call's displacement to tell them apart.
    const string twoFunctions = writeFile(
        "two.bin",
        string("\x55\x8B\xEC\xE8\x00\x00\x00\x00\x5D\xC3\x55\x8B\xEC\xE8\x11\x11\x11\x11\x33\xC0\x5D\xC3", 22));
    // Two identical five-byte functions, so no signature taken from either one can match only
    // once.
    const string twins = writeFile("twins.bin", string("\x55\x8B\xEC\x5D\xC3\x55\x8B\xEC\x5D\xC3", 10));
    // 0x1000 bytes used as a module image: with --base 401000 it covers 401000 up to 402000, and
    // the rows expect an address inside it to become wildcards while 402000, just past its end,
    // stays as bytes.
    const string flat = writeFile("flat.bin", string(0x1000, '\x90'));
    const Case cases[] = {
        // clang-format off
        {"sig 55 8B EC E8 10 00 00 00 5D C3",                       "",  0,  "55 8B EC E8 ?? ?? ?? ?? 5D C3\n",                    ""},
        {"sig --format ida 55 8B EC E8 10 00 00 00 5D C3",          "",  0,  "55 8B EC E8 ? ? ? ? 5D C3\n",                        ""},
        {"sig --format yara A1 00 10 40 00",                        "",  0,  "{ A1 ?? ?? ?? ?? }\n",                             ""},
        {"sig --format mask",                                       "E8 00 00 00 00 C3",
                                                                         0,  "\\xE8\\x00\\x00\\x00\\x00\\xC3\nx????x\n",        ""},
        {"sig --module " + flat + " --base 401000 68 00 10 40 00 68 00 20 40 00",
                                                                    "",  0,  "68 ?? ?? ?? ?? 68 00 20 40 00\n",                    ""},
        {"sig --module " + flat + " 68 00 10 40 00",                "",  2,  "",                                                   "give --base"},
        {"sig --unique-in " + twoFunctions + " --at A",             "",  0,  "55 8B EC E8 ?? ?? ?? ?? 33 C0\n",                    ""},
        {"sig --unique-in " + twoFunctions + " --at 0x0",           "",  0,  "55 8B EC E8 ?? ?? ?? ?? 5D\n",                       ""},
        {"sig --unique-in " + twins + " --at 0",                    "",  1,  "",                                                   "not unique"},
        {"sig --unique-in " + twins + " --at 20",                   "",  1,  "",                                                   "past the end"},
        {"sig --unique-in " + twins,                                "",  2,  "",                                                   "go together"},
        {"sig --format aobx 90",                                    "",  2,  "",                                                   "unknown signature format"},
        {"find '55 8B EC' " + twoFunctions,                         "",  0,  "00000000\n0000000A\n",                               ""},
        {"find '{ E8 ?? ?? ?? ?? 5D }' " + twoFunctions,            "",  0,  "00000003\n",                                         ""},
        {"find '\\x5D\\xC3\\x00 xx?' " + twoFunctions,              "",  0,  "00000008\n",                                         ""},
        {"find 'C3 55' " + twins,                                   "",  0,  "00000004\n",                                         ""},
        {"find 'CC CC' " + twins,                                   "",  1,  "",                                                   ""},
        {"find 'ZZ' " + twins,                                      "",  2,  "",                                                   "not a pattern"},
        {"find '90'",                                               "",  2,  "",                                                   "a pattern and a file"},
        {"find 90 /nonexistent/x",                                  "",  1,  "",                                                   "cannot read"},
        // clang-format on
    };
    // The file paths built above are pasted into the argument strings, so these rows depend on
    // writeFile having run first.
    for (const Case& c : cases) check(c);
}

TEST(KovrelCli, FindAcrossReadPieces) {
    // The file is read in 8 MiB pieces: a match across the boundary is found once.
    string big(8 << 20, '\0');
    // 8 << 20 is 0x800000; the first match starts at 0x7FFFFE, so two of its bytes lie before the
    // piece boundary and the third just after it.
    big.replace((8 << 20) - 2, 2, "\x55\x8B");
    // Appends the third byte of the first match, a zero, then a second whole match at 0x800002;
    // the zero keeps the two matches from touching.
    big += string("\xEC\x00\x55\x8B\xEC", 5);
    const string path = writeFile("big.bin", big);
    // Exactly two lines are expected, so the boundary match must neither be missed nor be reported
    // a second time from the next piece.
    check({"find '55 8B EC' " + path, "", 0, "007FFFFE\n00800002\n", ""});
}

// --bits (-b) on every command: 32 is the default and changes nothing; anything but 32 and 64
// is a usage error.
TEST(KovrelCli, Bits) {
    // A two-byte file so that find has something to search under the --bits rows.
    const string code = writeFile("bits.bin", string("\x55\xC3", 2));
    // The value may follow --bits or -b as the next word, after "=", or joined as in -b32.
    // Refusals echo the given value as it stands, even when it is empty. A nine-digit base is
    // refused for 32-bit code, and disasm at FFFFFFFF wraps the next address around to 00000000
    // rather than failing.
    const Case cases[] = {
        // clang-format off
        // arguments                                  standard input  status  output                                  error part
        {"asm --bits 32 'mov eax,1|ret'",             "",             0,      "B8 01 00 00 00 C3\n",                  ""},
        {"asm -b 32 'mov eax,1|ret'",                 "",             0,      "B8 01 00 00 00 C3\n",                  ""},
        {"asm -b32 --base 401000 'call 401000'",      "",             0,      "E8 FB FF FF FF\n",                     ""},
        {"asm --bits=32 nop",                         "",             0,      "90\n",                                 ""},
        {"disasm -b 32 90 C3",                        "",             0,      "00000000  90                    NOP\n"
                                                                              "00000001  C3                    RETN\n", ""},
        {"sig --bits 32 E8 10 00 00 00",              "",             0,      "E8 ?? ?? ?? ??\n",                     ""},
        {"find -b 32 '55 C3' " + code,                "",             0,      "00000000\n",                           ""},
        // The words after the options may still start with "-" where they are no option.
        {"asm --bits 16 nop",                         "",             2,      "",                                     "--bits takes 32 or 64, not 16"},
        {"asm -b16 nop",                              "",             2,      "",                                     "--bits takes 32 or 64, not 16"},
        {"asm -b",                                    "",             2,      "",                                     "-b needs a value"},
        {"asm --bits",                                "",             2,      "",                                     "--bits needs a value"},
        {"disasm --bits 0x40 90",                     "",             2,      "",                                     "--bits takes 32 or 64, not 0x40"},
        {"disasm -b '' 90",                           "",             2,      "",                                     "--bits takes 32 or 64, not "},
        {"sig --bits 8 90",                           "",             2,      "",                                     "--bits takes 32 or 64, not 8"},
        {"find --bits 48 '55' " + code,               "",             2,      "",                                     "--bits takes 32 or 64, not 48"},
        // A 32-bit base has 8 hex digits at most.
        {"asm --base 100000000 nop",                  "",             2,      "",                                     "--base takes a hex address"},
        {"disasm --base 100000000 90",                "",             2,      "",                                     "--base takes a hex address"},
        {"disasm --base FFFFFFFF 90 90",              "",             0,      "FFFFFFFF  90                    NOP\n"
                                                                              "00000000  90                    NOP\n", ""},
        // clang-format on
    };
    for (const Case& c : cases) check(c);
}

// asm --bits 64: 64-bit code through AssembleEx, addresses of 16 hex digits, the listing and
// JSON lines of 64-bit code read back, and a message for every line the mode refuses.
TEST(KovrelCli, Asm64) {
    // Worked numbers at base 140001000: 'call 140001000' ends at 140001005, so -5, FB FF FF FF;
    // the jmp after it ends at 140001007, so -7, F9; the seven-byte lea ends at 140001007, and
    // 140001010 is 9 past that; with msg right after the lea the displacement is 0. 'mov
    // rax,[rip+10]' keeps hex 10 as the displacement. A base of FFFFFFFFFFFFFFFF holds one nop,
    // but a second would run past the end of the address space.
    const Case cases[] = {
        // clang-format off
        // arguments                                                  standard input  status  output                                  error part
        {"asm -b 64 'mov rax,[rip+10]' 'push rbp' 'mov r8d,1'",       "",             0,      "48 8B 05 10 00 00 00 55 41 B8 01 00 00 00\n", ""},
        {"asm --bits 64 'mov rax,1122334455667788'",                  "",             0,      "48 B8 88 77 66 55 44 33 22 11\n",      ""},
        {"asm -b 64 --base 140001000 'call 140001000' 'jmp 140001000'", "",           0,      "E8 FB FF FF FF EB F9\n",               ""},
        {"asm -b 64 --base 140001000 'lea rcx,[rel 140001010]'",      "",             0,      "48 8D 0D 09 00 00 00\n",               ""},
        {"asm -b 64 --base 140001000 'lea rcx,[rel msg] | msg: ret'", "",             0,      "48 8D 0D 00 00 00 00 C3\n",            ""},
        {"asm -b 64 --base 140001000 --json 'nop' 'a: jmp a'",        "",             0,      "{\"address\":\"0000000140001000\",\"bytes\":\"90\",\"text\":\"nop\",\"line\":1}\n"
                                                                                              "{\"address\":\"0000000140001001\",\"bytes\":\"EB FE\",\"text\":\"jmp a\",\"line\":2}\n", ""},
        {"asm -b 64 --base 140001000 --labels 'a: nop' 'b: ret'",     "",             0,      "0000000140001000  a\n0000000140001001  b\n", ""},
        {"asm -b 64 --base FFFFFFFFFFFFFFFF nop",                     "",             0,      "90\n",                                 ""},
        // Lines as disasm writes them in 64-bit code.
        {"asm -b 64",  "0000000140001000  E8 FB FF FF FF        CALL 0000000140001000\n",                    0, "E8 FB FF FF FF\n",     ""},
        {"asm -b 64",  "{\"address\":\"0000000140001000\",\"text\":\"jmp 140001000\"}\n",                   0, "EB FE\n",              ""},
        {"asm",        "0000000140001000  E8 FB FF FF FF        CALL 0000000140001000\n",                    1, "",                     "line 1, column 1: the address lies past FFFFFFFF"},
        // What the mode refuses: a message with the place, no bytes.
        {"asm -b 32 'mov rax,1'",                                     "",             1,      "",                                     "line 1, column 8: Name exists only in 64-bit code"},
        {"asm -b 64 'mov ah,r8b'",                                    "",             1,      "",                                     "line 1, column 11: AH, BH, CH, DH cannot be combined with a REX prefix"},
        {"asm -b 64 'mov eax,[eax+rbx]'",                             "",             1,      "",                                     "Mixed address sizes"},
        {"asm -b 64 'mov eax,[bx+si]'",                               "",             1,      "",                                     "16-bit addressing does not exist in 64-bit code"},
        {"asm -b 64 nop pusha",                                       "",             1,      "",                                     "line 2, column 6: Command does not exist in 64-bit code"},
        {"asm -b 64 'add rax,80000000'",                              "",             1,      "",                                     "Constant does not fit into 32 bits sign-extended"},
        {"asm -b 64 --base 140001000 'mov eax, here | here: ret'",    "",             1,      "",                                     "line 1, column 10: Constant does not fit into operand"},
        {"asm -b 64 --base FFFFFFFFFFFFFFFF 'nop|nop'",               "",             1,      "",                                     "the code runs past address FFFFFFFFFFFFFFFF"},
        {"asm -b 64 --base 10000000000000000 nop",                    "",             2,      "",                                     "--base takes a hex address"},
        // clang-format on
    };
    // The 64-bit refusals carry the line and column and print no bytes. 'add rax,80000000' is
    // refused because the 32-bit immediate would be sign-extended, and 'mov eax, here' because the
    // label's address 140001005 does not fit into 32 bits. A listing line with a 16-digit address
    // is read only with -b 64.
    for (const Case& c : cases) check(c);
}

// disasm and sig --bits 64: 16-digit addresses, the readable listing of 64-bit code, "target"
// for branches and RIP-relative operands (the listing notes where those reach), RIP-relative
// displacements left open.
TEST(KovrelCli, DisasmAndSig64) {
    // Worked targets: CALL [RIP+0A] is six bytes at 7FF6A0001004, ending at 7FF6A000100A, plus
    // 0x0A gives the noted 7FF6A0001014; MOV RAX,[RIP+10] ends at 140001007, plus 0x10 gives
    // target 140001017; E8 F4 FF FF FF ends at 140001005, minus 0x0C gives 140000FF9. 64-bit
    // memory operands show a null segment. sig wildcards RIP-relative and call displacements and
    // the eight address bytes after 48 A1, but keeps the small displacement in 48 8B 43 10.
    const Case cases[] = {
        // clang-format off
        {"disasm -b 64 --base 7FF6A0001000 48 83 EC 28 FF 15 0A 00 00 00 06 C3", "", 0,
                                                               "00007FF6A0001000  48 83 EC 28           SUB RSP,28\n"
                                                               "00007FF6A0001004  FF 15 0A 00 00 00     CALL [RIP+0A]  ; 00007FF6A0001014\n"
                                                               "00007FF6A000100A  06                    ???  ; Unknown command\n"
                                                               "00007FF6A000100B  C3                    RETN\n", ""},
        // The bare LOOP of 64-bit code is the RCX form; PUSHF without a letter is the 16-bit one.
        {"disasm --bits 64 E2 FE 67 E2 FE 9C 66 9C E9 00 00 00 00", "", 0,
                                                               "0000000000000000  E2 FE                 LOOP SHORT 0000000000000000\n"
                                                               "0000000000000002  67 E2 FE              LOOPD SHORT 0000000000000003\n"
                                                               "0000000000000005  9C                    PUSHFQ\n"
                                                               "0000000000000006  66 9C                 PUSHFW\n"
                                                               "0000000000000008  E9 00 00 00 00        JMP LONG 000000000000000D\n", ""},
        {"disasm -b 64 --json --base 140001000 48 8B 05 10 00 00 00", "", 0,
                                                               "{\"address\":\"0000000140001000\",\"bytes\":\"48 8B 05 10 00 00 00\",\"text\":\"MOV RAX,[RIP+10]\",\"error\":null,\"comment\":null,"
                                                               "\"target\":\"0000000140001017\",\"mnemonic\":\"MOV\",\"operands\":[{\"type\":\"reg\",\"reg\":\"RAX\",\"size\":8},"
                                                               "{\"type\":\"mem\",\"size\":8,\"segment\":null,\"base\":\"RIP\",\"index\":null,\"scale\":0,\"disp\":16}]}\n", ""},
        {"disasm -b 64 --json --base 140001000 E8 F4 FF FF FF",  "", 0,
                                                               "{\"address\":\"0000000140001000\",\"bytes\":\"E8 F4 FF FF FF\",\"text\":\"CALL 0000000140000FF9\",\"error\":null,\"comment\":null,"
                                                               "\"target\":\"0000000140000FF9\",\"mnemonic\":\"CALL\",\"operands\":[{\"type\":\"jump\",\"size\":4,\"target\":\"0000000140000FF9\"}]}\n", ""},
        {"disasm -b 64 --json 44 88 C4 4C 8D 0C 8D 00 00 00 00", "", 0,
                                                               "{\"address\":\"0000000000000000\",\"bytes\":\"44 88 C4\",\"text\":\"MOV SPL,R8B\",\"error\":null,\"comment\":null,\"target\":null,"
                                                               "\"mnemonic\":\"MOV\",\"operands\":[{\"type\":\"reg\",\"reg\":\"SPL\",\"size\":1},{\"type\":\"reg\",\"reg\":\"R8B\",\"size\":1}]}\n"
                                                               "{\"address\":\"0000000000000003\",\"bytes\":\"4C 8D 0C 8D 00 00 00 00\",\"text\":\"LEA R9,[RCX*4]\",\"error\":null,\"comment\":null,\"target\":null,"
                                                               "\"mnemonic\":\"LEA\",\"operands\":[{\"type\":\"reg\",\"reg\":\"R9\",\"size\":8},{\"type\":\"mem\",\"size\":8,\"segment\":null,\"base\":null,\"index\":\"RCX\",\"scale\":4,\"disp\":0}]}\n", ""},
        {"disasm -b 64 --base 10000000000000000 90",           "", 2, "",                                                 "--base takes a hex address"},
        {"sig -b 64 48 8B 05 10 00 00 00 E8 F4 FF FF FF 48 A1 00 10 00 40 01 00 00 00 48 8B 43 10 C3", "", 0,
                                                               "48 8B 05 ?? ?? ?? ?? E8 ?? ?? ?? ?? 48 A1 ?? ?? ?? ?? ?? ?? ?? ?? 48 8B 43 10 C3\n", ""},
        {"sig --bits 64 --format ida 4C 8B 0D 10 00 00 00 FF 25 00 00 00 00", "", 0, "4C 8B 0D ? ? ? ? FF 25 ? ? ? ?\n", ""},
        // The same bytes as 32-bit code: DEC EAX, then an absolute address.
        {"sig 48 8B 05 10 00 00 00",                            "", 0, "48 8B 05 ?? ?? ?? ??\n",                          ""},
        // clang-format on
    };
    for (const Case& c : cases) check(c);
}

// 64-bit code listed and read back: the same bytes, and relative targets stay right after an
// edit.
TEST(KovrelCli, RoundTrip64) {
    // One line of spaced hex in the same form asm prints, so the round trip can compare strings
    // directly. In the edited case below, the ten-byte MOV RAX pushes the call to 14000100A; it
    // ends at 14000100F, and reaching 140001000 takes -0x0F, F1 FF FF FF, while the RIP-relative
    // displacement stays 10 as written.
    const string code =
        "48 8B 05 10 00 00 00 E8 F4 FF FF FF 41 B8 01 00 00 00 48 B8 88 77 66 55 44 33 22 11 55 41 54 C3 0F 05 "
        "48 63 C1 48 98 E9 00 00 00 00 EB FE 9C 66 9C FF 15 00 10 00 00 4C 8D 0C 8D 00 00 00 00 F3 48 A5 E3 FE "
        "67 E3 FE E2 FE 67 E2 FE E1 FE 48 CF CF 66 CF 0F C7 0E 48 0F C7 0E 66 9D 9D 48 A1 00 10 00 40 01 00 00 00";
    // The plain listing and the JSON lines must both read back to the same bytes.
    for (const string& form : {string(""), string("--json ")}) {
        const CliRun listing = runCli("disasm -b 64 " + form + "--base 140001000 " + code);
        // ASSERT ends the test when disasm fails, since feeding its output to asm would then prove
        // nothing.
        ASSERT_EQ(listing.status, 0);
        // No --base is given: each listing line carries its own address, and that alone places the
        // command.
        const CliRun back = runCli("asm -b 64", listing.out);
        EXPECT_EQ(back.status, 0) << back.err;
        // asm prints the spaced uppercase hex form the code string uses, so exact equality holds
        // only if every byte comes back.
        EXPECT_EQ(back.out, code + "\n") << form << listing.out;
    }
    // The user made the load a longer one: the call and the RIP-relative load after it keep
    // their targets.
    const string edited =
        "{\"address\":\"0000000140001000\",\"text\":\"MOV RAX,1122334455667788\"}\n"
        "{\"address\":\"000000014000100A\",\"text\":\"CALL 0000000140001000\"}\n"
        "{\"address\":\"000000014000100F\",\"text\":\"MOV RCX,[RIP+10]\"}\n";
    // clang-format off
    check({"asm -b 64 --json", edited, 0,
           "{\"address\":\"0000000140001000\",\"bytes\":\"48 B8 88 77 66 55 44 33 22 11\",\"text\":\"MOV RAX,1122334455667788\",\"line\":1}\n"
           "{\"address\":\"000000014000100A\",\"bytes\":\"E8 F1 FF FF FF\",\"text\":\"CALL 0000000140001000\",\"line\":2}\n"
           "{\"address\":\"000000014000100F\",\"bytes\":\"48 8B 0D 10 00 00 00\",\"text\":\"MOV RCX,[RIP+10]\",\"line\":3}\n",
           ""});
    // clang-format on
}

// disasm --json gives "target": where a branch leads (null for other commands).
TEST(KovrelCli, DisasmJsonTarget) {
    // Each row holds bytes at 401000 and the expected value of "target". Worked targets: E8 2F 02
    // 00 00 ends at 401005, plus 0x22F gives 401234; E8 FB EF BF FF adds -0x401005 to 401005,
    // giving 00000000. Jumps through memory, far jumps and RETN are expected to give null.
    const struct {
        string bytes, target;
    } cases[] = {
        // clang-format off
        // bytes (at 401000)       target
        {"E8 2F 02 00 00",         "\"00401234\""},
        {"EB FE",                  "\"00401000\""},
        {"0F 84 00 00 00 00",      "\"00401006\""},
        {"E2 FE",                  "\"00401000\""},
        {"E8 FB EF BF FF",         "\"00000000\""},
        {"FF 15 00 20 40 00",      "null"},
        {"A1 00 20 40 00",         "null"},
        {"EA 78 56 34 12 08 00",   "null"},
        {"C3",                     "null"},
        // clang-format on
    };
    for (const auto& c : cases) {
        const CliRun r = runCli("disasm --json --base 401000 " + c.bytes);
        EXPECT_EQ(r.status, 0) << c.bytes;
        // The value is searched for between the comma before "target" and the "mnemonic" member,
        // so the other members of the line do not matter.
        EXPECT_NE(r.out.find(",\"target\":" + c.target + ",\"mnemonic\""), string::npos) << c.bytes << "\n" << r.out;
    }
}

// asm reads the lines disasm writes, each command at its own address; other lines follow the
// code before them.
TEST(KovrelCli, AsmReadsListingLines) {
    // A JSON address may be a decimal number: 4198400 is 0x401000. With --base 400FFF the nop sits
    // before the listed jump, and the added jmp after it lands at 401002, so reaching 401000 takes
    // -4, FC. Columns point at the fault: 35 is just past the unclosed object, 37 at the stray x,
    // 11 at the bytes column, 13 at the end of a line with only bytes or at the single blank.
    // Column 37 is the seventh character of the text string, as column 7 is for the same text as a
    // plain line. A JMP SHORT to 401090 needs 0x8E, beyond 0x7F.
    const Case cases[] = {
        // clang-format off
        // arguments         standard input                                                   status  output  error part
        {"asm",              "00401000  E8 2F 02 00 00        CALL 00401234\n",              0,      "E8 2F 02 00 00\n",      ""},
        {"asm",              "{\"address\":\"00401000\",\"text\":\"CALL 00401234\"}\n",     0,      "E8 2F 02 00 00\n",      ""},
        // Each at its own address: the gap between them plays no part.
        {"asm --json",       "00401000  EB FE  JMP SHORT 00401000\n"
                             "00402000  E8 00 00 00 00  CALL 00402005  ; a comment\n",      0,
                             "{\"address\":\"00401000\",\"bytes\":\"EB FE\",\"text\":\"JMP SHORT 00401000\",\"line\":1}\n"
                             "{\"address\":\"00402000\",\"bytes\":\"E8 00 00 00 00\",\"text\":\"CALL 00402005\",\"line\":2}\n", ""},
        // A line the user added goes after the command before it; --base places a first one.
        {"asm --json --base 400FFF", "nop\n00401000  EB FE  JMP SHORT 00401000\njmp 401000\n", 0,
                             "{\"address\":\"00400FFF\",\"bytes\":\"90\",\"text\":\"nop\",\"line\":1}\n"
                             "{\"address\":\"00401000\",\"bytes\":\"EB FE\",\"text\":\"JMP SHORT 00401000\",\"line\":2}\n"
                             "{\"address\":\"00401002\",\"bytes\":\"EB FC\",\"text\":\"jmp 401000\",\"line\":3}\n", ""},
        // Other members are left alone; a number is an address too; "|" splits as anywhere.
        {"asm --json",       "{\"address\":4198400,\"bytes\":\"90\",\"text\":\"jmp 401000|nop\",\"line\":7,\"error\":null}\n", 0,
                             "{\"address\":\"00401000\",\"bytes\":\"EB FE\",\"text\":\"jmp 401000\",\"line\":1}\n"
                             "{\"address\":\"00401002\",\"bytes\":\"90\",\"text\":\"nop\",\"line\":1}\n", ""},
        // ndisasm's packed bytes.
        {"asm",              "00000010  B801000000        mov eax,0x1\n",                   0,      "B8 01 00 00 00\n",      ""},
        // Malformed lines: a message with the place, and no bytes.
        {"asm",              "nop\n{\"address\":\"0040100G\",\"text\":\"nop\"}\n",           1, "", "line 2, column 2: \"address\" takes a hex address"},
        {"asm",              "{\"address\":\"00401000\"}\n",                                 1, "", "line 1, column 1: the object has no \"text\" string"},
        {"asm",              "{\"text\":\"nop\"}\n",                                         1, "", "line 1, column 1: the object has no \"address\""},
        {"asm",              "{\"address\":\"00401000\",\"text\":\"nop\"\n",                1, "", "line 1, column 35: not a JSON line: "},
        {"asm",              "{\"address\":\"00401000\",\"text\":\"nop\"} x\n",             1, "", "line 1, column 37: not a JSON line: "},
        {"asm",              "{\"address\":\"00401000\",\"text\":\"xyzzy eax\"}\n",          1, "", "line 1, column 37: Unrecognized command: xyzzy eax"},
        {"asm",              "00401000  ZZ  NOP\n",                                          1, "", "line 1, column 11: the bytes column holds hex bytes"},
        {"asm",              "00401000  90\n",                                               1, "", "line 1, column 13: a listing line has a command"},
        {"asm",              "00401000  90 NOP\n",                                           1, "", "line 1, column 13: two blanks part the bytes from the command"},
        {"asm",              "00401000  E8 2F 02 00 00  CALL 00401234\n00401005  FF FF  ???  ; Unknown command\n",
                                                                                             1, "", "line 2, column 19: Command mnemonic expected: ???"},
        {"asm",              "0000000100000000  90  NOP\n",                                  1, "", "line 1, column 1: the address lies past FFFFFFFF"},
        {"asm",              "nop\n00401000  EB FE  JMP SHORT 00401090\n",                  1, "", "line 2, column 36: Relative jump out of range"},
        // clang-format on
    };
    // Each malformed row expects status 1 and no bytes at all, even when earlier lines of the same
    // input were good.
    for (const Case& c : cases) check(c);
}

// What disasm writes, as a listing or as JSON, assembles back to the same bytes; after the user
// edits a line, every relative target still points where it did.
TEST(KovrelCli, RoundTripThroughDisasm) {
    // Three 32-bit byte strings with calls, conditional and near jumps, loop, ret with an
    // immediate, prefixes, FPU, MMX, SSE and string commands, each run through disasm and back
    // through asm.
    const string bytes[] = {
        // clang-format off
        "55 8B EC 83 EC 0C E8 2F 02 00 00 85 C0 74 05 E9 10 00 00 00 8B E5 5D C3",
        "8B 44 B3 10 64 A1 00 00 00 00 0F 84 00 01 00 00 E2 F0 C2 08 00",
        "66 60 66 9C 9C D9 C1 0F 6F C1 66 0F 6F C1 F3 A4 8D 04 85 00 00 00 00",
        // clang-format on
    };
    for (const string& code : bytes) {
        for (const string& form : {string(""), string("--json ")}) {
            // Both the plain listing and the JSON form are produced at base 401000 so that the
            // relative targets have concrete addresses to read back.
            const CliRun listing = runCli("disasm " + form + "--base 401000 " + code);
            // ASSERT ends the test on a disasm failure, since there would be no listing to
            // assemble.
            ASSERT_EQ(listing.status, 0) << code;
            // asm gets no --base; the address on each line places its command, so the output must
            // equal the input bytes exactly.
            const CliRun back = runCli("asm", listing.out);
            EXPECT_EQ(back.status, 0) << listing.out << back.err;
            EXPECT_EQ(back.out, code + "\n") << form << listing.out;
        }
    }
    // An edited listing: the test became a longer one, the jumps after it keep their targets.
    const string edited =
        "{\"address\":\"00401000\",\"text\":\"TEST EAX,EAX\"}\n"
        "{\"address\":\"00401002\",\"text\":\"CMP EAX,12345678\"}\n"
        "{\"address\":\"00401007\",\"text\":\"JE 00401000\"}\n"
        "{\"address\":\"00401009\",\"text\":\"CALL 00401234\"}\n";
    // Worked numbers: the five-byte CMP at 401002 puts JE at 401007; JE ends at 401009, so
    // reaching 401000 takes -9, F7; the call at 401009 ends at 40100E, and 401234 - 40100E =
    // 0x226, giving 26 02 00 00.
    check({"asm --json", edited, 0,
           "{\"address\":\"00401000\",\"bytes\":\"85 C0\",\"text\":\"TEST EAX,EAX\",\"line\":1}\n"
           "{\"address\":\"00401002\",\"bytes\":\"3D 78 56 34 12\",\"text\":\"CMP EAX,12345678\",\"line\":2}\n"
           "{\"address\":\"00401007\",\"bytes\":\"74 F7\",\"text\":\"JE 00401000\",\"line\":3}\n"
           "{\"address\":\"00401009\",\"bytes\":\"E8 26 02 00 00\",\"text\":\"CALL 00401234\",\"line\":4}\n",
           ""});
}

TEST(KovrelCli, HelpAndUsage) {
    // Each C string is copied into a string so that command + " --help" can be built.
    for (const string command : {"asm", "disasm", "sig", "find"}) {
        const CliRun help = runCli(command + " --help");
        // Help asked for is a success, status 0, unlike the usage errors, which exit 2.
        EXPECT_EQ(help.status, 0) << command;
        // rfind with position 0 only checks whether the output starts with the text, so each help
        // must open with its usage line.
        EXPECT_EQ(help.out.rfind("usage: kovrel-cli " + command, 0), 0u) << help.out;
    }
    // The overview names each command with what it does.
    const CliRun overview = runCli("--help");
    EXPECT_EQ(overview.status, 0);
    EXPECT_EQ(overview.err, "");
    // The overview's first line must be this exact usage line, naming --version as well.
    EXPECT_EQ(overview.out.rfind("usage: kovrel-cli COMMAND [--help] ...  |  kovrel-cli --version\n", 0), 0u)
        << overview.out;
    // Each command's line must appear whole in the overview, with its blanks and newline, so the
    // column layout is checked too.
    for (const char* line :
         {"  asm      assemble x86 commands (32-bit, or 64-bit with --bits 64)\n", "  disasm   list machine code\n",
          "  sig      make a wildcard signature\n", "  find     find a signature in a file\n"})
        EXPECT_NE(overview.out.find(line), string::npos) << line << "in:\n" << overview.out;
    // The version line is compared exactly, with nothing on standard error.
    check({"--version", "", 0, "kovrel-cli 3.2\n", ""});
    // Numbers are hex unless they end in "."; said where users look.
    EXPECT_NE(runCli("--help").out.find("hex unless they end in"), string::npos);
    // The rule that numbers are hex unless they end in "." must appear both in the overview and in
    // asm's own help.
    EXPECT_NE(runCli("asm --help").out.find("hex unless they end in"), string::npos);
    EXPECT_NE(runCli("--help").out.find("disasm"), string::npos);
    // Every command names its mode option.
    for (const string command : {"asm", "disasm", "sig", "find"})
        EXPECT_NE(runCli(command + " --help").out.find("-b, --bits N"), string::npos) << command;
    // An empty argument string runs the program with no arguments at all, a usage error.
    check({"", "", 2, "", "no command given"});
    // An unknown command word is also a usage error and is named in the message.
    check({"frobnicate", "", 2, "", "unknown command frobnicate"});
}

}  // namespace
