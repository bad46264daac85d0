// Disasm: bytes, options and mode against the hex dump, command text, comment and the
// record's analysis fields; mode bands; the row lookup against a plain scan.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/decoder.h"
#include "engine/engine_api.h"
#include "tests/support/hex_bytes.h"
#include "engine/listing_text.h"

namespace {

using kovrel::testing::parseHex;

// The record's numeric fields by name, for the field lists of the cases below.
struct FieldRef {
    // The field's name exactly as it is written in a case's fields string; the lookup in
    // checkFields compares the whole name, so case and spelling must match.
    const char* name;
    // Reads one field of the record and widens it to long long, so fields of different types and
    // signs can all be compared against one parsed number.
    long long (*get)(const DisasmRecord&);
};
// One entry per checked field; a name used in a fields string that is missing here is reported as
// an unknown field and fails the case. memoryDisplacement and immediateValue are read through
// unsigned, so a displacement of -8 reads as 0xFFFFFFF8 (4294967288), which is how the cases write
// it.
const FieldRef kFields[] = {
    // clang-format off
    {"commandType", [](const DisasmRecord& r) { return (long long)r.commandType; }},
    {"memorySizeCode", [](const DisasmRecord& r) { return (long long)r.memorySizeCode; }},
    {"prefixCount", [](const DisasmRecord& r) { return (long long)r.prefixCount; }},
    {"addressRegisterScale", [](const DisasmRecord& r) { return (long long)r.addressRegisterScale; }},
    {"jumpTarget", [](const DisasmRecord& r) { return (long long)r.jumpTarget; }},
    {"switchTableAddress", [](const DisasmRecord& r) { return (long long)r.switchTableAddress; }},
    {"memoryDisplacement", [](const DisasmRecord& r) { return (long long)(unsigned)r.memoryDisplacement; }},
    {"immediateValue", [](const DisasmRecord& r) { return (long long)(unsigned)r.immediateValue; }},
    {"hasZeroConstant", [](const DisasmRecord& r) { return (long long)r.hasZeroConstant; }},
    {"fixupPosition", [](const DisasmRecord& r) { return (long long)r.fixupPosition; }},
    {"fixupBytes", [](const DisasmRecord& r) { return (long long)r.fixupBytes; }},
    {"errorCode", [](const DisasmRecord& r) { return (long long)r.errorCode; }},
    {"warningFlags", [](const DisasmRecord& r) { return (long long)r.warningFlags; }},
    // clang-format on
};

// Checks "name=value name=value ..." (values in C notation) against the record.
std::string checkFields(const DisasmRecord& r, const char* wanted) {
    // Collects one message per mismatch or unknown name, each ending in a space; an empty result
    // means every listed field matched, and an empty fields string checks nothing.
    std::string problems;
    // Items are split on whitespace, so a single item cannot hold a space and "name = value" with
    // spaces would not parse as one item.
    std::istringstream in(wanted);
    std::string item;
    // Each item is handled on its own, so the same field may be listed twice and both entries are
    // checked.
    while (in >> item) {
        // Without an '=' this is npos: the name becomes the whole item, and npos + 1 wraps to 0,
        // so the number is parsed from the item's start; such an item is reported unknown unless
        // it is exactly a field name.
        const size_t eq = item.find('=');
        const std::string name = item.substr(0, eq);
        // Base 0 follows C notation: "0x401000" is hex, "8" is decimal, and a leading zero such as
        // "010" would be read as octal 8.
        const long long want = std::strtoll(item.c_str() + eq + 1, nullptr, 0);
        // Set when some entry of kFields carries this name; a misspelt name would otherwise pass
        // silently.
        bool known = false;
        // Every entry is tried; since the names are distinct, at most one matches.
        for (const FieldRef& f : kFields) {
            if (name != f.name) continue;
            known = true;
            // The getter's widening decides the comparison: with wanted
            // "memoryDisplacement=0xFFFFFFF8", a stored -8 gives got 4294967288, equal to want.
            const long long got = f.get(r);
            // The message shows the decimal values, e.g. "errorCode=0 (want 2) ", so hex
            // expectations appear as their decimal equivalents.
            if (got != want) problems += name + "=" + std::to_string(got) + " (want " + std::to_string(want) + ") ";
        }
        // Reported once per unmatched item, after all entries were tried.
        if (!known) problems += "unknown field " + name + " ";
    }
    // Compared against "" by the caller, so the whole list of problems appears in the failure
    // message.
    return problems;
}

// The four listing options in the order VB_SetOptions takes them; they set process-wide state that
// stays in force until the next call.
struct Options {
    // Each is a flag: zero is off and any other value is on, as kOddValues shows.
    int ideal, lower, tab, showSeg;
};
// Only the segment option on: default segments are written out, so "8B 45 08" lists as "MOV
// EAX,SS:[EBP+8]".
constexpr Options kConverter{0, 0, 0, 1};
// All off: default segments are left out ("MOV EAX,[EBP+8]"), but a segment from a prefix still
// shows, as "64 A1" gives "FS:[0]" and "2E 6F" gives "CS:[ESI]".
constexpr Options kPlain{0, 0, 0, 0};
// Mnemonics, registers and segments go to lower case while hex digits stay upper: "mov
// eax,ss:[ebp+1C]".
constexpr Options kLower{0, 1, 0, 1};
// The mnemonic is padded to eight columns ("MOV     EAX"); REP gets the padding, while "LOCK INC"
// and "LOCK REP MOVS" in the cases keep single spaces.
constexpr Options kTab{0, 0, 1, 1};
// Size and segment move inside the brackets: "MOV [DWORD SS:EBP-8],1" instead of "DWORD PTR
// SS:[EBP-8]".
constexpr Options kIdeal{1, 0, 0, 1};
// Ideal and lower case with the segment option off, so the default segment disappears: "mov [dword
// ebp-8],1".
constexpr Options kIdealLower{1, 1, 0, 0};
// With -1, 2 and 0x100 the first three options are on and the segment option off, giving "mov
// [dword ebp-8],1", the same text as ideal, lower and tab set to 1.
constexpr Options kOddValues{-1, 2, 0x100, 0};  // any non-zero value is on

// Every case is decoded at this address, and jump targets are computed from it: "74 05" ends at
// 0x401002 and jumps to 0x401002 + 5 = 0x401007, "EB 80" to 0x401002 - 0x80 = 0x400F82, and "66 EB
// FE" reaches 0x401001, cut to 16 bits as 0x1001.
constexpr unsigned kAt = 0x401000;

// One row of kCases: the input bytes, the options and mode to decode them with, and what the
// record must hold afterwards.
struct Case {
    // Hex bytes separated by spaces, turned into a byte vector by parseHex; their count is the
    // byte count handed to Disasm.
    const char* bytes;
    // Applied through VB_SetOptions just before the call, so each case carries its own settings
    // regardless of the previous case.
    Options options;
    // Disasm's mode argument; 3 and above produce the listing texts, lower values leave hexDump
    // and commandText unwritten and the comment empty.
    int mode;
    // The expected return value, the number of bytes consumed; a cut or unknown command still
    // consumes bytes, e.g. "8B 04" returns 1 and "0F 0F C1 00" returns 2.
    int length;
    // In the other modes the test instead checks that the first byte of the dump keeps its fill
    // pattern.
    const char* hexDump;  // listing modes only
    const char* text;     // listing modes only
    // Below mode 3 the comment must be the empty string instead.
    const char* comment;  // listing modes only
    // Checked with checkFields in every mode.
    const char* fields;   // "name=value ..." to check
};

// Address 401000 throughout.
//  bytes                         options     mode length hexDump              text                                              comment                                 fields
const Case kCases[] = {
    // clang-format off
    // The converter's own settings.
    {"8B 45 08",                  kConverter, 3, 3, "8B45 08",             "MOV EAX,SS:[EBP+8]",                             "",                                     "memorySizeCode=4 addressRegisterScale=1 memoryDisplacement=8 commandType=0"},
    {"C7 45 F8 01 00 00 00",      kConverter, 3, 7, "C745 F8 01000000",    "MOV DWORD PTR SS:[EBP-8],1",                     "",                                     "fixupPosition=3 fixupBytes=4 immediateValue=1 memoryDisplacement=0xFFFFFFF8"},
    {"8B 04 24",                  kConverter, 3, 3, "8B0424",              "MOV EAX,SS:[ESP]",                               "",                                     "addressRegisterScale=1 hasZeroConstant=0"},
    {"8B 04 85 00 10 40 00",      kConverter, 3, 7, "8B0485 00104000",     "MOV EAX,DS:[EAX*4+401000]",                      "",                                     "addressRegisterScale=4 fixupPosition=3 fixupBytes=4 switchTableAddress=0"},
    {"FF 24 85 00 10 40 00",      kConverter, 3, 7, "FF2485 00104000",     "JMP DS:[EAX*4+401000]",                          "",                                     "switchTableAddress=0x401000 memorySizeCode=4 commandType=0x50"},
    {"E8 00 00 00 00",            kConverter, 3, 5, "E8 00000000",         "CALL 00401005",                                  "",                                     "jumpTarget=0x401005 fixupBytes=0 hasZeroConstant=0"},
    {"74 05",                     kConverter, 3, 2, "74 05",               "JE SHORT 00401007",                              "",                                     "jumpTarget=0x401007 commandType=0x60"},
    {"6A FF",                     kConverter, 3, 2, "6A FF",               "PUSH -1",                                        "",                                     "immediateValue=0xFFFFFFFF fixupBytes=0"},
    {"B8 01 00 00 00",            kConverter, 3, 5, "B8 01000000",         "MOV EAX,1",                                      "",                                     "fixupPosition=1 fixupBytes=4"},
    {"C2 08 00",                  kConverter, 3, 3, "C2 0800",             "RETN 8",                                         "",                                     "immediateValue=8 warningFlags=0"},
    {"64 A1 00 00 00 00",         kConverter, 3, 6, "64:A1 00000000",      "MOV EAX,FS:[0]",                                 "",                                     "commandType=0x08 prefixCount=1 hasZeroConstant=1 fixupPosition=2 memorySizeCode=4"},
    {"F3 A5",                     kConverter, 3, 2, "F3:A5",               "REP MOVS DWORD PTR ES:[EDI],DWORD PTR DS:[ESI]", "",                                     "commandType=0xB1 memorySizeCode=4 addressRegisterScale=1"},
    {"DD D8",                     kConverter, 3, 2, "DDD8",                "FSTP ST(0)",                                     "",                                     ""},
    {"D8 C1",                     kConverter, 3, 2, "D8C1",                "FADD ST(0),ST(1)",                               "",                                     ""},
    {"0F 0F C1 9E",               kConverter, 3, 4, "0F0FC1 9E",           "PFADD MM0,MM1",                                  "",                                     "commandType=0xE4 errorCode=0"},
    {"66 66 90",                  kConverter, 3, 1, "66:",                 "PREFIX DATASIZE:",                               "Superfluous prefix",                   "commandType=0x08 prefixCount=1 warningFlags=0x20 errorCode=0"},
    {"EA 00 10 40 00 10 00",      kConverter, 3, 7, "EA 00104000 1000",    "JMP FAR 0010:00401000",                          "Far jump",                             "jumpTarget=0x401000 immediateValue=0x10 warningFlags=1"},
    {"0F B6",                     kConverter, 3, 2, "0FB6",                "???",                                            "Command crosses end of memory block",  "errorCode=2"},
    {"F3 C3 90",                  kConverter, 3, 2, "F3:C3",               "???",                                            "Unknown command",                      "errorCode=1 commandType=0xF0"},
    // Options.
    {"8B 45 08",                  kPlain,     3, 3, "8B45 08",             "MOV EAX,[EBP+8]",                                "",                                     ""},
    {"8B 45 1C",                  kLower,     3, 3, "8B45 1C",             "mov eax,ss:[ebp+1C]",                            "",                                     ""},
    {"0F 20 C0",                  kLower,     3, 3, "0F20C0",              "mov eax,cr0",                                    "",                                     "warningFlags=0"},
    {"8B 45 08",                  kTab,       3, 3, "8B45 08",             "MOV     EAX,SS:[EBP+8]",                         "",                                     ""},
    {"F3 A5",                     kTab,       3, 2, "F3:A5",               "REP     MOVS DWORD PTR ES:[EDI],DWORD PTR DS:[ESI]", "",                                  ""},
    {"F0 FF 00",                  kTab,       3, 3, "F0:FF00",             "LOCK INC DWORD PTR DS:[EAX]",                    "LOCK prefix",                          ""},
    {"90",                        kTab,       3, 1, "90",                  "NOP",                                            "",                                     ""},
    {"C7 45 F8 01 00 00 00",      kIdeal,     3, 7, "C745 F8 01000000",    "MOV [DWORD SS:EBP-8],1",                         "",                                     ""},
    {"C7 45 F8 01 00 00 00",      kIdealLower,3, 7, "C745 F8 01000000",    "mov [dword ebp-8],1",                            "",                                     ""},
    {"62 00",                     kIdeal,     3, 2, "6200",                "BOUND EAX,[DS:EAX]",                             "",                                     ""},
    {"66 66 90",                  kLower,     3, 1, "66:",                 "prefix datasize:",                               "Superfluous prefix",                   ""},
    {"C7 45 F8 01 00 00 00",      kOddValues, 3, 7, "C745 F8 01000000",    "mov     [dword ebp-8],1",                        "",                                     ""},
    {"DD D8",                     kLower,     3, 2, "DDD8",                "fstp st(0)",                                     "",                                     ""},
    {"0F 0F C1 9E",               kLower,     3, 4, "0F0FC1 9E",           "pfadd mm0,mm1",                                  "",                                     ""},
    {"EA 00 10 40 00 10 00",      kLower,     3, 7, "EA 00104000 1000",    "jmp far 0010:00401000",                          "Far jump",                             ""},
    {"74 05",                     kLower,     3, 2, "74 05",               "je short 00401007",                              "",                                     ""},
    {"64 A1 00 00 00 00",         kPlain,     3, 6, "64:A1 00000000",      "MOV EAX,FS:[0]",                                 "",                                     ""},
    {"F3 A5",                     kPlain,     3, 2, "F3:A5",               "REP MOVS DWORD PTR [EDI],DWORD PTR [ESI]",       "",                                     ""},
    {"26 A4",                     kPlain,     3, 2, "26:A4",               "MOVS BYTE PTR [EDI],BYTE PTR ES:[ESI]",          "",                                     ""},
    // Warnings, errors and comments.
    {"8E D8",                     kConverter, 3, 2, "8ED8",                "MOV DS,AX",                                      "Modification of segment register",     "warningFlags=2 errorCode=0"},
    {"8E F0",                     kConverter, 3, 2, "8EF0",                "MOV SEG?,AX",                                    "Undefined segment register",           "errorCode=3"},
    {"8D C0",                     kConverter, 3, 2, "8DC0",                "LEA EAX,EAX",                                    "Illegal use of register",              "errorCode=4"},
    {"83 C4 02",                  kConverter, 3, 3, "83C4 02",             "ADD ESP,2",                                      "Unaligned stack operation",            "warningFlags=0x80 commandType=0x09"},
    {"83 EC 08",                  kConverter, 3, 3, "83EC 08",             "SUB ESP,8",                                      "",                                     "warningFlags=0"},
    {"44",                        kConverter, 3, 1, "44",                  "INC ESP",                                        "Unaligned stack operation",            "warningFlags=0x80 commandType=0x08"},
    {"C1 E0 20",                  kConverter, 3, 3, "C1E0 20",             "SHL EAX,20",                                     "Shift constant out of range 1..31",    "warningFlags=0x10 commandType=0x09"},
    {"C1 E0 00",                  kConverter, 3, 3, "C1E0 00",             "SHL EAX,0",                                      "Shift constant out of range 1..31",    "hasZeroConstant=1"},
    {"D1 E0",                     kConverter, 3, 2, "D1E0",                "SHL EAX,1",                                      "",                                     "immediateValue=1"},
    {"67 8B 40 FF",               kConverter, 3, 4, "67:8B40 FF",          "MOV EAX,DS:[BX+SI+FFFF]",                        "",                                     "memoryDisplacement=0xFFFF commandType=0x08"},
    {"8B 04",                     kConverter, 3, 1, "8B",                  "???",                                            "Command crosses end of memory block",  "errorCode=2"},
    {"8B",                        kConverter, 3, 1, "8B",                  "???",                                            "Command crosses end of memory block",  "errorCode=2"},
    {"2E C3",                     kConverter, 3, 2, "2E:C3",               "RETN",                                           "Superfluous prefix",                   "warningFlags=0x20 commandType=0x88"},
    {"26 A4",                     kConverter, 3, 2, "26:A4",               "MOVS BYTE PTR ES:[EDI],BYTE PTR ES:[ESI]",       "",                                     "memorySizeCode=1 warningFlags=0"},
    {"F0 FF 00",                  kConverter, 3, 3, "F0:FF00",             "LOCK INC DWORD PTR DS:[EAX]",                    "LOCK prefix",                          "warningFlags=0x40 commandType=0x09"},
    {"F0 0F C7 C8",               kConverter, 3, 4, "F0:0FC7C8",           "LOCK CMPXCHG8B EAX",                             "Illegal use of register",              "warningFlags=0x3040 errorCode=4"},
    {"0F C7 C8",                  kConverter, 3, 3, "0FC7C8",              "CMPXCHG8B EAX",                                  "Illegal use of register",              "warningFlags=0"},
    {"0F D7 01",                  kConverter, 3, 3, "0FD701",              "PMOVMSKB EAX,QWORD PTR DS:[ECX]",                "Memory address not allowed",           "errorCode=5"},
    {"81 C0 00 C0 FF FF",         kConverter, 3, 6, "81C0 00C0FFFF",       "ADD EAX,-4000",                                  "",                                     ""},
    {"81 C0 00 B0 FF FF",         kConverter, 3, 6, "81C0 00B0FFFF",       "ADD EAX,FFFFB000",                               "",                                     ""},
    {"8B 80 00 C0 FF FF",         kConverter, 3, 6, "8B80 00C0FFFF",       "MOV EAX,DS:[EAX+FFFFC000]",                      "",                                     ""},
    {"8B 80 01 C0 FF FF",         kConverter, 3, 6, "8B80 01C0FFFF",       "MOV EAX,DS:[EAX-3FFF]",                          "",                                     ""},
    {"66 EB FE",                  kConverter, 3, 3, "66:EB FE",            "JMP SHORT 00001001",                             "",                                     "jumpTarget=0x1001"},
    {"60",                        kConverter, 3, 1, "60",                  "PUSHAD",                                         "",                                     ""},
    {"66 60",                     kConverter, 3, 2, "66:60",               "PUSHA",                                          "",                                     ""},
    {"9C",                        kConverter, 3, 1, "9C",                  "PUSHFD",                                         "",                                     ""},
    {"CF",                        kConverter, 3, 1, "CF",                  "IRETD",                                          "",                                     ""},
    {"98",                        kConverter, 3, 1, "98",                  "CWDE",                                           "",                                     ""},
    {"66 98",                     kConverter, 3, 2, "66:98",               "CBW",                                            "",                                     ""},
    {"E2 FE",                     kConverter, 3, 2, "E2 FE",               "LOOPD SHORT 00401000",                           "",                                     "jumpTarget=0x401000"},
    {"67 E2 FE",                  kConverter, 3, 3, "67:E2 FE",            "LOOP SHORT 00401001",                            "",                                     "jumpTarget=0x401001 warningFlags=0"},
    {"67 E0 FE",                  kConverter, 3, 3, "67:E0 FE",            "LOOPNE SHORT 00401001",                          "",                                     ""},
    {"E3 00",                     kConverter, 3, 2, "E3 00",               "JECXZ SHORT 00401002",                           "",                                     ""},
    {"F7 DC",                     kConverter, 3, 2, "F7DC",                "NEG ESP",                                        "",                                     "warningFlags=0x1000"},
    {"CD 20",                     kConverter, 3, 2, "CD 20",               "INT 20",                                         "",                                     "warningFlags=0x1000 immediateValue=0x20"},
    {"90",                        kConverter, 3, 1, "90",                  "NOP",                                            "",                                     ""},
    {"87 C0",                     kConverter, 3, 2, "87C0",                "XCHG EAX,EAX",                                   "",                                     ""},
    {"D4 0A",                     kConverter, 3, 2, "D40A",                "AAM",                                            "",                                     ""},
    {"D4 08",                     kConverter, 3, 2, "D4 08",               "AAM 8",                                          "",                                     ""},
    {"F3 A4",                     kConverter, 3, 2, "F3:A4",               "REP MOVS BYTE PTR ES:[EDI],BYTE PTR DS:[ESI]",   "",                                     "commandType=0xB1 memorySizeCode=1"},
    {"0F 0F C1 00",               kConverter, 3, 2, "0F0F",                "???",                                            "Unknown command",                      "errorCode=1"},
    {"0F 0F C1",                  kConverter, 3, 2, "0F0F",                "???",                                            "Command crosses end of memory block",  "errorCode=2"},
    {"0F 0F 44 24 08",            kConverter, 3, 2, "0F0F",                "???",                                            "Command crosses end of memory block",  "errorCode=2"},
    {"0F 0F 44 24 08 B4",         kConverter, 3, 6, "0F0F4424 08 B4",      "PFMUL MM0,QWORD PTR SS:[ESP+8]",                 "",                                     "memorySizeCode=13"},
    {"9A 00 10 40 00 10 00",      kConverter, 3, 7, "9A 00104000 1000",    "CALL FAR 0010:00401000",                         "Far call",                             ""},
    {"CB",                        kConverter, 3, 1, "CB",                  "RETF",                                           "Far return",                           "warningFlags=1"},
    {"CA 02 00",                  kConverter, 3, 3, "CA 0200",             "RETF 2",                                         "Far return",                           "warningFlags=0x81"},
    {"C8 03 00 00",               kConverter, 3, 4, "C8 030000",           "ENTER 3,0",                                      "Unaligned stack operation",            "warningFlags=0x80 hasZeroConstant=1 immediateValue=3"},
    {"E4 60",                     kConverter, 3, 2, "E4 60",               "IN AL,60",                                       "I/O command",                          "warningFlags=8"},
    {"F4",                        kConverter, 3, 1, "F4",                  "HLT",                                            "Privileged command",                   "warningFlags=4"},
    {"1F",                        kConverter, 3, 1, "1F",                  "POP DS",                                         "Modification of segment register",     "warningFlags=2"},
    {"FF 2D 00 10 40 00",         kConverter, 3, 6, "FF2D 00104000",       "JMP FAR FWORD PTR DS:[401000]",                  "Far jump",                             "memorySizeCode=6 warningFlags=1"},
    // Operand forms.
    {"6B C0 FF",                  kConverter, 3, 3, "6BC0 FF",             "IMUL EAX,EAX,-1",                                "",                                     ""},
    {"66 B8 FF FF",               kConverter, 3, 4, "66:B8 FFFF",          "MOV AX,FFFF",                                    "",                                     "fixupBytes=0"},
    {"66 83 C0 FF",               kConverter, 3, 4, "66:83C0 FF",          "ADD AX,FFFF",                                    "",                                     "immediateValue=0xFFFF"},
    {"E8 FB EF BF FF",            kConverter, 3, 5, "E8 FBEFBFFF",         "CALL 00000000",                                  "",                                     "jumpTarget=0 hasZeroConstant=1"},
    {"66 E8 10 00",               kConverter, 3, 4, "66:E8 1000",          "CALL 00001014",                                  "",                                     "jumpTarget=0x1014"},
    {"B8 01 00",                  kConverter, 3, 1, "B8",                  "???",                                            "Command crosses end of memory block",  "errorCode=2"},
    {"FF FF",                     kConverter, 3, 2, "FFFF",                "???",                                            "Unknown command",                      "errorCode=1"},
    {"0F 05 90",                  kConverter, 3, 2, "0F05",                "???",                                            "Unknown command",                      "errorCode=1"},
    {"F3 0F A2 C0",               kConverter, 3, 3, "F3:0FA2",             "???",                                            "Unknown command",                      "errorCode=1"},
    {"67 8B 00",                  kConverter, 3, 3, "67:8B00",             "MOV EAX,DS:[BX+SI]",                             "",                                     "hasZeroConstant=1 addressRegisterScale=1"},
    {"67 8B 06 34 12",            kConverter, 3, 5, "67:8B06 3412",        "MOV EAX,DS:[1234]",                              "",                                     "memoryDisplacement=0x1234 addressRegisterScale=0 fixupBytes=0"},
    {"67 8B 46 08",               kConverter, 3, 4, "67:8B46 08",          "MOV EAX,SS:[BP+8]",                              "",                                     ""},
    {"67 A1 34 12",               kConverter, 3, 4, "67:A1 3412",          "MOV EAX,DS:[1234]",                              "",                                     "fixupBytes=0"},
    {"67 A1 34",                  kConverter, 3, 2, "67:A1",               "???",                                            "Command crosses end of memory block",  ""},
    {"8B 44 24 04",               kConverter, 3, 4, "8B4424 04",           "MOV EAX,SS:[ESP+4]",                             "",                                     ""},
    {"8B 04 25 00 10 40 00",      kConverter, 3, 7, "8B0425 00104000",     "MOV EAX,DS:[401000]",                            "",                                     "addressRegisterScale=0"},
    {"FF 24 45 00 10 40 00",      kConverter, 3, 7, "FF2445 00104000",     "JMP DS:[EAX*2+401000]",                          "",                                     "switchTableAddress=0 addressRegisterScale=2"},
    {"FF 24 45 00 10 40 00",      kConverter, 1, 7, "",                    "",                                               "",                                     "switchTableAddress=0x401000 addressRegisterScale=2"},
    {"8B 4C 88 FC",               kConverter, 3, 4, "8B4C88 FC",           "MOV ECX,DS:[EAX+ECX*4-4]",                       "",                                     "addressRegisterScale=4 memoryDisplacement=0xFFFFFFFC"},
    {"FF 15 00 10 40 00",         kConverter, 3, 6, "FF15 00104000",       "CALL DS:[401000]",                               "",                                     "switchTableAddress=0"},
    {"FF 90 00 10 40 00",         kConverter, 3, 6, "FF90 00104000",       "CALL DS:[EAX+401000]",                           "",                                     "switchTableAddress=0x401000"},
    {"D7",                        kConverter, 3, 1, "D7",                  "XLAT BYTE PTR DS:[EBX+AL]",                      "",                                     "memorySizeCode=1 addressRegisterScale=1"},
    {"66 A5",                     kConverter, 3, 2, "66:A5",               "MOVS WORD PTR ES:[EDI],WORD PTR DS:[ESI]",       "",                                     "memorySizeCode=2"},
    {"67 A5",                     kConverter, 3, 2, "67:A5",               "MOVS DWORD PTR ES:[DI],DWORD PTR DS:[SI]",       "",                                     "warningFlags=0 commandType=0x09"},
    {"C5 00",                     kConverter, 3, 2, "C500",                "LDS EAX,DS:[EAX]",                               "Modification of segment register",     "memorySizeCode=6 warningFlags=2"},
    {"D8 00",                     kConverter, 3, 2, "D800",                "FADD DWORD PTR DS:[EAX]",                        "",                                     "memorySizeCode=5"},
    // Memory forms: 16-bit, SIB and absolute addresses, and how displacements are written.
    {"67 8B 80 34 12",            kConverter, 3, 5, "67:8B80 3412",        "MOV EAX,DS:[BX+SI+1234]",                        "",                                     "memoryDisplacement=0x1234 addressRegisterScale=1 fixupBytes=0 commandType=0x08"},
    {"8B 04 0C",                  kConverter, 3, 3, "8B040C",              "MOV EAX,SS:[ESP+ECX]",                           "",                                     "addressRegisterScale=1 hasZeroConstant=0"},
    {"8B 44 0D 08",               kConverter, 3, 4, "8B440D 08",           "MOV EAX,SS:[EBP+ECX+8]",                         "",                                     "memoryDisplacement=8"},
    {"8B 04 8D FC FF FF FF",      kConverter, 3, 7, "8B048D FCFFFFFF",     "MOV EAX,DS:[ECX*4-4]",                           "",                                     "addressRegisterScale=4 fixupPosition=3 fixupBytes=4"},
    {"A1 FC FF FF FF",            kConverter, 3, 5, "A1 FCFFFFFF",         "MOV EAX,DS:[FFFFFFFC]",                          "",                                     "memoryDisplacement=0xFFFFFFFC fixupPosition=1 memorySizeCode=4"},
    {"A3 00 10 40 00",            kConverter, 3, 5, "A3 00104000",         "MOV DS:[401000],EAX",                            "",                                     "memorySizeCode=4 fixupPosition=1 fixupBytes=4"},
    {"C7 05 00 10 40 00 01 00 00 00", kConverter, 3, 10, "C705 00104000 01000000", "MOV DWORD PTR DS:[401000],1",              "",                                     "fixupPosition=2 fixupBytes=8 immediateValue=1"},
    {"8B 40 00",                  kConverter, 3, 3, "8B40 00",             "MOV EAX,DS:[EAX]",                               "",                                     "hasZeroConstant=1"},
    {"3E 8B 00",                  kPlain,     3, 3, "3E:8B00",             "MOV EAX,[EAX]",                                  "",                                     "warningFlags=0 prefixCount=1"},
    {"36 8B 45 08",               kPlain,     3, 4, "36:8B45 08",          "MOV EAX,[EBP+8]",                                "",                                     "warningFlags=0"},
    {"64 8B 00",                  kIdeal,     3, 3, "64:8B00",             "MOV EAX,[FS:EAX]",                               "",                                     "commandType=0x08"},
    {"65 8B 00",                  kConverter, 3, 3, "65:8B00",             "MOV EAX,GS:[EAX]",                               "",                                     "commandType=0x08"},
    {"FF 2D 00 10 40 00",         kIdealLower,3, 6, "FF2D 00104000",       "jmp far [fword 401000]",                         "Far jump",                             ""},
    {"FF 2D 00 10 40 00",         kLower,     3, 6, "FF2D 00104000",       "jmp far fword ptr ds:[401000]",                  "Far jump",                             ""},
    {"0F FC 00",                  kConverter, 3, 3, "0FFC00",              "PADDB MM0,QWORD PTR DS:[EAX]",                   "",                                     "memorySizeCode=8"},
    {"DB 28",                     kConverter, 3, 2, "DB28",                "FLD TBYTE PTR DS:[EAX]",                         "",                                     "memorySizeCode=9"},
    {"DF 30",                     kConverter, 3, 2, "DF30",                "FBSTP TBYTE PTR DS:[EAX]",                       "",                                     "memorySizeCode=10"},
    {"D9 30",                     kConverter, 3, 2, "D930",                "FSTENV DS:[EAX]",                                "",                                     "memorySizeCode=0"},
    {"66 62 00",                  kIdealLower,3, 3, "66:6200",             "bound ax,[eax]",                                 "",                                     "memorySizeCode=0"},
    {"66 C5 00",                  kConverter, 3, 3, "66:C500",             "LDS AX,DS:[EAX]",                                "Modification of segment register",     "memorySizeCode=0"},
    {"67 D7",                     kConverter, 3, 2, "67:D7",               "XLAT BYTE PTR DS:[BX+AL]",                       "",                                     "memorySizeCode=1 warningFlags=0 commandType=0x09"},
    {"67 D7",                     kConverter, 1, 2, "",                    "",                                               "",                                     "memorySizeCode=0 warningFlags=0x20 commandType=0x09"},
    {"26 D7",                     kConverter, 3, 2, "26:D7",               "XLAT BYTE PTR ES:[EBX+AL]",                      "",                                     "warningFlags=0"},
    {"36 AA",                     kConverter, 3, 2, "36:AA",               "STOS BYTE PTR ES:[EDI]",                         "",                                     "memorySizeCode=1 warningFlags=0"},
    {"36 AA",                     kConverter, 2, 2, "",                    "",                                               "",                                     "memorySizeCode=0 warningFlags=0x20"},
    // Case tables: only jumps and calls through memory with registers and a 32-bit displacement.
    {"FF 24 25 00 10 40 00",      kConverter, 3, 7, "FF2425 00104000",     "JMP DS:[401000]",                                "",                                     "switchTableAddress=0 addressRegisterScale=0"},
    {"FF A4 24 00 10 40 00",      kConverter, 3, 7, "FFA424 00104000",     "JMP SS:[ESP+401000]",                            "",                                     "switchTableAddress=0x401000 addressRegisterScale=1"},
    {"FF A4 C8 00 10 40 00",      kConverter, 3, 7, "FFA4C8 00104000",     "JMP DS:[EAX+ECX*8+401000]",                      "",                                     "switchTableAddress=0 addressRegisterScale=8"},
    {"FF A4 C8 00 10 40 00",      kConverter, 2, 7, "",                    "",                                               "",                                     "switchTableAddress=0x401000 addressRegisterScale=8"},
    {"FF 25 00 10 40 00",         kConverter, 3, 6, "FF25 00104000",       "JMP DS:[401000]",                                "",                                     "switchTableAddress=0 memoryDisplacement=0x401000"},
    {"8B 84 88 00 10 40 00",      kConverter, 3, 7, "8B8488 00104000",     "MOV EAX,DS:[EAX+ECX*4+401000]",                  "",                                     "switchTableAddress=0"},
    // Immediates and jumps.
    {"83 C8 FF",                  kConverter, 3, 3, "83C8 FF",             "OR EAX,FFFFFFFF",                                "",                                     "immediateValue=0xFFFFFFFF"},
    {"66 83 C8 FF",               kConverter, 3, 4, "66:83C8 FF",          "OR AX,FFFF",                                     "",                                     "immediateValue=0xFFFF"},
    {"25 FF FF FF FF",            kConverter, 3, 5, "25 FFFFFFFF",         "AND EAX,FFFFFFFF",                               "",                                     "fixupPosition=1 fixupBytes=4"},
    {"05 00 C0 FF FF",            kConverter, 3, 5, "05 00C0FFFF",         "ADD EAX,-4000",                                  "",                                     ""},
    {"05 FF BF FF FF",            kConverter, 3, 5, "05 FFBFFFFF",         "ADD EAX,FFFFBFFF",                               "",                                     ""},
    {"6B C0 80",                  kConverter, 3, 3, "6BC0 80",             "IMUL EAX,EAX,-80",                               "",                                     "immediateValue=0xFFFFFF80"},
    {"66 6B C0 FF",               kConverter, 3, 4, "66:6BC0 FF",          "IMUL AX,AX,FFFF",                                "",                                     "immediateValue=0xFFFF"},
    {"B0 FF",                     kConverter, 3, 2, "B0 FF",               "MOV AL,FF",                                      "",                                     "immediateValue=0xFF"},
    {"C2 FC FF",                  kConverter, 3, 3, "C2 FCFF",             "RETN FFFC",                                      "",                                     "warningFlags=0"},
    {"C2 FE FF",                  kConverter, 3, 3, "C2 FEFF",             "RETN FFFE",                                      "Unaligned stack operation",            "warningFlags=0x80 commandType=0x80"},
    {"C8 00 00 01",               kConverter, 3, 4, "C8 000001",           "ENTER 0,1",                                      "",                                     "immediateValue=1 hasZeroConstant=1 warningFlags=0"},
    {"C1 E0 FF",                  kConverter, 3, 3, "C1E0 FF",             "SHL EAX,FF",                                     "Shift constant out of range 1..31",    "immediateValue=0xFF"},
    {"C1 E0 1F",                  kConverter, 3, 3, "C1E0 1F",             "SHL EAX,1F",                                     "",                                     "warningFlags=0 commandType=0x01"},
    {"EB 80",                     kConverter, 3, 2, "EB 80",               "JMP SHORT 00400F82",                             "",                                     "jumpTarget=0x400F82"},
    {"66 0F 84 00 00",            kConverter, 3, 5, "66:0F84 0000",        "JE 00001005",                                    "",                                     "jumpTarget=0x1005 hasZeroConstant=0"},
    {"67 E3 00",                  kConverter, 3, 3, "67:E3 00",            "JCXZ SHORT 00401003",                            "",                                     "warningFlags=0 commandType=0x68"},
    {"EA 00 10 40 00 00 00",      kConverter, 3, 7, "EA 00104000 0000",    "JMP FAR 0000:00401000",                          "Far jump",                             "hasZeroConstant=1 immediateValue=0 fixupBytes=0"},
    // The far offset takes the operand size: 66 shortens it, 67 does not.
    {"66 EA 00 10 10 00",         kConverter, 3, 6, "66:EA 0010 1000",     "JMP FAR 0010:00001000",                          "Far jump",                             "jumpTarget=0x1000 warningFlags=0x01"},
    {"67 EA 00 10 40 00 10 00",   kConverter, 3, 8, "67:EA 00104000 1000", "JMP FAR 0010:00401000",                          "Far jump",                             "jumpTarget=0x401000 warningFlags=0x21 commandType=0x58"},
    {"67 9A 00 10 40 00 10 00",   kConverter, 3, 8, "67:9A 00104000 1000", "CALL FAR 0010:00401000",                         "Far call",                             "jumpTarget=0x401000"},
    // Rows mended against the CPU.
    {"0F C5 C1 03",               kConverter, 3, 4, "0FC5C1 03",           "PEXTRW EAX,MM1,3",                               "",                                     ""},
    {"0F C5 01 03",               kConverter, 3, 4, "0FC501 03",           "PEXTRW EAX,QWORD PTR DS:[ECX],3",                "Memory address not allowed",           "errorCode=5"},
    {"0F AE F8 90",               kConverter, 3, 3, "0FAEF8",              "SFENCE",                                         "",                                     ""},
    {"0F C4 C0 05",               kConverter, 3, 4, "0FC4C0 05",           "PINSRW MM0,EAX,5",                               "",                                     ""},
    {"0F C4 00 05",               kConverter, 3, 4, "0FC400 05",           "PINSRW MM0,WORD PTR DS:[EAX],5",                 "",                                     ""},
    {"0F 71 F1 03",               kConverter, 3, 4, "0F71F1 03",           "PSLLW MM1,3",                                    "",                                     ""},
    {"0F 71 30 03",               kConverter, 3, 4, "0F7130 03",           "PSLLW QWORD PTR DS:[EAX],3",                     "Memory address not allowed",           "errorCode=5"},
    {"0F 01 38",                  kConverter, 3, 3, "0F0138",              "INVLPG DS:[EAX]",                                "Privileged command",                   ""},
    {"0F 01 F8",                  kConverter, 3, 3, "0F01F8",              "INVLPG EAX",                                     "Illegal use of register",              "errorCode=4"},
    {"63 D8",                     kConverter, 3, 2, "63D8",                "ARPL AX,BX",                                     "",                                     ""},
    {"63 00",                     kConverter, 3, 2, "6300",                "ARPL DS:[EAX],AX",                               "",                                     ""},
    // Selector stores write the whole register of the operand size; memory takes a word.
    {"8C C4",                     kConverter, 3, 2, "8CC4",                "MOV ESP,ES",                                     "",                                     ""},
    {"66 8C C4",                  kConverter, 3, 3, "66:8CC4",             "MOV SP,ES",                                      "",                                     ""},
    {"8C 18",                     kConverter, 3, 2, "8C18",                "MOV DS:[EAX],DS",                                "",                                     "memorySizeCode=2"},
    {"0F 00 C0",                  kConverter, 3, 3, "0F00C0",              "SLDT EAX",                                       "",                                     ""},
    {"66 0F 00 C0",               kConverter, 3, 4, "66:0F00C0",           "SLDT AX",                                        "",                                     ""},
    {"0F 00 08",                  kConverter, 3, 3, "0F0008",              "STR DS:[EAX]",                                   "",                                     "memorySizeCode=2"},
    {"0F 00 C9",                  kConverter, 3, 3, "0F00C9",              "STR ECX",                                        "",                                     ""},
    {"0F 01 E2",                  kConverter, 3, 3, "0F01E2",              "SMSW EDX",                                       "",                                     ""},
    {"66 0F 01 E2",               kConverter, 3, 4, "66:0F01E2",           "SMSW DX",                                        "",                                     ""},
    // The unpack-low commands read the low half: a DWORD from memory.
    {"0F 60 00",                  kConverter, 3, 3, "0F6000",              "PUNPCKLBW MM0,DWORD PTR DS:[EAX]",               "",                                     "memorySizeCode=4"},
    {"0F 61 4B 08",               kConverter, 3, 4, "0F614B 08",           "PUNPCKLWD MM1,DWORD PTR DS:[EBX+8]",             "",                                     "memorySizeCode=4"},
    {"0F 62 D3",                  kConverter, 3, 3, "0F62D3",              "PUNPCKLDQ MM2,MM3",                              "",                                     ""},
    {"0F 68 00",                  kConverter, 3, 3, "0F6800",              "PUNPCKHBW MM0,QWORD PTR DS:[EAX]",               "",                                     "memorySizeCode=8"},
    // No meaning for the CPU: 66 on MMX rows (SSE2 forms the table lacks), FXSAVE behind 66,
    // MOV to CS, reserved control registers.
    // Behind 66 these MMX opcodes are the SSE2 commands on XMM registers.
    {"66 0F 74 CA",               kConverter, 3, 4, "66:0F74CA",           "PCMPEQB XMM1,XMM2",                              "",                                     "prefixCount=1"},
    {"66 0F 6F 04 38",            kConverter, 3, 5, "66:0F6F0438",         "MOVDQA XMM0,XMMWORD PTR DS:[EAX+EDI]",           "",                                     "memorySizeCode=16"},
    {"66 0F D7 C9",               kConverter, 3, 4, "66:0FD7C9",           "PMOVMSKB ECX,XMM1",                              "",                                     ""},
    {"66 0F 77",                  kConverter, 3, 3, "66:0F77",             "???",                                            "Unknown command",                      "errorCode=1"},
    {"66 0F AE 00",               kConverter, 3, 3, "66:0FAE",             "???",                                            "Unknown command",                      "errorCode=1"},
    {"66 0F 18 00",               kConverter, 3, 4, "66:0F1800",           "PREFETCHNTA QWORD PTR DS:[EAX]",                 "",                                     ""},
    {"8E C8",                     kConverter, 3, 1, "8E",                  "???",                                            "Unknown command",                      "errorCode=1"},
    {"0F 20 C8",                  kConverter, 3, 2, "0F20",                "???",                                            "Unknown command",                      "errorCode=1"},
    {"0F 22 F8",                  kConverter, 3, 2, "0F22",                "???",                                            "Unknown command",                      "errorCode=1"},
    // 3DNow! suffixes behind 16-bit and SIB address forms.
    {"67 0F 0F 40 08 9E",         kConverter, 3, 6, "67:0F0F40 08 9E",     "PFADD MM0,QWORD PTR DS:[BX+SI+8]",               "",                                     "memorySizeCode=13 commandType=0xEC"},
    {"0F 0F 04 25 00 10 40 00 9E", kConverter, 3, 9, "0F0F0425 00104000 9E", "PFADD MM0,QWORD PTR DS:[401000]",             "",                                     "fixupPosition=4 fixupBytes=4"},
    {"0F 0F 04",                  kConverter, 3, 2, "0F0F",                "???",                                            "Command crosses end of memory block",  "errorCode=2"},
    {"0F 0F C1 9E 90",            kConverter, 3, 4, "0F0FC1 9E",           "PFADD MM0,MM1",                                  "",                                     ""},
    // Commands cut by the end of the input: one byte beyond the prefixes and opcode is taken.
    {"EA 00 10 40 00 10",         kConverter, 3, 1, "EA",                  "???",                                            "Command crosses end of memory block",  "errorCode=2"},
    {"66 E8 10",                  kConverter, 3, 2, "66:E8",               "???",                                            "Command crosses end of memory block",  "errorCode=2 prefixCount=1"},
    {"67 8B 06 34",               kConverter, 3, 2, "67:8B",               "???",                                            "Command crosses end of memory block",  "errorCode=2"},
    {"8B 05 00 10 40",            kConverter, 3, 1, "8B",                  "???",                                            "Command crosses end of memory block",  "errorCode=2"},
    {"8B 04 05 00 10 40",         kConverter, 3, 1, "8B",                  "???",                                            "Command crosses end of memory block",  "errorCode=2"},
    {"8B 44 24",                  kConverter, 3, 1, "8B",                  "???",                                            "Command crosses end of memory block",  "errorCode=2"},
    {"8B 80 00 00 00",            kConverter, 3, 1, "8B",                  "???",                                            "Command crosses end of memory block",  "errorCode=2"},
    {"C7 45 F8 01 00 00",         kConverter, 3, 1, "C7",                  "???",                                            "Command crosses end of memory block",  "errorCode=2"},
    {"0F",                        kConverter, 3, 1, "0F",                  "???",                                            "Command crosses end of memory block",  "errorCode=2"},
    {"FF",                        kConverter, 3, 1, "FF",                  "???",                                            "Command crosses end of memory block",  "errorCode=2"},
    {"0F 05",                     kConverter, 3, 2, "0F05",                "???",                                            "Unknown command",                      "errorCode=1 commandType=0xF0"},
    {"66 FF FF 90",               kConverter, 3, 3, "66:FFFF",             "???",                                            "Unknown command",                      "errorCode=1 prefixCount=1"},
    {"0F FF 90",                  kConverter, 3, 2, "0FFF",                "???",                                            "Unknown command",                      "errorCode=1"},
    // Registers, segment registers and the comment that wins.
    {"06",                        kConverter, 3, 1, "06",                  "PUSH ES",                                        "",                                     "warningFlags=0"},
    {"07",                        kConverter, 3, 1, "07",                  "POP ES",                                         "Modification of segment register",     "warningFlags=2"},
    {"8C F0",                     kConverter, 3, 2, "8CF0",                "MOV EAX,SEG?",                                    "Undefined segment register",           "errorCode=3"},
    {"0F 21 C0",                  kLower,     3, 3, "0F21C0",              "mov eax,dr0",                                    "Privileged command",                   "warningFlags=4"},
    {"0F 22 C0",                  kConverter, 3, 3, "0F22C0",              "MOV CR0,EAX",                                    "Privileged command",                   "warningFlags=4"},
    {"D9 C9",                     kLower,     3, 2, "D9C9",                "fxch st(1)",                                     "",                                     ""},
    {"4C",                        kConverter, 3, 1, "4C",                  "DEC ESP",                                        "Unaligned stack operation",            "warningFlags=0x80 commandType=0x08"},
    {"81 EC 02 00 00 00",         kConverter, 3, 6, "81EC 02000000",       "SUB ESP,2",                                      "Unaligned stack operation",            "warningFlags=0x80 commandType=0x09"},
    {"F7 D4",                     kConverter, 3, 2, "F7D4",                "NOT ESP",                                        "",                                     "warningFlags=0x1000"},
    {"26 E4 60",                  kConverter, 3, 3, "26:E4 60",            "IN AL,60",                                       "I/O command",                          "warningFlags=0x28"},
    {"2E C1 E0 20",               kConverter, 3, 4, "2E:C1E0 20",          "SHL EAX,20",                                     "Shift constant out of range 1..31",    "warningFlags=0x30"},
    {"F0 2E 90",                  kConverter, 3, 3, "F0:2E:90",            "LOCK NOP",                                       "Superfluous prefix",                   "warningFlags=0x60 prefixCount=2 commandType=0x08"},
    {"F0 83 C4 02",               kConverter, 3, 4, "F0:83C4 02",          "LOCK ADD ESP,2",                                 "LOCK prefix",                          "warningFlags=0xC0 commandType=0x09"},
    {"F0 F3 A5",                  kTab,       3, 3, "F0:F3:A5",            "LOCK REP MOVS DWORD PTR ES:[EDI],DWORD PTR DS:[ESI]", "LOCK prefix",                 "commandType=0xB9"},
    {"2E 2E",                     kLower,     3, 1, "2E:",                 "prefix cs:",                                     "Superfluous prefix",                   ""},
    {"F3 F3",                     kConverter, 3, 1, "F3:",                 "PREFIX REPE:",                                   "Superfluous prefix",                   ""},
    {"67 67",                     kConverter, 3, 1, "67:",                 "PREFIX ADDRSIZE:",                               "Superfluous prefix",                   ""},
    // OUTS reads DS:[ESI] (a segment prefix moves it); REPE/REPNE CMPS keep CMPS's operand order.
    {"6E",                        kConverter, 3, 1, "6E",                  "OUTS DX,BYTE PTR DS:[ESI]",                      "I/O command",                          "memorySizeCode=1"},
    {"66 6F",                     kConverter, 3, 2, "66:6F",               "OUTS DX,WORD PTR DS:[ESI]",                      "I/O command",                          ""},
    {"F3 6F",                     kConverter, 3, 2, "F3:6F",               "REP OUTS DX,DWORD PTR DS:[ESI]",                 "I/O command",                          ""},
    {"2E 6F",                     kPlain,     3, 2, "2E:6F",               "OUTS DX,DWORD PTR CS:[ESI]",                     "I/O command",                          ""},
    {"6E",                        kIdealLower,3, 1, "6E",                  "outs dx,[byte esi]",                             "I/O command",                          ""},
    {"F3 A6",                     kConverter, 3, 2, "F3:A6",               "REPE CMPS BYTE PTR DS:[ESI],BYTE PTR ES:[EDI]",  "",                                     "commandType=0xB1"},
    {"F2 A7",                     kPlain,     3, 2, "F2:A7",               "REPNE CMPS DWORD PTR [ESI],DWORD PTR [EDI]",     "",                                     ""},
    {"64 F3 A6",                  kConverter, 3, 3, "64:F3:A6",            "REPE CMPS BYTE PTR FS:[ESI],BYTE PTR ES:[EDI]",  "",                                     ""},
    // 82 /r ib is 80 /r ib: the byte stays a byte in every option set.
    {"82 08 F0",                  kConverter, 3, 3, "8208 F0",             "OR BYTE PTR DS:[EAX],F0",                        "",                                     "immediateValue=0xF0"},
    {"80 08 F0",                  kConverter, 3, 3, "8008 F0",             "OR BYTE PTR DS:[EAX],F0",                        "",                                     "immediateValue=0xF0"},
    {"82 C0 80",                  kPlain,     3, 3, "82C0 80",             "ADD AL,80",                                      "",                                     "immediateValue=0x80"},
    {"82 F9 FF",                  kLower,     3, 3, "82F9 FF",             "cmp cl,FF",                                      "",                                     ""},
    {"82 08 F0",                  kIdeal,     3, 3, "8208 F0",             "OR [BYTE DS:EAX],F0",                            "",                                     ""},
    {"82 08 F0",                  kOddValues, 3, 3, "8208 F0",             "or      [byte eax],F0",                          "",                                     ""},
    {"82 08 F0",                  kConverter, 1, 3, "",                    "",                                               "",                                     "immediateValue=0xF0"},
    // Repeated prefixes.
    {"F0 F0 90",                  kConverter, 3, 1, "F0:",                 "PREFIX LOCK:",                                   "Superfluous prefix",                   "warningFlags=0x60 commandType=0x08"},
    {"F2 F3 A4",                  kConverter, 3, 1, "F2:",                 "PREFIX REPNE:",                                  "Superfluous prefix",                   ""},
    {"26 66 3E 8B 00",            kConverter, 3, 1, "26:",                 "PREFIX ES:",                                     "Superfluous prefix",                   "prefixCount=1"},
    {"66 67 F3 67 90",            kConverter, 3, 1, "66:",                 "PREFIX DATASIZE:",                               "Superfluous prefix",                   "prefixCount=1"},
    // The analysis modes leave string operands without size, so a prefix on them is superfluous.
    {"26 A4",                     kConverter, 1, 2, "",                    "",                                               "",                                     "memorySizeCode=0 addressRegisterScale=0 warningFlags=0x20 commandType=0x09"},
    {"8B 45 08",                  kConverter, 2, 3, "",                    "",                                               "",                                     "memorySizeCode=4 addressRegisterScale=1"},
    {"F0 0F C7 C8",               kConverter, 1, 4, "",                    "",                                               "",                                     "warningFlags=0x3040 errorCode=4"},
    {"8B 45 08",                  kConverter, 0, 3, "",                    "",                                               "",                                     ""},
    {"0F B6",                     kConverter, 0, 2, "",                    "",                                               "",                                     "errorCode=2"},
    {"66 66 90",                  kConverter, -7, 1, "",                   "",                                               "",                                     ""},
    // clang-format on
};

// A record filled with a pattern, so that fields the call must not write stay visible.
DisasmRecord patterned() {
    // Default construction leaves the contents indeterminate; the memset below gives every byte a
    // known value.
    DisasmRecord r;
    // 0xA5 in every byte marks what the call leaves alone: hexDump[0] and commandText[0] still
    // hold it after an analysis mode, and two records filled this way compare equal with memcmp
    // when the call wrote the same fields.
    std::memset(&r, 0xA5, sizeof r);
    return r;
}

// Sets the global options and then decodes at address at, kAt by default; callers reset the
// options to all off once their loop ends, since they would otherwise carry over to later tests.
int decode(const std::vector<unsigned char>& b, const Options& o, int mode, DisasmRecord& r, unsigned at = kAt) {
    VB_SetOptions(o.ideal, o.lower, o.tab, o.showSeg);
    // The vector's size is the byte count, so Disasm sees exactly the case's bytes and nothing
    // beyond them.
    return Disasm(b.data(), unsigned(b.size()), at, &r, mode);
}

// Runs every row of kCases once, each in its own mode and options, checking length, address, texts
// and fields.
TEST(Disasm, Cases) {
    for (const Case& c : kCases) {
        // The trace names the bytes, the mode and the four option values run together, so a
        // failure inside the loop points at its row.
        SCOPED_TRACE(std::string(c.bytes) + " mode " + std::to_string(c.mode) + " options " +
                     std::to_string(c.options.ideal) + std::to_string(c.options.lower) + std::to_string(c.options.tab) +
                     std::to_string(c.options.showSeg));
        // parseHex turns the row's text into bytes; its size is the count Disasm is given.
        const std::vector<unsigned char> b = parseHex(c.bytes);
        // Starts each case from the 0xA5 pattern so leftover values from an earlier case cannot
        // make a check pass.
        DisasmRecord r = patterned();
        // decode sets the row's options before calling Disasm at kAt, so a failure here is the
        // length alone.
        EXPECT_EQ(decode(b, c.options, c.mode, r), c.length);
        // The address is written in every mode, including the analysis modes that leave the texts
        // alone.
        EXPECT_EQ(r.address, kAt);
        // The comment text is a terminated string in every mode: the row's comment in listing
        // modes, empty otherwise.
        EXPECT_STREQ(r.commentText, c.mode >= 3 ? c.comment : "");
        // Only listing modes write the dump and the command text, so only they are compared with
        // the row.
        if (c.mode >= 3) {
            EXPECT_STREQ(r.hexDump, c.hexDump);
            EXPECT_STREQ(r.commandText, c.text);
        } else {
            // The texts belong to the listing modes only.
            EXPECT_EQ(static_cast<unsigned char>(r.hexDump[0]), 0xA5);
            EXPECT_EQ(static_cast<unsigned char>(r.commandText[0]), 0xA5);
        }
        // checkFields returns the mismatches as text, so the failure message lists each wrong
        // field with its value.
        EXPECT_EQ(checkFields(r, c.fields), "");
    }
    // Leaves the process-wide options all off for the tests that follow.
    VB_SetOptions(0, 0, 0, 0);
}

// Any mode of 3 or more is the same listing; 1 and 2 are the same analysis; every band
// consumes the same bytes.
TEST(Disasm, ModeBands) {
    // Modes above 3, small and large up to INT_MAX, which must all behave exactly as mode 3.
    const int listingModes[] = {4, 5, 1245000, 0x7FFFFFFF};
    // Reuses every row of the case table, each with its own options, as the inputs for the
    // comparisons.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.bytes);
        const std::vector<unsigned char> b = parseHex(c.bytes);
        // Mode 3 is the reference: its length and its whole record are what the other listing
        // modes must reproduce.
        DisasmRecord three = patterned();
        const int length = decode(b, c.options, 3, three);
        for (int mode : listingModes) {
            DisasmRecord other = patterned();
            // Each listing mode must consume the same bytes as mode 3.
            EXPECT_EQ(decode(b, c.options, mode, other), length) << "mode " << mode;
            // The whole record must match byte for byte, so a listing mode may not write any
            // field, text or byte that mode 3 does not write, or write it differently.
            EXPECT_EQ(std::memcmp(&three, &other, sizeof three), 0) << "mode " << mode;
        }
        // Both start from the same pattern, so a byte-wise comparison shows that modes 1 and 2
        // write the same fields with the same values.
        DisasmRecord one = patterned(), two = patterned();
        // The analysis modes consume the same bytes as the listing; only what is recorded differs.
        EXPECT_EQ(decode(b, c.options, 1, one), length);
        EXPECT_EQ(decode(b, c.options, 2, two), length);
        // Whole-record equality of modes 1 and 2 includes the unwritten bytes, which keep the
        // pattern in both.
        EXPECT_EQ(std::memcmp(&one, &two, sizeof one), 0);
        // Zero and negative modes, down to INT_MIN, are held only to the common length and the
        // address; nothing else of their record is pinned here.
        for (int mode : {0, -1, int(0x80000000)}) {
            DisasmRecord zero = patterned();
            EXPECT_EQ(decode(b, c.options, mode, zero), length) << "mode " << mode;
            // The address is written even in these modes.
            EXPECT_EQ(zero.address, kAt);
        }
    }
    VB_SetOptions(0, 0, 0, 0);
}

