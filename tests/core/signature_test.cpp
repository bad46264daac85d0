/*
 * Checks the signature tools on hand-written x86 bytes. buildSignature turns the commands at
 * 0x401000 into a pattern whose address bytes are wildcards. formatSignature and parsePattern
 * convert patterns to and from text forms, findAll lists every match, and growUniqueSignature
 * lengthens a pattern until one match is left. moduleRangeOf derives the address range that
 * decides which immediates count as addresses. Each test walks a table of inputs against the
 * expected AOB text or nullopt, and each failure names its row; the last test feeds
 * openAddressBytes a hand-built 64-bit decoded command instead of decoded bytes.
 */
#include "core/signature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/byte_formats.h"
#include "core/pattern_search.h"

namespace kovrel::core {
namespace {

using std::string;

// Calling value() makes a malformed hex string in a table throw std::bad_optional_access, so a
// typo cannot quietly turn into an empty input.
Bytes hex(std::string_view text) { return readBytes(ByteFormat::Hex, text).value(); }
// Same as hex: a table pattern that fails to parse throws rather than becoming an empty pattern.
Pattern pattern(std::string_view aob) { return parsePattern(aob).value(); }

// Rows with the module flag pass this range: 0x401000 lies inside it, while 0x600000 in the
// "outside, plain constant" row lies past its end and stays fixed.
constexpr ModuleRange kModule{0x400000, 0x500000};

// Near call, jump and Jcc offsets are always opened, as are absolute displacements with no base or
// index register. Immediates are opened only when a module range is given and their value falls
// inside it. Short branches, base- or index-relative displacements, 16-bit addresses, far pointers
// and a cut-off command stay fixed.
TEST(Signature, AddressBytesBecomeWildcards) {
    struct Case {
        string code;
        bool module;
        string aob;
    } cases[] = {
        // clang-format off
        // code (at 401000)                     module  signature
        {"55 8B EC E8 10 00 00 00 5D C3",       false,  "55 8B EC E8 ?? ?? ?? ?? 5D C3"},     // near call
        {"E9 00 01 00 00",                      false,  "E9 ?? ?? ?? ??"},                    // near jump
        {"0F 84 FA FF FF FF",                   false,  "0F 84 ?? ?? ?? ??"},                 // near Jcc
        {"66 E8 10 00",                         false,  "66 E8 ?? ??"},                       // 16-bit offset
        {"EB 05 74 03 E2 FE",                   false,  "EB 05 74 03 E2 FE"},                 // short jumps stay
        {"A1 00 10 40 00",                      false,  "A1 ?? ?? ?? ??"},                    // mov eax,[401000]
        {"8B 05 00 10 40 00",                   false,  "8B 05 ?? ?? ?? ??"},
        {"FF 25 00 10 40 00",                   false,  "FF 25 ?? ?? ?? ??"},                 // jmp [401000]
        {"83 3D 00 10 40 00 05",                false,  "83 3D ?? ?? ?? ?? 05"},              // constant stays
        {"8B 83 00 10 40 00",                   true,   "8B 83 00 10 40 00"},                 // base register
        {"8B 04 9D 00 10 40 00",                true,   "8B 04 9D 00 10 40 00"},              // index register
        {"8B 45 08 8B 4D FC",                   false,  "8B 45 08 8B 4D FC"},                 // stack offsets
        {"68 00 10 40 00",                      true,   "68 ?? ?? ?? ??"},                    // address inside the module
        {"68 00 10 40 00",                      false,  "68 00 10 40 00"},                    // no module given
        {"68 00 00 60 00 B8 01 00 00 00",       true,   "68 00 00 60 00 B8 01 00 00 00"},     // outside, plain constant
        {"C7 05 00 10 40 00 34 12 40 00",       true,   "C7 05 ?? ?? ?? ?? ?? ?? ?? ??"},     // both
        {"C7 05 00 10 40 00 34 12 40 00",       false,  "C7 05 ?? ?? ?? ?? 34 12 40 00"},
        {"2E 0F 84 10 00 00 00",                false,  "2E 0F 84 ?? ?? ?? ??"},              // Jcc after a prefix
        {"F0 FF 05 00 10 40 00",                false,  "F0 FF 05 ?? ?? ?? ??"},              // lock inc [401000]
        {"67 A1 00 10",                         false,  "67 A1 00 10"},                       // 16-bit address stays
        {"0F 0F 05 00 10 40 00 9E",             false,  "0F 0F 05 ?? ?? ?? ?? 9E"},           // 3DNow suffix after it
        {"66 0F 70 05 00 10 40 00 1B",          true,   "66 0F 70 05 ?? ?? ?? ?? 1B"},        // imm8 after it
        {"C8 00 10 40",                         true,   "C8 00 10 40"},                       // two short immediates
        {"EA 00 10 40 00 08 00",                true,   "EA 00 10 40 00 08 00"},              // far pointer stays
        {"E8 00 00",                            false,  "E8 00 00"},                          // cut off: nothing to open
        // clang-format on
    };
    // A row whose flag is false passes nullopt, so the same bytes, for example 68 00 10 40 00, are
    // checked both with and without a module.
    for (const Case& c : cases) {
        const Pattern got =
            buildSignature(DisasmCommand, hex(c.code), 0x401000, c.module ? std::optional(kModule) : std::nullopt);
        // Comparing the AOB text checks the fixed bytes and the wildcard positions in one string.
        EXPECT_EQ(formatSignature(SignatureFormat::Aob, got), c.aob) << c.code;
    }
}

// Each named format must render the same pattern exactly and must parse back to an equal pattern.
// The mask form keeps a \x00 under each wildcard and puts the wildcard marks in a separate x/?
// line.
TEST(Signature, Formats) {
    const Pattern p = pattern("55 8B EC E8 ?? ?? ?? ?? 5D C3");
    struct Case {
        string name, text;
    } cases[] = {
        // clang-format off
        {"aob",   "55 8B EC E8 ?? ?? ?? ?? 5D C3"},
        {"ida",   "55 8B EC E8 ? ? ? ? 5D C3"},
        {"mask",  "\\x55\\x8B\\xEC\\xE8\\x00\\x00\\x00\\x00\\x5D\\xC3\nxxxx????xx"},
        {"yara",  "{ 55 8B EC E8 ?? ?? ?? ?? 5D C3 }"},
        // clang-format on
    };
    // Ties the table to the list of names, so a format added without a row here fails before the
    // loop.
    ASSERT_EQ(signatureFormatNames().size(), std::size(cases));
    for (const Case& c : cases) {
        const std::optional<SignatureFormat> format = signatureFormatNamed(c.name);
        ASSERT_TRUE(format) << c.name;
        EXPECT_EQ(formatSignature(*format, p), c.text) << c.name;
        // Parsing the rendered text back checks that parsePattern accepts every output form,
        // braces and mask line included.
        EXPECT_EQ(parsePattern(c.text), p) << c.name;
    }
}

// Rows with an aob must parse to that pattern and rows with nullopt must be rejected. In
// "\\x55\\x11 x?" the second byte becomes a wildcard because its mask character is ?, whatever
// byte is written under it; a mask longer than the byte list is refused.
TEST(Signature, PatternParser) {
    struct Case {
        string text;
        std::optional<string> aob;
    } cases[] = {
        // clang-format off
        {" 55\t8b ?\r\n?? ",                 "55 8B ?? ??"},
        {"{55 ??}",                          "55 ??"},
        {"\\x55\\x11 x?",                    "55 ??"},
        {"?? 90",                            "?? 90"},
        {"",                                 std::nullopt},
        {"{ }",                              std::nullopt},
        {"5",                                std::nullopt},
        {"555",                              std::nullopt},
        {"55 GG",                            std::nullopt},
        {"???",                              std::nullopt},
        {"\\x55 xx",                         std::nullopt},   // mask longer than the bytes
        {"\\x55x",                           std::nullopt},
        {"\\x5",                             std::nullopt},
        {"\\x55 a",                          std::nullopt},
        // clang-format on
    };
    for (const Case& c : cases) {
        const std::optional<Pattern> got = parsePattern(c.text);
        // Asserting first guarantees c.aob holds a value whenever got does, so the dereference
        // below is never made on an empty optional.
        ASSERT_EQ(got.has_value(), c.aob.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(formatSignature(SignatureFormat::Aob, *got), *c.aob) << c.text;
        }
    }
}

TEST(PatternSearch, FindsEveryMatch) {
    struct Case {
        string data, pattern;
        std::vector<size_t> offsets;
    } cases[] = {
        // clang-format off
        // data                      pattern        offsets
        {"55 8B 55 8B EC",           "55 8B",       {0, 2}},
        {"55 8B 55 8B EC",           "?? 8B",       {0, 2}},
        {"55 8B 55 8B EC",           "8B EC",       {3}},
        {"55 8B 55 8B EC",           "?? ??",       {0, 1, 2, 3}},
        {"90 90 90",                 "90 90",       {0, 1}},
        {"90 90",                    "90 90 90",    {}},
        {"EC 00 00 55",              "55 ??",       {}},              // would run past the end
        {"00 00 00 55 00",           "55 ??",       {3}},
        // clang-format on
    };
    for (const Case& c : cases)
        EXPECT_EQ(findAll(hex(c.data), pattern(c.pattern)), c.offsets) << c.data << " / " << c.pattern;
}

TEST(PatternSearch, GrowsUntilUnique) {
    // f1 at 0, f2 at 10: the same start, different after the call.
    const Bytes twoFunctions = hex("55 8B EC E8 00 00 00 00 5D C3 55 8B EC E8 11 11 11 11 33 C0 5D C3");
    // Two identical copies: from offset 0 the pattern grows to the return without ever becoming
    // unique.
    const Bytes twins = hex("55 8B EC 5D C3 55 8B EC 5D C3");
    // Every window of this buffer matches many offsets, so no length is unique; the row name
    // expects the growth to give up after 256 bytes.
    const Bytes nops(600, 0x90);
    // At offset 2 the single command B8 01 00 00 00 already occurs once; with no module given its
    // immediate stays fixed.
    const Bytes once = hex("90 90 B8 01 00 00 00 90 90");
    struct Case {
        string name;
        const Bytes* file;
        size_t offset;
        std::optional<string> aob;  // none: not unique
    } cases[] = {
        // clang-format off
        // name                 file             offset  signature
        {"first function",      &twoFunctions,   0,      "55 8B EC E8 ?? ?? ?? ?? 5D"},
        {"second function",     &twoFunctions,   10,     "55 8B EC E8 ?? ?? ?? ?? 33 C0"},
        {"one command",         &once,           2,      "B8 01 00 00 00"},
        {"twins reach return",  &twins,          0,      std::nullopt},
        {"256 bytes of nops",   &nops,           0,      std::nullopt},
        {"end of file",         &twins,          5,      std::nullopt},
        {"offset past end",     &once,           9,      std::nullopt},
        // clang-format on
    };
    for (const Case& c : cases) {
        const std::optional<Pattern> got =
            growUniqueSignature(DisasmCommand, *c.file, c.offset, 0x401000, std::nullopt);
        ASSERT_EQ(got.has_value(), c.aob.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(formatSignature(SignatureFormat::Aob, *got), *c.aob) << c.name;
            // Checks the result itself: searching the file with the returned pattern must find the
            // requested offset and nothing else.
            EXPECT_EQ(findAll(*c.file, *got), std::vector<size_t>{c.offset}) << c.name;
        }
    }
}

// The PE file is built by hand: e_lfanew at 0x3C points to "PE" at 0x80, and the optional header
// starts after the 4-byte signature and the 20-byte file header, at 0x98. With PE32 magic 0x10B,
// ImageBase sits at +28 and SizeOfImage at +56, giving 0x400000 and 0x3000, so the range is
// 0x400000 to 0x403000.
TEST(ModuleRange, FromPeHeadersOrBase) {
    Bytes pe(0x200, 0);
    pe[0] = 'M', pe[1] = 'Z', pe[0x3C] = 0x80;
    pe[0x80] = 'P', pe[0x81] = 'E';
    pe[0x98] = 0x0B, pe[0x99] = 0x01;          // PE32
    pe[0x98 + 28 + 2] = 0x40;                  // ImageBase 400000
    pe[0x98 + 56 + 1] = 0x30;                  // SizeOfImage 3000
    // 0x98 + 56 = 0xD0, so this copy ends exactly where SizeOfImage would begin.
    Bytes cut(pe.begin(), pe.begin() + 0xD0);  // headers run past the end
    // PE32+: an 8-byte ImageBase at 24 (140000000), SizeOfImage where PE32 has it.
    Bytes pe64 = pe;
    // Magic 0x20B marks PE32+.
    pe64[0x98] = 0x0B, pe64[0x99] = 0x02;
    // Byte +30 now lies inside the 8-byte ImageBase at +24..+31; left at 0x40 it would add 0x40 <<
    // 48 to the base.
    pe64[0x98 + 28 + 2] = 0;
    // Byte +3 = 0x40 and byte +4 = 0x01 give 0x40000000 + 0x100000000 = 0x140000000.
    pe64[0x98 + 24 + 3] = 0x40, pe64[0x98 + 24 + 4] = 0x01;
    Bytes unknownMagic = pe;
    // Magic 0x30B is neither PE32 nor PE32+, and the row expects no range at all rather than a
    // fall-back to a flat range.
    unknownMagic[0x99] = 0x03;
    // No MZ header, so the range comes from the given base plus the file size, 0x100.
    const Bytes flat(0x100, 0x90);
    using Range = std::pair<uint64_t, uint64_t>;
    struct Case {
        string name;
        const Bytes* file;
        std::optional<uint64_t> base;
        std::optional<Range> range;
    } cases[] = {
        // clang-format off
        {"pe",                &pe,           std::nullopt,          Range{0x400000u, 0x403000u}},
        {"pe ignores base",   &pe,           0x10000000u,           Range{0x400000u, 0x403000u}},
        {"pe32+",             &pe64,         std::nullopt,          Range{0x140000000u, 0x140003000u}},
        {"unknown magic",     &unknownMagic, std::nullopt,          std::nullopt},
        {"cut headers",       &cut,          std::nullopt,          std::nullopt},
        {"flat",              &flat,         0x401000u,             Range{0x401000u, 0x401100u}},
        {"flat at the top",   &flat,         0xFFFFFFF0u,           Range{0xFFFFFFF0u, 0xFFFFFFFFu}},
        {"flat past 4 GiB",   &flat,         0x7FF000000000u,       Range{0x7FF000000000u, 0x7FF000000100u}},
        {"flat at the end",   &flat,         0xFFFFFFFFFFFFFFF0u,   Range{0xFFFFFFFFFFFFFFF0u, 0xFFFFFFFFFFFFFFFFu}},
        {"flat, no base",     &flat,         std::nullopt,          std::nullopt},
        // clang-format on
    };
    for (const Case& c : cases) {
        // When headers are found a given base is ignored. Without headers a flat range needs a
        // base: from 0x401000 it ends at 0x401100. The rows expect a flat range starting below 4
        // GiB to end at 0xFFFFFFFF at most, one past 4 GiB to run its full length, and one near
        // the top of 64 bits to end at the largest value.
        const std::optional<ModuleRange> got = moduleRangeOf(*c.file, c.base);
        ASSERT_EQ(got.has_value(), c.range.has_value()) << c.name;
        if (got) {
            // Comparing as a pair lets gtest print both bounds when a row fails.
            EXPECT_EQ((Range{got->start, got->end}), *c.range) << c.name;
        }
    }
}

}  // namespace
}  // namespace kovrel::core

