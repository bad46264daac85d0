// The XMM sets in the text differential test: Disasm's listing against Zydis (Capstone beside
// it) over float and vector code compiled with SSE4.2, and a sweep of the 0F 38 and 0F 3A maps
// bare and behind 66, F2 and F3. Listings must agree up to the shared kept classes, and the
// engine may refuse only what Zydis refuses too, or a command of a set it leaves out on purpose.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/instruction_table.h"
#include "tests/support/corpus.h"
#include "tests/support/text_differences.h"
#include "tests/support/text_kept_classes.h"
#include "tests/support/sanitizer_build.h"

namespace {

using kovrel::testing::keptClasses;
using kovrel::testing::TextComparer;
using kovrel::testing::TextFigures;

// Commands the table leaves out, by Zydis's mnemonic: whole sets outside the XMM sets and the
// general commands that came with them.
struct LeftOut {
    const char* mnemonic;
    const char* reason;
};
//  mnemonic        reason
const LeftOut kLeftOut[] = {
    // clang-format off
    {"aesenc",         "AES-NI: a crypto set of its own, not part of SSE to SSE4.2"},
    {"aesenclast",     "AES-NI"},
    {"aesdec",         "AES-NI"},
    {"aesdeclast",     "AES-NI"},
    {"aesimc",         "AES-NI"},
    {"aeskeygenassist", "AES-NI"},
    {"pclmulqdq",      "PCLMULQDQ: carry-less multiply, a set of its own"},
    {"sha1rnds4",      "SHA extensions"},
    {"sha1nexte",      "SHA extensions"},
    {"sha1msg1",       "SHA extensions"},
    {"sha1msg2",       "SHA extensions"},
    {"sha256rnds2",    "SHA extensions"},
    {"sha256msg1",     "SHA extensions"},
    {"sha256msg2",     "SHA extensions"},
    {"gf2p8mulb",      "GFNI (legacy encoding)"},
    {"gf2p8affineqb",  "GFNI (legacy encoding)"},
    {"gf2p8affineinvqb", "GFNI (legacy encoding)"},
    {"adcx",           "ADX: multi-precision add, not in the list of general commands"},
    {"adox",           "ADX"},
    {"movdir64b",      "MOVDIRI/MOVDIR64B: direct stores, later than SSE4.2"},
    {"movdiri",        "MOVDIRI/MOVDIR64B"},
    {"invept",         "VMX: system commands of virtualisation"},
    {"invvpid",        "VMX"},
    {"invpcid",        "system command (process-context identifiers)"},
    {"enqcmd",         "ENQCMD: system command"},
    {"enqcmds",        "ENQCMD: system command"},
    {"wrssd",          "CET shadow stack"},
    {"wrussd",         "CET shadow stack"},
    {"vmcall",         "VMX"},
    {"aesenc128kl",    "Key Locker: AES with wrapped keys, later than SSE4.2"},
    {"aesenc256kl",    "Key Locker"},
    {"aesdec128kl",    "Key Locker"},
    {"aesdec256kl",    "Key Locker"},
    {"aesencwide128kl", "Key Locker"},
    {"aesencwide256kl", "Key Locker"},
    {"aesdecwide128kl", "Key Locker"},
    {"aesdecwide256kl", "Key Locker"},
    {"encodekey128",   "Key Locker"},
    {"encodekey256",   "Key Locker"},
    {"loadiwkey",      "Key Locker"},
    {"hreset",         "HRESET: system command of hybrid processors"},
    {"bndldx",         "MPX: bound registers, withdrawn"},
    {"vprotd",         "XOP (8F escape): AMD's vector set, not SSE"},
    {"xbegin",         "TSX: transactional memory, not in the list of general commands"},
    {"xabort",         "TSX"},
    {"int1",           "general commands outside the table: F1 (ICEBP) has no row"},
    {"shl",            "general commands outside the table: reg field 6 of the shift group (SAL alias) has no row"},
    {"test",           "general commands outside the table: reg field 1 of F6/F7 (TEST alias) has no row"},
    {"fxch",           "general commands outside the table: DF C8+i (FXCH alias) has no row"},
    {"fsetpm287_nop",  "general commands outside the table: the 287's FSETPM (DB E4) has no row"},
    {"ud0",            "general commands outside the table: UD0 (0F FF) has no row"},
    {"sysret",         "system commands outside the table"},
    {"getsec",         "system commands outside the table (SMX)"},
    {"mov",            "MOV to or from DR4/DR5, aliases of DR6/DR7 that the table does not list"},
    {"vmptrld",        "VMX"},
    {"vmread",         "VMX"},
    {"vmwrite",        "VMX"},
    // clang-format on
};

// Whether a row of the XMM sets behind F2 or F3 carries this name (lower case, as Zydis writes it).
bool isRepSelectedName(const std::string& mnemonic) {
    for (int r = 0; r < zandrel::kCommandRowCount; ++r) {
        const uint8_t prefix = zandrel::InstructionTable[r].mandatoryPrefix;
        if (prefix != 0xF2 && prefix != 0xF3) continue;
        std::string name = zandrel::InstructionTable[r].mnemonic;
        for (char& ch : name) ch = char(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        if (name == mnemonic) return true;
    }
    return false;
}

// Why the engine may refuse a command Zydis decodes; the key is Zydis's mnemonic, with "rep "
// in front when an F2 or F3 byte precedes the opcode.
const char* refusalReason(const std::string& key) {
    if (key.compare(0, 4, "rep ") == 0 && !isRepSelectedName(key.substr(4)))
        return "REP on a command without a REP form: only the REP string rows match behind F2 or F3";
    for (const LeftOut& l : kLeftOut)
        if (key == l.mnemonic) return l.reason;
    return nullptr;
}

void expectRefusalsListed(const TextFigures& f) {
    long refused = 0;
    for (const auto& [key, v] : f.refusedGroups) {
        refused += v.first;
        if (!refusalReason(key)) ADD_FAILURE() << "refused where Zydis decodes: " << v.first << " x " << v.second;
    }
    std::printf("  refused by the engine alone: %ld of %ld commands (%.3f%%)\n", refused, f.commands,
                f.commands ? 100.0 * double(refused) / double(f.commands) : 0.0);
}

void expectAgreement(const char* title, const TextFigures& f, const TextComparer& comparer) {
    f.print(title, comparer.classes());
    EXPECT_EQ(f.unexplained, 0);
    int shown = 0;
    for (const auto& [key, v] : f.unexplainedGroups)
        if (shown++ < 40) ADD_FAILURE() << v.first << " x " << key << ": " << v.second;
    expectRefusalsListed(f);
}

TEST(DisasmXmmText, SseCorpusListingsAgree) {
    const auto chunks = kovrel::testing::loadSseCorpus();
    ASSERT_FALSE(chunks.empty()) << "corpus missing: " << kovrel::testing::sseCorpusPath();
    TextComparer comparer(keptClasses());
    ASSERT_TRUE(comparer.ready());
    TextFigures f(comparer.classes().size());
    for (const auto& chunk : chunks) {
        size_t at = 0;
        while (at < chunk.size())
            at += size_t(comparer.compare(chunk.data() + at, chunk.size() - at, unsigned(0x401000 + at), f));
    }
    EXPECT_GT(f.compared, 500);
    expectAgreement("float and vector code (SSE4.2)", f, comparer);
}

// The two real-code corpora of the shared text test, for the share of commands the engine
// alone refuses.
TEST(DisasmXmmText, CorpusRefusalsAreListed) {
    if (kovrel::testing::kAddressSanitizer)
        GTEST_SKIP() << "the release build walks both corpora; the shared text test samples them here";
    for (const auto& [title, chunks] : {std::pair{"MinGW runtime code", kovrel::testing::loadDefaultCorpus()},
                                        std::pair{"i386 Debian libraries", kovrel::testing::loadLibraryCorpus()}}) {
        ASSERT_FALSE(chunks.empty()) << title;
        TextComparer comparer(keptClasses());
        TextFigures f(comparer.classes().size());
        for (const auto& chunk : chunks) {
            size_t at = 0;
            while (at < chunk.size())
                at += size_t(comparer.compare(chunk.data() + at, chunk.size() - at, unsigned(0x401000 + at), f));
        }
        f.print(title, comparer.classes());
        expectRefusalsListed(f);
    }
}

// Every 0F 38 xx and 0F 3A xx, bare and behind 66, F2 and F3, with each ModRM byte and a fixed
// tail that serves as SIB, displacement and immediate.
TEST(DisasmXmmText, ThreeByteMapSweepListingsAgree) {
    TextComparer comparer(keptClasses());
    ASSERT_TRUE(comparer.ready());
    TextFigures f(comparer.classes().size());
    const unsigned char tail[] = {0x8C, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x99, 0xAA, 0xBB};
    const int prefixes[] = {-1, 0x66, 0xF2, 0xF3};
    std::vector<unsigned char> bytes;
    for (unsigned char map : {0x38, 0x3A})
        for (int op = 0; op < 256; ++op)
            for (int prefix : prefixes)
                for (int modrm = 0; modrm < 256; ++modrm) {
                    bytes.clear();
                    if (prefix >= 0) bytes.push_back(static_cast<unsigned char>(prefix));
                    bytes.push_back(0x0F);
                    bytes.push_back(map);
                    bytes.push_back(static_cast<unsigned char>(op));
                    bytes.push_back(static_cast<unsigned char>(modrm));
                    bytes.insert(bytes.end(), std::begin(tail), std::end(tail));
                    comparer.compare(bytes.data(), bytes.size(), 0x401000, f);
                }
    expectAgreement("0F 38 / 0F 3A sweep", f, comparer);
}

}  // namespace
