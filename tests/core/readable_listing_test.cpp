/*
 * Checks the command text that disassembly produces, rewritten so that it assembles back. Hex
 * numbers starting with a letter gain a leading 0, some names gain a W depending on the mode, and
 * " LONG" marks near jumps whose target a short jump could also reach. The text-only checks call
 * readableCommandText and its appending and raw-buffer writers directly, while listed runs real
 * bytes through Disasm, DisasmCommand and readableListing in 32-bit code. A corpus run lists real
 * code, assembles each text at its own address and lists the result again, comparing both through
 * termsSorted after setting aside PREFIX lines and 16-bit addressing. The last checks cover
 * commandTarget and nearJumpInShortReach on hand-built decoded commands.
 */
#include "core/readable_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>

#include "core/code_assembly.h"
#include "tests/support/corpus.h"
#include "tests/support/sanitizer_build.h"

namespace kovrel::core {
namespace {

using std::string;

TEST(ReadableListing, NumbersAndSizeLetters) {
    const struct {
        string engine, readable;
    } cases[] = {
        // clang-format off
        // engine text                                         readable text
        {"SUB ESP,C",                                          "SUB ESP,0C"},
        {"MOV DWORD PTR DS:[EBX+ECX*4+FF8],AA",                "MOV DWORD PTR DS:[EBX+ECX*4+0FF8],0AA"},
        {"MOV EAX,DWORD PTR SS:[EBP-C]",                       "MOV EAX,DWORD PTR SS:[EBP-0C]"},
        {"CALL FFFFFFF0",                                      "CALL 0FFFFFFF0"},
        {"JMP FAR 001B:F0000000",                              "JMP FAR 001B:0F0000000"},
        {"JNZ SHORT 0040100B",                                 "JNZ SHORT 0040100B"},
        {"ADD EAX,1",                                          "ADD EAX,1"},
        {"FADD ST,ST(1)",                                      "FADD ST,ST(1)"},
        {"DEC EBX",                                            "DEC EBX"},
        {"LOCK ADD DWORD PTR DS:[EAX],B",                      "LOCK ADD DWORD PTR DS:[EAX],0B"},
        {"REP MOVS DWORD PTR ES:[EDI],DWORD PTR DS:[ESI]",     "REP MOVS DWORD PTR ES:[EDI],DWORD PTR DS:[ESI]"},
        {"PUSHA",                                              "PUSHAW"},
        {"PUSHAD",                                             "PUSHAD"},
        {"POPF",                                               "POPFW"},
        {"IRET",                                               "IRETW"},
        {"LOOPE SHORT 00000003",                               "LOOPWE SHORT 00000003"},
        {"LOOPNE SHORT 0000FFF0",                              "LOOPWNE SHORT 0000FFF0"},
        {"LOOPD SHORT 00401000",                               "LOOPD SHORT 00401000"},
        {"PREFIX LOCK:",                                       "PREFIX LOCK:"},
        {"???",                                                "???"},
        {"sub esp,c",                                          "sub esp,0c"},
        {"pusha",                                              "pushaw"},
        {"",                                                   ""},
        // clang-format on
    };
    // The one-argument call adds no LONG and turns LOOPE into LOOPWE, just as the mode-32 rows
    // further down do.
    for (const auto& c : cases) EXPECT_EQ(readableCommandText(c.engine), c.readable) << c.engine;
}

// In 64-bit code the bare LOOP names are the RCX forms; the 16-bit PUSHF, POPF and IRET still
// take their W.
TEST(ReadableListing, BareNamesIn64BitCode) {
    // In 64-bit code the LOOP forms stay bare, while PUSHF, POPF and IRET still gain W and PUSHFQ
    // stays as it is. R8D, R9 and R10 are left alone, while FF0 and C still gain their 0.
    const struct {
        string engine, readable;
    } cases[] = {
        // clang-format off
        // engine text                                 readable text in 64-bit code
        {"LOOP SHORT 0000000140001000",                "LOOP SHORT 0000000140001000"},
        {"LOOPE SHORT 0000000140001000",               "LOOPE SHORT 0000000140001000"},
        {"LOOPNE SHORT 0000000140001000",              "LOOPNE SHORT 0000000140001000"},
        {"LOOPD SHORT 0000000140001000",               "LOOPD SHORT 0000000140001000"},
        {"PUSHF",                                      "PUSHFW"},
        {"POPF",                                       "POPFW"},
        {"IRET",                                       "IRETW"},
        {"PUSHFQ",                                     "PUSHFQ"},
        {"MOV RAX,QWORD PTR [RIP+FF0]",                "MOV RAX,QWORD PTR [RIP+0FF0]"},
        {"MOV R8D,DWORD PTR [R9+R10*8-C]",             "MOV R8D,DWORD PTR [R9+R10*8-0C]"},
        // clang-format on
    };
    for (const auto& c : cases) EXPECT_EQ(readableCommandText(c.engine, false, ZandrelMode64), c.readable) << c.engine;
}

// " LONG" goes after the name, behind any prefix words and a W the name gains.
TEST(ReadableListing, LongJumpsAndPrefixWords) {
    // "REPNE  LOOPE" shows that the W goes in before LONG and that the double blank after the
    // prefix is kept. "  A,B,C" shows that the first word is taken as the name and never padded,
    // even though A is a hex digit; only the operands B and C gain a 0.
    const struct {
        string engine;
        bool longJump;
        int mode;
        string readable;
    } cases[] = {
        // clang-format off
        // engine text                        LONG   mode           readable text
        {"JMP 00401000",                      true,  ZandrelMode32, "JMP LONG 00401000"},
        {"JNZ 0FFFFFFF",                      true,  ZandrelMode32, "JNZ LONG 0FFFFFFF"},
        {"JMP 0000000140001000",              true,  ZandrelMode64, "JMP LONG 0000000140001000"},
        {"LOCK REP PUSHA",                    false, ZandrelMode32, "LOCK REP PUSHAW"},
        {"REPNE  LOOPE 00000003",             true,  ZandrelMode32, "REPNE  LOOPWE LONG 00000003"},
        {"rep loope c",                       false, ZandrelMode64, "rep loope 0c"},
        {"???",                               true,  ZandrelMode32, " LONG???"},
        {"PREFIX REP:",                       false, ZandrelMode32, "PREFIX REP:"},
        {"MOV AL,[EAX+EBX]",                  false, ZandrelMode32, "MOV AL,[EAX+EBX]"},
        {"  A,B,C",                           false, ZandrelMode32, "  A,0B,0C"},
        // clang-format on
    };
    // Each row is checked both as a returned string and appended to "x", so the appending form
    // must leave what comes before it untouched.
    for (const auto& c : cases) {
        EXPECT_EQ(readableCommandText(c.engine, c.longJump, c.mode), c.readable) << c.engine;
        string appended = "x";
        appendReadableCommandText(appended, c.engine, c.longJump, c.mode);
        EXPECT_EQ(appended, "x" + c.readable) << c.engine;
    }
}

// The writer's room: the most a text can grow is a 0 before every other character, with a W
// and " LONG" besides; a text that does so exactly fits.
TEST(ReadableListing, TheLongestReadableTextFitsItsRoom) {
    // The "A," and "F " units put a one-letter token before every other character, the case of
    // most growth. Repeated "B" instead makes one long number. "PUSHA " brings the W, and the true
    // argument at the write brings " LONG".
    for (const string& unit : {string("A,"), string("F "), string("B")}) {
        for (size_t repeats : {0, 1, 2, 7, 85, 128}) {
            string text = "PUSHA ";
            for (size_t i = 0; i < repeats; ++i) text += unit;
            const size_t room = readableTextRoom(text.size());
            // The 16 '#' past the room are sentinels: any write beyond what the writer reports
            // shows up as a changed '#'.
            string out(room + 16, '#');
            const size_t written = writeReadableCommandText(out.data(), text, true);
            EXPECT_LE(written, room) << text;
            // An untouched sentinel right after the text also shows that the writer adds no
            // terminator.
            EXPECT_EQ(out.substr(written), string(room + 16 - written, '#')) << text;
            EXPECT_EQ(out.substr(0, written), readableCommandText(text, true)) << text;
        }
    }
}

// Lists the bytes as 32-bit code at the given address. Disasm fills the record in listing mode and
// its result goes back through length. DisasmCommand decodes the same bytes into a ZandrelCommand,
// and readableListing builds the text from both.
string listed(const uint8_t* bytes, uint32_t count, uint32_t address, DisasmRecord& record, int& length) {
    length = Disasm(bytes, count, address, &record, DisasmModeListing);
    ZandrelCommand decoded;
    DisasmCommand(bytes, count, address, ZandrelMode32, &decoded);
    return readableListing(record, decoded);
}

// The memory operand's terms in order, so that [ESI+EAX] and [EAX+ESI] compare equal: the
// assembler makes the lower-numbered register the base whatever the text's order, as the CPU
// reads both alike (an unscaled ESP or EBP aside, which it places itself).
string termsSorted(const string& text) {
    const size_t open = text.find('[');
    const size_t close = text.find(']', open);
    // Text with no bracket pair comes back unchanged. Searching from npos also yields npos, so a
    // missing '[' is caught here too.
    if (open == string::npos || close == string::npos) return text;
    std::vector<string> terms;
    size_t start = open + 1;
    // "MOV AL,[EBX+EAX*2-0C]" splits at each '+' and '-' into "+EBX", "+EAX*2" and "-0C". Each
    // term keeps the sign before it (the first gets "+"), and a '*' scale stays with its register.
    // Sorting gives "MOV AL,[+EAX*2+EBX-0C]".
    for (size_t i = open + 1; i <= close; ++i) {
        if (text[i] == '+' || text[i] == '-' || i == close) {
            // i > start skips an empty term, such as one between two signs.
            if (i > start)
                terms.push_back((start > open + 1 ? text.substr(start - 1, 1) : "+") + text.substr(start, i - start));
            start = i + 1;
        }
    }
    std::sort(terms.begin(), terms.end());
    string out = text.substr(0, open + 1);
    for (const string& term : terms) out += term;
    return out + text.substr(close);
}

TEST(ReadableListing, NearJumpsThatAShortOneReachesSayLong) {
    const struct {
        string bytes;
        uint32_t address;
        string readable;
    } cases[] = {
        // clang-format off
        // bytes                     address      readable text
        {"E9 00 00 00 00",           0x401000,    "JMP LONG 00401005"},
        {"E9 7C 00 00 00",           0x401000,    "JMP LONG 00401081"},
        {"E9 7D 00 00 00",           0x401000,    "JMP 00401082"},
        {"0F 84 7B 00 00 00",        0x401000,    "JE LONG 00401081"},
        {"0F 84 7C 00 00 00",        0x401000,    "JE 00401082"},
        {"0F 84 7C FF FF FF",        0x401000,    "JE LONG 00400F82"},
        {"0F 84 7B FF FF FF",        0x401000,    "JE 00400F81"},
        {"E8 00 00 00 00",           0x401000,    "CALL 00401005"},
        {"EB 00",                    0x401000,    "JMP SHORT 00401002"},
        {"3E 0F 84 00 00 00 00",     0,           "JE LONG 00000007"},
        {"E9 EB FF FF FF",           0,           "JMP LONG 0FFFFFFF0"},
        // clang-format on
    };
    // A short jump at 0x401000 would end at 0x401002 and reach from 0x400F82 to 0x401081, 128 back
    // and 127 forward. The rows on each edge show LONG exactly inside that span. CALL never gains
    // LONG, and EB 00 is already SHORT. "E9 EB FF FF FF" at 0 targets 5 - 21, which wraps to
    // 0FFFFFFF0 in 32 bits; that is 14 bytes before the short form's end, so it says LONG.
    for (const auto& c : cases) {
        uint8_t bytes[16];
        size_t n = 0;
        // Each byte is two hex digits, one every third character; the test i + 1 < size + 1 is
        // simply i < size, and n stops at the 16-byte buffer.
        for (size_t i = 0; i + 1 < c.bytes.size() + 1 && n < sizeof bytes; i += 3) {
            bytes[n++] = uint8_t(std::stoul(c.bytes.substr(i, 2), nullptr, 16));
        }
        DisasmRecord record;
        int length = 0;
        VB_SetOptions(0, 0, 0, 1);
        EXPECT_EQ(listed(bytes, uint32_t(n), c.address, record, length), c.readable) << c.bytes;
    }
}

// True when the prefix bytes include 67 and the text has a memory operand. In 32-bit code, 67
// switches that operand to 16-bit addressing.
bool sixteenBitAddressing(const uint8_t* bytes, int length, const char* text) {
    bool prefix67 = false;
    // The scan stops at the first byte that is not one of the listed prefixes: operand size,
    // address size, LOCK, REP and the segment overrides.
    for (int i = 0; i < length && (bytes[i] == 0x67 || bytes[i] == 0x66 || bytes[i] == 0xF0 || bytes[i] == 0xF2 ||
                                   bytes[i] == 0xF3 || bytes[i] == 0x2E || bytes[i] == 0x36 || bytes[i] == 0x3E ||
                                   bytes[i] == 0x26 || bytes[i] == 0x64 || bytes[i] == 0x65);
         ++i) {
        prefix67 = prefix67 || bytes[i] == 0x67;
    }
    return prefix67 && std::strchr(text, '[') != nullptr;
}

// Every command of real code listed without error reads back, at its own address and as the
// command line assembles it, to a command that lists the same.
TEST(ReadableListing, CorpusListingsAssembleBackToTheSameText) {
    const std::vector<testing::CorpusChunk> corpus = testing::loadDefaultCorpus();
    ASSERT_FALSE(corpus.empty()) << "corpus missing: " << testing::defaultCorpusPath();
    // Under the address sanitizer only every 8th error-free command is checked. The floor at the
    // end divides by the same stride.
    const int stride = testing::kAddressSanitizer ? 8 : 1;
    const Assembler assembler = toolAssembler(AssembleWith);
    VB_SetOptions(0, 0, 0, 1);
    // The address runs on from one chunk into the next and is never reset.
    uint32_t address = 0x401000;
    size_t checked = 0, skippedPrefix = 0, skipped16 = 0, index = 0;
    std::vector<string> failures;
    for (const testing::CorpusChunk& chunk : corpus) {
        size_t at = 0;
        while (at < chunk.size()) {
            DisasmRecord record;
            int length = 0;
            const string text = listed(chunk.data() + at, uint32_t(chunk.size() - at), address, record, length);
            // A length of 0 or less ends this chunk's walk, and the rest of its bytes are left
            // unlisted.
            if (length <= 0) break;
            // index only grows for error-free commands, because && stops before reaching it
            // otherwise, so the stride counts only those.
            const bool take = record.errorCode == ErrNone && index++ % stride == 0;
            if (take && text.starts_with("PREFIX")) {
                ++skippedPrefix;
            } else if (take && sixteenBitAddressing(chunk.data() + at, length, text.c_str())) {
                ++skipped16;
            } else if (take) {
                ++checked;
                AsmModel model;
                char error[256];
                // The text is assembled at the same address it was listed at, so relative targets
                // come out alike. On success it is listed again from model.codeBytes; otherwise
                // back holds the error message and the command counts as a failure.
                const int n = assembleAt(assembler, text.c_str(), address, true, model, error);
                string back = string("error: ") + error;
                if (n > 0) {
                    DisasmRecord again;
                    int againLength = 0;
                    back = listed(model.codeBytes, uint32_t(n), address, again, againLength);
                }
                // Both sides go through termsSorted, so base and index registers swapped by the
                // assembler do not count as a difference. Only the first 40 failures are kept for
                // the message.
                if (termsSorted(back) != termsSorted(text) && failures.size() < 40)
                    failures.push_back(text + "  ->  " + back);
            }
            at += size_t(length);
            address += uint32_t(length);
        }
    }
    EXPECT_GT(checked, 400000u / stride);  // the corpus holds about 570,000 commands
    // The lambda joins the kept failures, one indented line each, into the failure message.
    EXPECT_TRUE(failures.empty()) << failures.size() << " listings do not read back, e.g.:\n"
                                  << [&] {
                                         string all;
                                         for (const string& f : failures) all += "  " + f + "\n";
                                         return all;
                                     }();
    std::printf("checked %zu commands; aside: %zu PREFIX lines, %zu with 16-bit addressing\n", checked, skippedPrefix,
                skipped16);
}

}  // namespace
}  // namespace kovrel::core