// Zero bytes to decode: the call must consume nothing, report running past the end and leave the
// dump unwritten.
TEST(Disasm, EmptyInputReportsCrossingTheEndAndLeavesTheDumpAlone) {
    // A real byte sits behind the pointer, but the count passed is 0, so reading it would be
    // reading beyond the input.
    const unsigned char none[1] = {0x90};
    for (int mode : {0, 1, 3}) {
        SCOPED_TRACE(mode);
        DisasmRecord r = patterned();
        // With nothing to consume, the return is 0 in every mode, unlike any non-empty input,
        // which consumes at least one byte.
        EXPECT_EQ(Disasm(none, 0, kAt, &r, mode), 0);
        // The error is set in analysis and listing modes alike.
        EXPECT_EQ(r.errorCode, ErrCrossesEnd);
        EXPECT_EQ(r.address, kAt);
        // With no bytes there is nothing to dump, so even in listing mode the dump keeps its
        // pattern while the texts are written.
        EXPECT_EQ(static_cast<unsigned char>(r.hexDump[0]), 0xA5);
        // Only the listing mode writes command text and comment, so only it is checked here.
        if (mode >= 3) {
            EXPECT_STREQ(r.commandText, "???");
            EXPECT_STREQ(r.commentText, "Command crosses end of memory block");
        }
    }
}

