// Random bytes in 64-bit code, many behind a REX prefix: every command the decoder lists
// assembles back (AsmShortest, AsmWordForms) to a command of the same meaning, compared on
// DisasmCommand's operands. Kept differences and refusals are listed with their reason.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>

#include "engine/engine_api.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/listing_for_assembly.h"

namespace {

using kovrel::testing::hexText;

constexpr unsigned long long kAddress = 0x7FF612340000ull;

// An address as the registers it adds up: [RBX+RBX] and [RBX*2] are the same address, and so
// are [RBP+RDI] and [RDI+RBP] (the assembler puts RBP or R13 last, where it costs no byte).
std::map<int, int> addressTerms(const ZandrelOperand& op) {
    std::map<int, int> terms;
    if (op.base >= 0) terms[op.base] += 1;
    if (op.index >= 0) terms[op.index] += op.scale;
    return terms;
}

// The constant 1 of the shift-by-one forms is the immediate 1 of the others (D1 /7 for C1 /7 1);
// an immediate is its value, whatever the width of its field (83 /6 FFF4 is 81 /6 FFF4).
ZandrelOperand normalized(ZandrelOperand op) {
    if (op.type == ZOperandOne) {
        op.type = ZOperandImmediate;
        op.value = 1;
    }
    if (op.type == ZOperandImmediate) op.size = 0;
    return op;
}

// Empty when the two commands mean the same, else what differs. A RIP-relative operand is
// compared by its displacement as written; shiftedRip tells that the address it reaches moved
// (the command got shorter).
std::string meaningDifference(const ZandrelCommand& a, const ZandrelCommand& b, bool* shiftedRip) {
    if (std::strcmp(a.mnemonic, b.mnemonic) != 0) return "mnemonic";
    if (a.operandCount != b.operandCount) return "operand count";
    for (int i = 0; i < a.operandCount; ++i) {
        const ZandrelOperand x = normalized(a.operands[i]);
        const ZandrelOperand y = normalized(b.operands[i]);
        const std::string which = "operand " + std::to_string(i + 1) + ": ";
        if (x.type != y.type || x.size != y.size) return which + "type or size";
        if (x.registerClass != y.registerClass || x.registerNumber != y.registerNumber) return which + "register";
        if (x.type == ZOperandMemory) {
            if (addressTerms(x) != addressTerms(y)) return which + "address registers";
            if (!addressTerms(x).empty() && a.addressSize != b.addressSize) return which + "address size";
            // A 32-bit address wraps at 4 GiB: 67 A1 E5715533 reads what A1 with 64 bits does.
            const auto reach = [](const ZandrelCommand& c, const ZandrelOperand& op) {
                return c.addressSize == 4 ? (unsigned long long)op.displacement & 0xFFFFFFFFull
                                          : (unsigned long long)op.displacement;
            };
            if (reach(a, x) != reach(b, y)) return which + "displacement";
            if (x.value != y.value) *shiftedRip = true;
            if (x.segment != y.segment) return which + "segment";
        }
        if ((x.type == ZOperandImmediate || x.type == ZOperandJump || x.type == ZOperandFarJump) &&
            (x.value != y.value || x.selector != y.selector))
            return which + "value";
    }
    return "";
}

// Refusals kept: why the listing's line does not assemble back.
struct KeptRefusal {
    const char* start;  // of the listed line
    const char* reason;
};
const KeptRefusal kKeptRefusals[] = {
    // clang-format off
    {"PREFIX ",      "a lone prefix line names bytes, not a command"},
    {"J",            "a short jump behind prefixes the CPU ignores reaches one byte further than the bare "
                     "command can; the listing leaves those prefixes out (checked: only with such prefixes)"},
    {"LOOP",         "as for J: a short jump behind ignored prefixes"},
    // clang-format on
};

const char* keptRefusal(const std::string& line) {
    for (const KeptRefusal& k : kKeptRefusals)
        if (line.rfind(k.start, 0) == 0) return k.reason;
    return nullptr;
}

TEST(Assemble64RoundTrip, RandomCommandsAssembleBackToTheirMeaning) {
    VB_SetOptions(0, 0, 0, 0);
    std::mt19937_64 random(22);
    int listed = 0, kept = 0;
    std::map<std::string, int> failures;
    for (int n = 0; n < 1000000; ++n) {
        unsigned char bytes[16];
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
        if (n % 2 == 0) bytes[0] = static_cast<unsigned char>(0x40 | (random() & 15));
        ZandrelListing listing{};
        const int length = DisasmEx(bytes, sizeof bytes, kAddress, ZandrelMode64, DisasmModeListing, &listing);
        if (length <= 0 || listing.errorCode != ErrNone) continue;
        ++listed;
        const std::string line = kovrel::testing::withLeadingZeros(listing.commandText);
        AsmModel model{};
        char error[256] = "";
        const int back =
            AssembleEx(line.c_str(), kAddress, ZandrelMode64, &model, 0, 0, error, AsmShortest | AsmWordForms);
        if (back <= 0) {
            const bool prefixed = listing.prefixCount > 0 || (bytes[0] & 0xF0) == 0x40;
            // A LOCK or REP the listing shows before a jump is one of those ignored prefixes.
            std::string command = line;
            for (const char* word : {"LOCK ", "REPNE ", "REPE ", "REP "})
                if (command.rfind(word, 0) == 0) command = command.substr(std::strlen(word));
            const bool jump = command[0] == 'J' || command.rfind("LOOP", 0) == 0;
            if (keptRefusal(command) != nullptr && (!jump || prefixed)) {
                ++kept;
                continue;
            }
            if (failures[std::string("refused: ") + error]++ < 3)
                ADD_FAILURE() << hexText(bytes, size_t(length)) << "  " << line << ": " << error;
            continue;
        }
        ZandrelCommand first{}, second{};
        DisasmCommand(bytes, unsigned(length), kAddress, ZandrelMode64, &first);
        DisasmCommand(model.codeBytes, unsigned(back), kAddress, ZandrelMode64, &second);
        bool shiftedRip = false;
        std::string difference = meaningDifference(first, second, &shiftedRip);
        // Kept: behind prefixes the CPU ignores (which the listing leaves out) a RIP-relative
        // displacement counts from the end of a longer command; the line as listed reaches
        // another address in the shorter one.
        if (difference.empty() && shiftedRip && back >= length) difference = "RIP-relative target";
        if (shiftedRip && back < length) ++kept;
        if (!difference.empty() && failures[difference]++ < 3)
            ADD_FAILURE() << hexText(bytes, size_t(length)) << "  " << line << " -> "
                          << hexText(model.codeBytes, size_t(back)) << ": " << difference;
    }
    EXPECT_GT(listed, 500000);
    RecordProperty("listed", listed);
    RecordProperty("kept", kept);
}

}  // namespace