namespace kovrel::core {
namespace {

// One operand of a hand-made decoded command, as the 64-bit decoder reports them.
ZandrelOperand operandOf(int type, int base, int fieldOffset, int fieldSize, unsigned long long value = 0) {
    // Value-initialised, so fields the helper does not set start at zero.
    ZandrelOperand o{};
    o.type = type;
    o.base = base;
    // Index is always -1 here, so only the base differs between rows.
    o.index = -1;
    // fieldOffset and fieldSize locate the operand's bytes in the command: in 48 8B 05 10 00 00 00
    // they are 3 and 4, the four displacement bytes.
    o.fieldOffset = fieldOffset;
    o.fieldSize = fieldSize;
    o.value = value;
    return o;
}

// 64-bit forms: a RIP-relative displacement is open as a near offset is; a 64-bit absolute
// address and a 64-bit pointer into the module too; other registers' displacements stay.
TEST(Signature, SixtyFourBitOperandsLeftOpen) {
    // The immediate 0x140001000 lies in this range and is opened; 0x240001000 lies past its end
    // and stays.
    constexpr ModuleRange kModule64{0x140000000, 0x140100000};
    struct Case {
        string code;
        ZandrelOperand operand;
        string aob;
    } cases[] = {
        // clang-format off
        // code                           operand as decoded                                                       signature
        {"48 8B 05 10 00 00 00",          operandOf(ZOperandMemory, ZRegisterRip, 3, 4, 0x140001017),             "48 8B 05 ?? ?? ?? ??"},        // mov rax,[rip+10]
        {"FF 15 F2 0F 00 00",             operandOf(ZOperandMemory, ZRegisterRip, 2, 4, 0x140002000),             "FF 15 ?? ?? ?? ??"},           // call [rip+..]
        {"48 A1 00 10 00 40 01 00 00 00", operandOf(ZOperandMemory, -1, 2, 8),                                    "48 A1 ?? ?? ?? ?? ?? ?? ?? ??"}, // mov rax,[moffs64]
        {"48 B8 00 10 00 40 01 00 00 00", operandOf(ZOperandImmediate, -1, 2, 8, 0x140001000),                    "48 B8 ?? ?? ?? ?? ?? ?? ?? ??"}, // pointer into the module
        {"48 B8 00 10 00 40 02 00 00 00", operandOf(ZOperandImmediate, -1, 2, 8, 0x240001000),                    "48 B8 00 10 00 40 02 00 00 00"}, // outside it
        {"48 8B 43 10",                   operandOf(ZOperandMemory, 3, 3, 1),                                     "48 8B 43 10"},                 // [rbx+10] stays
        // clang-format on
    };
    for (const Case& c : cases) {
        const Bytes code = hex(c.code);
        // Only operandCount and the first operand are filled in, so openAddressBytes sees exactly
        // the one operand under test.
        ZandrelCommand decoded{};
        decoded.operandCount = 1;
        decoded.operands[0] = c.operand;
        // One flag per code byte: 1 means the byte must match, and openAddressBytes clears the
        // flags of the bytes it opens.
        std::vector<uint8_t> fixed(code.size(), 1);
        openAddressBytes(code, decoded, kModule64, fixed);
        Pattern got{code, fixed};
        // Open bytes are zeroed so the pattern holds no address bytes under its wildcards.
        for (size_t i = 0; i < code.size(); ++i) {
            if (!fixed[i]) got.bytes[i] = 0;
        }
        EXPECT_EQ(formatSignature(SignatureFormat::Aob, got), c.aob) << c.code;
    }
}

}  // namespace
}  // namespace kovrel::core