// Every error code's comment, and codes outside the list; warnings in their order of precedence.
TEST(Disasm, CommentTexts) {
    // An error code paired with the comment ErrorComment must give for it.
    struct ErrorCase {
        int code;
        const char* text;
    };
    //  code                 text
    const ErrorCase errors[] = {
        // clang-format off
        {ErrNone,             ""},
        {ErrUnknownCommand,   "Unknown command"},
        {ErrCrossesEnd,       "Command crosses end of memory block"},
        {ErrBadSegment,       "Undefined segment register"},
        {ErrRegisterMisuse,   "Illegal use of register"},
        {ErrMemoryNotAllowed, "Memory address not allowed"},
        {ErrInternal,         "Internal VARNOKE error"},
        {7,                   "Unknown error"},
        {-1,                  "Unknown error"},
        // clang-format on
    };
    // Codes 7 and -1 lie outside the listed errors on both sides and share the catch-all text, and
    // ErrNone gives an empty comment.
    for (const ErrorCase& e : errors) EXPECT_STREQ(zandrel::ErrorComment(e.code), e.text) << "code " << e.code;

    // A set of warning bits, a command type and the one comment that must win among them.
    struct WarningCase {
        unsigned flags;
        // Needed because one flag gives different texts by type: with 0x58, 0x78 and 0x88 the far
        // bit reads as jump, call or return, and with 0x00 it gives no far text.
        int commandType;
        const char* text;
    };
    //  flags                          commandType text
    const WarningCase warnings[] = {
        // clang-format off
        {0xFFu,                        0x50,       "Privileged command"},
        {0xFBu,                        0x50,       "I/O command"},
        {0xF3u,                        0x58,       "Far jump"},
        {0xF3u,                        0x78,       "Far call"},
        {0xF3u,                        0x88,       "Far return"},
        {0xF3u,                        0x00,       "Modification of segment register"},
        {0xF1u,                        0x00,       "Shift constant out of range 1..31"},
        {0xE1u,                        0x00,       "Superfluous prefix"},
        {0xC1u,                        0x00,       "LOCK prefix"},
        {0x81u,                        0x00,       "Unaligned stack operation"},
        {0x3000u,                      0x00,       ""},
        {0u,                           0x00,       ""},
        // clang-format on
    };
    // The type is narrowed to uint8_t to match the command type the function takes; the flags
    // print in hex on failure.
    for (const WarningCase& w : warnings)
        EXPECT_STREQ(zandrel::WarningComment(w.flags, uint8_t(w.commandType)), w.text)
            << "flags " << std::hex << w.flags << " type " << w.commandType;
}

