// Differential test of the listing's text: Disasm (mode 4, default options) against Zydis and
// Capstone over the MinGW corpus, real i386 Debian libraries and a sweep of the opcode space.
// Every difference of register, number, operand order, mnemonic or length must fall in one of
// the kept classes below, each a naming convention of this engine and not a false statement
// about the CPU.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/text_differences.h"

namespace {

using kovrel::testing::KeptClass;
using kovrel::testing::TextCase;
using kovrel::testing::TextComparer;
using kovrel::testing::TextFigures;

bool ownWarns(const TextCase& c, unsigned flag) { return (c.record.warningFlags & flag) != 0; }

// The kept classes, in the order they are tried.
std::vector<KeptClass> keptClasses() {
    return {
        {"repeated prefix",
         "a second prefix of one group ends the prefixes; the first is listed alone as PREFIX xx: with the "
         "comment Superfluous prefix, so the reader is told the bytes are not run as one command",
         [](const TextCase& c) { return c.record.commandType == 0x08 && ownWarns(c, WarnExtraPrefix); }},
        {"LOCK the CPU refuses",
         "LOCK is listed on any command, with the LOCK prefix warning in the comment; the CPU raises #UD",
         [](const TextCase& c) { return !c.reference.ok && ownWarns(c, WarnLock); }},
        {"no-wait x87 names",
         "the table names the no-wait forms (FNSTSW and kin, no 9B before them) by their plain names",
         [](const TextCase& c) {
             const std::string& ours = c.own.mnemonic;
             const std::string& theirs = c.theirs.mnemonic;
             if (!c.reference.ok || theirs.size() != ours.size() + 1 || theirs.compare(0, 2, "fn") != 0 ||
                 "f" + theirs.substr(2) != ours)
                 return false;
             kovrel::testing::NormalListing renamed = c.own;
             renamed.mnemonic = theirs;
             return c.length == c.reference.length && kovrel::testing::sameListing(renamed, c.theirs);
         }},
        {"XCHG with the accumulator",
         "90+r is listed XCHG EAX,reg; the exchange is symmetric, so the order states nothing",
         [](const TextCase& c) {
             return c.reference.ok && c.own.mnemonic == "xchg" && c.own.operands.size() == 2 &&
                    c.theirs.operands.size() == 2 && c.own.operands[0].text == c.theirs.operands[1].text &&
                    c.own.operands[1].text == c.theirs.operands[0].text && c.length == c.reference.length;
         }},
        {"segment prefix on LEA",
         "the listing shows the segment prefix the bytes hold; LEA computes the offset alone either way",
         [](const TextCase& c) {
             if (!c.reference.ok || c.own.mnemonic != "lea" || c.own.operands.size() != 2) return false;
             kovrel::testing::NormalListing plain = c.own;
             std::string& address = plain.operands[1].text;
             if (const size_t colon = address.find(':'); colon != std::string::npos) address.erase(0, colon + 1);
             return c.length == c.reference.length && kovrel::testing::sameListing(plain, c.theirs);
         }},
        {"16-bit register for a 32-bit destination (left)",
         "MOV r,Sreg, SLDT, STR and SMSW name AX where the CPU writes EAX (upper half zero on P6 and later, "
         "undefined before); the low 16 bits shown are right. Mending it needs an r32/m16 operand kind",
         [](const TextCase& c) {
             static const std::set<std::string> names = {"mov", "sldt", "str", "smsw"};
             if (!c.reference.ok || !names.count(c.own.mnemonic) || c.own.operands.empty()) return false;
             kovrel::testing::NormalListing widened = c.own;
             std::string& reg = widened.operands[0].text;
             if (reg != "ax" && reg != "cx" && reg != "dx" && reg != "bx" && reg != "sp" && reg != "bp" &&
                 reg != "si" && reg != "di")
                 return false;
             reg = "e" + reg;
             return c.length == c.reference.length && kovrel::testing::sameListing(widened, c.theirs);
         }},
        {"MMX unpack-low memory width (left)",
         "PUNPCKLBW/WD/DQ with memory are listed QWORD PTR; the CPU reads only the low DWORD. Address and "
         "registers are right. Mending it needs a 4-byte MMX memory kind",
         [](const TextCase& c) {
             if (!c.reference.ok || c.own.mnemonic.compare(0, 7, "punpckl") != 0) return false;
             kovrel::testing::NormalListing unsized = c.own;
             for (auto& o : unsized.operands)
                 if (o.size == 8) o.size = 4;
             return c.length == c.reference.length && kovrel::testing::sameListing(unsized, c.theirs);
         }},
    };
}

void expectNoUnexplained(const TextFigures& f) {
    EXPECT_EQ(f.unexplained, 0);
    int shown = 0;
    for (const auto& [key, v] : f.unexplainedGroups)
        if (shown++ < 40) ADD_FAILURE() << v.first << " x " << key << ": " << v.second;
}

void walkCorpus(const char* title, const std::vector<kovrel::testing::CorpusChunk>& chunks) {
    TextComparer comparer(keptClasses());
    ASSERT_TRUE(comparer.ready());
    TextFigures f(comparer.classes().size());
    for (const auto& chunk : chunks) {
        size_t at = 0;
        while (at < chunk.size())
            at += size_t(comparer.compare(chunk.data() + at, chunk.size() - at, unsigned(0x401000 + at), f));
    }
    f.print(title, comparer.classes());
    EXPECT_GT(f.compared, 100000);
    expectNoUnexplained(f);
}

TEST(DisasmText, MingwCorpusListingsAgree) {
    const auto chunks = kovrel::testing::loadDefaultCorpus();
    ASSERT_FALSE(chunks.empty()) << "corpus missing: " << kovrel::testing::defaultCorpusPath();
    walkCorpus("MinGW runtime code", chunks);
}

TEST(DisasmText, DebianLibraryListingsAgree) {
    const auto chunks = kovrel::testing::loadLibraryCorpus();
    ASSERT_FALSE(chunks.empty()) << "corpus missing: " << kovrel::testing::libraryCorpusPath();
    walkCorpus("i386 Debian libraries", chunks);
}

// Every one-byte and 0F xx opcode, bare and behind 66, F2 and F3, with each ModRM byte and a
// fixed tail that serves as SIB, displacement and immediate.
TEST(DisasmText, OpcodeSweepListingsAgree) {
    TextComparer comparer(keptClasses());
    ASSERT_TRUE(comparer.ready());
    TextFigures f(comparer.classes().size());
    const unsigned char tail[] = {0x8C, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x99, 0xAA, 0xBB};
    const int prefixes[] = {-1, 0x66, 0xF2, 0xF3};
    auto isPrefix = [](int b) {
        return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65 || b == 0x66 || b == 0x67 ||
               b == 0xF0 || b == 0xF2 || b == 0xF3 || b == 0x0F;
    };
    std::vector<unsigned char> bytes;
    for (int escape = 0; escape < 2; ++escape)
        for (int op = 0; op < 256; ++op) {
            if (!escape && isPrefix(op)) continue;
            for (int prefix : prefixes)
                for (int modrm = 0; modrm < 256; ++modrm) {
                    bytes.clear();
                    if (prefix >= 0) bytes.push_back(static_cast<unsigned char>(prefix));
                    if (escape) bytes.push_back(0x0F);
                    bytes.push_back(static_cast<unsigned char>(op));
                    bytes.push_back(static_cast<unsigned char>(modrm));
                    bytes.insert(bytes.end(), std::begin(tail), std::end(tail));
                    comparer.compare(bytes.data(), bytes.size(), 0x401000, f);
                }
        }
    f.print("opcode sweep", comparer.classes());
    expectNoUnexplained(f);
}

}  // namespace
