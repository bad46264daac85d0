// The table's mnemonic mini-language: what a listing shows for each size, and every spelling
// the assembler accepts with the sizes it implies, in order.
#include "engine/mnemonic_syntax.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/instruction_table.h"

namespace {

using namespace zandrel;

struct ListingCase {
    const char* tableName;
    int operandSize;
    int addressSize;
    const char* listed;
};
//  table name       operand address  listed
const ListingCase kListingCases[] = {
    // clang-format off
    {"JE,JZ",         4, 4, "JE"},
    {"RETN,RET",      2, 2, "RETN"},
    {"&CBW:CWDE",     2, 4, "CBW"},
    {"&CBW:CWDE",     4, 2, "CWDE"},
    {"$JCXZ:JECXZ",   4, 2, "JCXZ"},
    {"$JCXZ:JECXZ",   2, 4, "JECXZ"},
    {"&PUSHA*",       2, 4, "PUSHA"},
    {"&PUSHA*",       4, 2, "PUSHAD"},
    {"$LOOP*E",       4, 2, "LOOPE"},
    {"$LOOP*E",       2, 4, "LOOPDE"},
    {"REP MOVS",      2, 4, "REP MOVS"},
    {"VxDCall",       4, 4, "VxDCall"},
    {"A*B",           4, 4, "A*B"},  // '*' is a letter in plain names
    // 64-bit code: the third alternative, or the last one given; Q only in '&' names.
    {"&CBW:CWDE:CDQE",    8, 8, "CDQE"},
    {"&CBW:CWDE:CDQE",    4, 8, "CWDE"},
    {"&CBW:CWDE:CDQE",    2, 8, "CBW"},
    {"&CBW:CWDE",         8, 8, "CWDE"},
    {"$JCXZ:JECXZ:JRCXZ", 8, 8, "JRCXZ"},
    {"$JCXZ:JECXZ:JRCXZ", 8, 4, "JECXZ"},
    {"&PUSHF*",           8, 8, "PUSHFQ"},
    {"&PUSHF*",           2, 8, "PUSHF"},
    {"$LOOP*E",           8, 8, "LOOPE"},
    {"$LOOP*E",           8, 4, "LOOPDE"},
    // clang-format on
};

TEST(MnemonicSyntax, ListingNameFollowsTheMarkedSize) {
    for (const ListingCase& c : kListingCases) {
        std::string listed;
        ListingName(c.tableName, c.operandSize, c.addressSize, [&](char ch) { listed += ch; });
        EXPECT_EQ(listed, c.listed) << c.tableName << " at " << c.operandSize << "/" << c.addressSize;
    }
}

struct SpellingCase {
    const char* tableName;
    const char* spellings;  // "text dataSize addressSize", joined by "; "
};
const SpellingCase kSpellingCases[] = {
    // clang-format off
    {"JE,JZ",       "JE 0 4; JZ 0 4"},
    {"&CBW:CWDE",   "CBW 2 4; CWDE 4 4"},
    {"$JCXZ:JECXZ", "JCXZ 0 2; JECXZ 0 4"},
    {"&PUSHA*",     "PUSHA 2 4; PUSHAW 2 4; PUSHAD 4 4"},
    {"$LOOP*NE",    "LOOPNE 0 2; LOOPWNE 0 2; LOOPDNE 0 4"},
    {"REP MOVS",    "REP MOVS 0 4"},
    {"",            ""},
    // clang-format on
};

std::string spellingsOf(const char* tableName, int stopAfter = 100) {
    std::string out;
    int seen = 0;
    ForEachSpelling(tableName, [&](const char* text, int length, int dataSize, int addressSize) {
        EXPECT_EQ(std::string(text).size(), size_t(length)) << tableName;
        if (!out.empty()) out += "; ";
        out += std::string(text) + " " + std::to_string(dataSize) + " " + std::to_string(addressSize);
        return ++seen == stopAfter;
    });
    return out;
}

TEST(MnemonicSyntax, EverySpellingInOrderWithItsSizes) {
    for (const SpellingCase& c : kSpellingCases) EXPECT_EQ(spellingsOf(c.tableName), c.spellings) << c.tableName;
}

std::string spellings64Of(const char* tableName) {
    std::string out;
    ForEachSpelling(
        tableName,
        [&](const char* text, int, int dataSize, int addressSize) {
            if (!out.empty()) out += "; ";
            out += std::string(text) + " " + std::to_string(dataSize) + " " + std::to_string(addressSize);
            return false;
        },
        true);
    return out;
}

// 32-bit code never sees a 64-bit spelling; 64-bit code gets them with size 8, and no
// 16-bit address forms.
const SpellingCase kSpelling64Cases[] = {
    // clang-format off
    {"&CBW:CWDE:CDQE",    "CBW 2 4; CWDE 4 4; CDQE 8 4"},
    {"$JCXZ:JECXZ:JRCXZ", "JECXZ 0 4; JRCXZ 0 8"},
    {"&PUSHF*",           "PUSHF 2 4; PUSHFW 2 4; PUSHFD 4 4; PUSHFQ 8 4"},
    {"$LOOP*NE",          "LOOPNE 0 8; LOOPDNE 0 4"},
    {"JE,JZ",             "JE 0 4; JZ 0 4"},
    // clang-format on
};

TEST(MnemonicSyntax, SpellingsOf64BitCodeOnlyWhenAsked) {
    for (const SpellingCase& c : kSpelling64Cases) EXPECT_EQ(spellings64Of(c.tableName), c.spellings) << c.tableName;
    EXPECT_EQ(spellingsOf("&CBW:CWDE:CDQE"), "CBW 2 4; CWDE 4 4");
    EXPECT_EQ(spellingsOf("$JCXZ:JECXZ:JRCXZ"), "JCXZ 0 2; JECXZ 0 4");
    EXPECT_EQ(spellingsOf("&PUSHF*"), "PUSHF 2 4; PUSHFW 2 4; PUSHFD 4 4");
}

TEST(MnemonicSyntax, VisitCanEndTheWalk) {
    EXPECT_EQ(spellingsOf("&PUSHA*", 2), "PUSHA 2 4; PUSHAW 2 4");
    EXPECT_TRUE(ForEachSpelling("JE,JZ", [](const char* text, int, int, int) { return text[1] == 'Z'; }));
    EXPECT_FALSE(ForEachSpelling("JE,JZ", [](const char*, int, int, int) { return false; }));
}

// Every table name keeps to the language: a sized name has at most three alternatives and at
// most one '*' in each, a plain one none, and no alternative is empty.
TEST(MnemonicSyntax, TableNamesKeepToTheLanguage) {
    for (int r = 0; r < kCommandRowCount; ++r) {
        const char* name = InstructionTable[r].mnemonic;
        MnemonicReader reader(name);
        NameAlternative alt;
        int count = 0;
        while (reader.next(alt)) {
            ++count;
            EXPECT_LT(alt.begin, alt.end) << "row " << r << " " << name;
            int stars = 0;
            for (const char* c = alt.begin; c != alt.end; ++c) stars += *c == '*';
            EXPECT_EQ(stars, reader.sizing() == NameSizing::Plain ? 0
                             : alt.star != nullptr                ? 1
                                                                  : 0)
                << "row " << r << " " << name;
        }
        EXPECT_GE(count, 1) << "row " << r;
        if (reader.sizing() != NameSizing::Plain) {
            EXPECT_LE(count, 3) << "row " << r << " " << name;
        }
    }
}

}  // namespace