// Every prefix alone, and every prefix followed by its own kind, at the end of the input.
TEST(Disasm, PrefixesAtTheEnd) {
    // The eleven one-byte prefixes: six segment overrides, operand size 66, address size 67, LOCK
    // and the two repeat prefixes.
    const unsigned char prefixes[] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0x66, 0x67, 0xF0, 0xF2, 0xF3};
    for (unsigned char p : prefixes) {
        // Traces the prefix as a number, since the byte itself would print as a character.
        SCOPED_TRACE(int(p));
        DisasmRecord r = patterned();
        // A prefix alone is a command cut short: the prefix is counted and consumed, but the end
        // comes before any opcode.
        const unsigned char one[] = {p};
        // One byte is consumed, not zero, so a caller walking a buffer still advances past it.
        EXPECT_EQ(Disasm(one, 1, kAt, &r, 3), 1);
        EXPECT_EQ(r.errorCode, ErrCrossesEnd);
        // The one prefix is counted even though the command is incomplete.
        EXPECT_EQ(r.prefixCount, 1);
        // The record is reused from the single-prefix call, so the checks that follow rely on this
        // call writing error and warnings itself.
        const unsigned char two[] = {p, p};
        // A second prefix of the same kind ends the prefixes: the first alone is listed as a
        // one-byte command, leaving the second for the next call.
        EXPECT_EQ(Disasm(two, 2, kAt, &r, 3), 1);
        // Unlike the single prefix, this is a complete command, so no error is set.
        EXPECT_EQ(r.errorCode, ErrNone);
        // The repeated prefix is flagged; other warning bits may be set too, so only this bit is
        // compared.
        EXPECT_EQ(r.warningFlags & WarnExtraPrefix, unsigned(WarnExtraPrefix));
    }
}