namespace kovrel::core {
namespace {

// "target" for disasm --json: a jump's target, or where a RIP-relative operand reaches.
TEST(ReadableListing, CommandTarget) {
    // command builds a decoded command with the given error code and its operands in order.
    // operand sets index to -1, so only type, base and value can matter.
    const auto command = [](int errorCode, std::initializer_list<ZandrelOperand> operands) {
        ZandrelCommand c{};
        c.errorCode = errorCode;
        for (const ZandrelOperand& o : operands) c.operands[c.operandCount++] = o;
        return c;
    };
    const auto operand = [](int type, int base, unsigned long long value) {
        ZandrelOperand o{};
        o.type = type;
        o.base = base;
        o.index = -1;
        o.value = value;
        return o;
    };
    const struct {
        const char* name;
        ZandrelCommand decoded;
        std::optional<uint64_t> target;
    } cases[] = {
        // clang-format off
        {"call",               command(ErrNone, {operand(ZOperandJump, -1, 0x401234)}),                                  0x401234},
        {"jump to 0",          command(ErrNone, {operand(ZOperandJump, -1, 0)}),                                         0},
        {"rip-relative",       command(ErrNone, {operand(ZOperandRegister, -1, 0), operand(ZOperandMemory, ZRegisterRip, 0x140001017)}), 0x140001017},
        {"64-bit target",      command(ErrNone, {operand(ZOperandJump, -1, 0x7FF6A0001000)}),                            0x7FF6A0001000},
        {"other memory",       command(ErrNone, {operand(ZOperandMemory, 3, 0)}),                                        std::nullopt},
        {"immediate",          command(ErrNone, {operand(ZOperandImmediate, -1, 0x401000)}),                             std::nullopt},
        {"far jump",           command(ErrNone, {operand(ZOperandFarJump, -1, 0x401000)}),                               std::nullopt},
        {"misused register",   command(ErrRegisterMisuse, {operand(ZOperandJump, -1, 0x10)}),                            0x10},
        {"unknown command",    command(ErrUnknownCommand, {}),                                                           std::nullopt},
        // clang-format on
    };
    // A target comes from a jump operand, or from a memory operand based on RIP even in the second
    // slot. A jump to 0 gives 0, which is distinct from having no target. Other memory operands,
    // immediates and far jumps give none. An ErrRegisterMisuse command still has its target; an
    // ErrUnknownCommand with no operands has none.
    for (const auto& c : cases) EXPECT_EQ(commandTarget(c.decoded), c.target) << c.name;
}

// In 64-bit code a near jump's reach is counted without the 32-bit wrap.
TEST(ReadableListing, ShortReachIn64BitCode) {
    // A near JMP with a 4-byte field; each row sets its address, target and mode.
    ZandrelCommand jump{};
    std::strcpy(jump.mnemonic, "JMP");
    jump.operandCount = 1;
    jump.operands[0].type = ZOperandJump;
    jump.operands[0].fieldSize = 4;
    const struct {
        uint64_t address, target;
        int mode;
        bool reach;
    } cases[] = {
        // clang-format off
        // address              target                 mode            in short reach
        {0x140001000,           0x140001010,           ZandrelMode64,  true},
        {0x140001000,           0x140001082,           ZandrelMode64,  false},
        {0xFFFFFFF0,            0x100000010,           ZandrelMode64,  true},
        {0xFFFFFFF0,            0x10,                  ZandrelMode32,  true},    // 32-bit addresses wrap
        {0xFFFFFFF0,            0x10,                  ZandrelMode64,  false},
        // clang-format on
    };
    // From 0x140001000 a short jump ends at 0x140001002 and reaches up to 0x140001081, so
    // 0x140001082 is out. From 0xFFFFFFF0 it ends at 0xFFFFFFF2, and 0x100000010 lies 0x1E ahead.
    // In 32-bit code 0x10 is also 0x1E ahead after the wrap, but in 64-bit code it is nearly 4 GiB
    // behind.
    for (const auto& c : cases) {
        jump.address = c.address;
        jump.operands[0].value = c.target;
        EXPECT_EQ(nearJumpInShortReach(jump, c.mode), c.reach) << std::hex << c.address << " " << c.target;
    }
}

}  // namespace
}  // namespace kovrel::core