// The candidate lists give the first matching row, as a scan in row order would.
TEST(Disasm, RowLookupAgreesWithTheScan) {
    // Without the index both lookups would take the same path and the comparison below would prove
    // nothing.
    EXPECT_TRUE(zandrel::RowIndexInUse());
    // Third bytes covering a ModRM reg field of 0 to 7 in memory form, several register forms, and
    // 0x9E and 0xB4, the suffix bytes of the PFADD and PFMUL cases above.
    const unsigned thirdBytes[] = {0x00, 0x08, 0x10, 0x18, 0x20, 0x28, 0x30, 0x38, 0xC0, 0xC8, 0xF8, 0xFF, 0x9E, 0xB4};
    // Counts mismatches instead of stopping, so one run reports how far the two lookups disagree.
    int mismatches = 0;
    // Every pair of the first two bytes with each chosen third byte: 256 * 256 * 14 = 917504
    // codes.
    for (unsigned b0 = 0; b0 < 256; ++b0)
        for (unsigned b1 = 0; b1 < 256; ++b1)
            for (unsigned b2 : thirdBytes) {
                // The bytes are packed first byte lowest: bytes 8B 45 08 make 0x08458B.
                const unsigned code = b0 | b1 << 8 | b2 << 16;
                // Both return the first matching row, so the index must choose the same row the
                // scan in row order reaches first.
                if (zandrel::FindFirstRow(code) != zandrel::ScanFirstRow(code)) ++mismatches;
            }
    // Repeat prefixes sit in the lowest byte of the code and shift the opcode up by one byte, the
    // form rows with a required F2 or F3 are matched in.
    for (unsigned rep : {0xF2u, 0xF3u})
        for (unsigned b0 = 0; b0 < 256; ++b0)
            for (unsigned b1 : {0x00u, 0xC0u, 0xFFu}) {
                // For F3 A5 with 0x00 after it this packs to 0x00A5F3; 2 * 256 * 3 = 1536 such
                // codes.
                const unsigned code = (b0 | b1 << 8) << 8 | rep;
                if (zandrel::FindFirstRow(code) != zandrel::ScanFirstRow(code)) ++mismatches;
            }
    // A single mismatch fails the test; the count says how many codes disagreed.
    EXPECT_EQ(mismatches, 0);
}

// Each single- and two-byte opcode with a few ModRM bytes: the result stays within the
// input and is at least 1, and the texts stay NUL-terminated within their buffers.
TEST(Disasm, EveryOpcodeStaysWithinItsBuffers) {
    // All four options on, so the ideal, lower-case and padded forms of the texts are the ones
    // that must fit their buffers.
    VB_SetOptions(1, 1, 1, 1);
    // Sixteen bytes, so the longest commands have their bytes within the input.
    unsigned char code[16];
    // 256 first bytes, 37 second bytes in steps of 7 and four third bytes: 37888 decodes.
    for (unsigned b0 = 0; b0 < 256; ++b0)
        for (unsigned b1 = 0; b1 < 256; b1 += 7)
            for (unsigned b2 : {0x00u, 0x44u, 0x84u, 0xC5u}) {
                // The rest of the input is 0xFF, so displacements, immediates and further bytes
                // are all present.
                std::memset(code, 0xFF, sizeof code);
                code[0] = uint8_t(b0);
                code[1] = uint8_t(b1);
                code[2] = uint8_t(b2);
                // The pattern makes a missing terminator visible: without a NUL written, the
                // buffer holds only 0xA5 bytes and memchr finds none.
                DisasmRecord r = patterned();
                // Listing mode 3, so all three texts are written and checked.
                const int n = Disasm(code, sizeof code, kAt, &r, 3);
                // At least one byte is consumed even for unknown or cut commands, so a caller
                // walking code always advances.
                ASSERT_GE(n, 1) << b0 << " " << b1;
                // Never more than the 16 bytes given.
                ASSERT_LE(n, 16) << b0 << " " << b1;
                // Each text must end within its own buffer, so a long command text cannot run into
                // the next field.
                ASSERT_NE(std::memchr(r.commandText, 0, sizeof r.commandText), nullptr);
                ASSERT_NE(std::memchr(r.hexDump, 0, sizeof r.hexDump), nullptr);
                ASSERT_NE(std::memchr(r.commentText, 0, sizeof r.commentText), nullptr);
                ASSERT_GT(std::strlen(r.commandText), 0u);
            }
    // Leaves the process-wide options all off for the tests that follow.
    VB_SetOptions(0, 0, 0, 0);
}

}  // namespace
