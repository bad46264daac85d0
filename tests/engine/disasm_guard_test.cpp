// Disasm never reads past bytes + byteCount and never writes outside its record: every
// truncation of long commands is placed right before an inaccessible page, and the record
// sits between canary bytes (and, once, right before an inaccessible page as well).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine_api.h"
#include "tests/support/hex_bytes.h"

namespace {

using kovrel::testing::parseHex;

// Two pages: the first readable and writable, the second without any access.
class GuardedPage {
public:
    GuardedPage() {
        pageSize_ = size_t(sysconf(_SC_PAGESIZE));
        void* p = mmap(nullptr, 2 * pageSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return;
        base_ = static_cast<unsigned char*>(p);
        if (mprotect(base_ + pageSize_, pageSize_, PROT_NONE) != 0) {
            munmap(base_, 2 * pageSize_);
            base_ = nullptr;
        }
    }
    ~GuardedPage() {
        if (base_) munmap(base_, 2 * pageSize_);
    }
    bool ok() const { return base_ != nullptr; }
    // Copies bytes so that they end exactly at the inaccessible page.
    const unsigned char* placeAtEnd(const unsigned char* bytes, size_t count) {
        unsigned char* at = base_ + pageSize_ - count;
        if (count) std::memcpy(at, bytes, count);
        return at;
    }
    unsigned char* end() { return base_ + pageSize_; }

private:
    size_t pageSize_ = 0;
    unsigned char* base_ = nullptr;
};

// Long commands of every shape: prefixes, SIB, 32-bit displacement and immediate, far
// pointers, 3DNow! suffixes, 16-bit addresses, FPU memory forms, REP forms, VEX with SIB, a
// 32-bit displacement and an is4 register, EVEX, and prefixes refused before VEX.
const char* const kLongCommands[] = {
    "26 66 67 F0 81 84 24 00 10 40 00 78 56",
    "C7 84 88 00 10 40 00 01 00 00 00",
    "69 84 88 00 10 40 00 01 00 00 00",
    "6B 44 24 08 FF",
    "EA 00 10 40 00 10 00",
    "9A 00 10 40 00 10 00",
    "67 EA 00 10 10 00",
    "0F 0F 84 88 00 10 40 00 9E",
    "0F 0F 04 25 00 10 40 00 B4",
    "67 0F 0F 86 34 12 9E",
    "67 C7 86 34 12 78 56 34 12",
    "67 8B 06 34 12",
    "C8 10 00 01",
    "0F A4 84 88 00 10 40 00 05",
    "64 A1 00 00 00 00",
    "67 A3 00 10",
    "0F 84 00 10 00 00",
    "66 0F 84 00 10",
    "DF 2C 25 00 10 40 00",
    "DD B4 24 00 10 40 00",
    "0F AE 84 24 00 10 40 00",
    "FF 24 85 00 10 40 00",
    "FF 2D 00 10 40 00",
    "F3 66 A5",
    "F2 AE",
    "F3 0F B8 C0",
    "F0 0F C7 4C 24 08",
    "66 66 90",
    "C1 E0 20",
    "0F 20 C0",
    "8E F0",
    "64 C4 E3 7D 4A 84 88 00 10 40 00 F0",
    "67 C5 FC 58 86 34 12",
    "C4 E2 70 F2 84 88 00 10 40 00",
    "62 F3 7D 48 03 84 24 00 10 40 00 01",
    "F3 C4 E3 79 04 05 10 00 00 00 01",
};

void checkAll(GuardedPage& page, const std::vector<unsigned char>& command, const std::string& name) {
    const int modes[] = {0, 1, 3};
    const int optionSets[][4] = {{0, 0, 0, 1}, {1, 1, 1, 0}};
    for (size_t cut = 0; cut <= command.size(); ++cut) {
        const unsigned char* at = page.placeAtEnd(command.data(), cut);
        for (const auto& o : optionSets) {
            VB_SetOptions(o[0], o[1], o[2], o[3]);
            for (int mode : modes) {
                unsigned char frame[64 + sizeof(DisasmRecord) + 64];
                std::memset(frame, 0x5A, sizeof frame);
                auto* record = reinterpret_cast<DisasmRecord*>(frame + 64);
                const int n = Disasm(at, unsigned(cut), 0x401000, record, mode);
                SCOPED_TRACE(name + " cut " + std::to_string(cut) + " mode " + std::to_string(mode));
                ASSERT_GE(n, cut ? 1 : 0);
                ASSERT_LE(size_t(n), cut);
                for (size_t i = 0; i < 64; ++i) {
                    ASSERT_EQ(frame[i], 0x5A) << "written before the record at " << i;
                    ASSERT_EQ(frame[64 + sizeof(DisasmRecord) + i], 0x5A) << "written after the record at " << i;
                }
            }
        }
    }
    VB_SetOptions(0, 0, 0, 0);
}

// Long commands of 64-bit code: REX with RIP-relative addresses and immediates, 8-byte
// constants and addresses, VEX, EVEX and XOP lengths, ignored REX and segment prefixes.
const char* const kLongCommands64[] = {
    "65 48 C7 84 88 00 10 40 00 01 00 00 00",
    "48 C7 05 10 00 00 00 FF FF FF FF",
    "49 BF 11 22 33 44 55 66 77 88",
    "48 A1 11 22 33 44 55 66 77 88",
    "67 A1 11 22 33 44",
    "F3 48 0F 2A 84 24 00 10 40 00",
    "66 4A 0F 3A 17 8C 11 22 33 44 55 66",
    "48 66 2E 8B 84 88 00 10 40 00",
    "62 F3 7D 48 03 84 24 00 10 40 00 01",
    "C4 E3 79 04 05 10 00 00 00 01",
    "C5 F8 77",
    "8F EA 78 10 05 10 00 00 00 00 00 00 00",
    "0F 0F 05 10 00 00 00 9E",
    "F0 48 0F C7 0D 10 00 00 00",
    "44 0F 20 C0",
    "E8 00 10 00 00",
};

// DisasmEx in a mode (and DisasmCommand beside it) on every truncation: nothing read past the
// bytes, nothing written outside the records.
void checkAllEx(GuardedPage& page, const std::vector<unsigned char>& command, const std::string& name, int mode) {
    for (size_t cut = 0; cut <= command.size(); ++cut) {
        const unsigned char* at = page.placeAtEnd(command.data(), cut);
        for (int detail : {0, 1, 3}) {
            unsigned char frame[64 + sizeof(ZandrelListing) + 64];
            std::memset(frame, 0x5A, sizeof frame);
            auto* listing = reinterpret_cast<ZandrelListing*>(frame + 64);
            const int n = DisasmEx(at, unsigned(cut), 0xFFFFFFFFFFFFFFF0ull >> (mode == ZandrelMode32 ? 32 : 0), mode,
                                   detail, listing);
            SCOPED_TRACE(name + " cut " + std::to_string(cut) + " mode " + std::to_string(mode));
            ASSERT_GE(n, cut ? 1 : 0);
            ASSERT_LE(size_t(n), cut);
            ASSERT_NE(std::memchr(listing->commandText, 0, sizeof listing->commandText), nullptr);
            ASSERT_NE(std::memchr(listing->errorText, 0, sizeof listing->errorText), nullptr);
            for (size_t i = 0; i < 64; ++i) {
                ASSERT_EQ(frame[i], 0x5A) << "written before the listing at " << i;
                ASSERT_EQ(frame[64 + sizeof(ZandrelListing) + i], 0x5A) << "written after the listing at " << i;
            }
        }
        unsigned char frame[64 + sizeof(ZandrelCommand) + 64];
        std::memset(frame, 0x5A, sizeof frame);
        auto* decoded = reinterpret_cast<ZandrelCommand*>(frame + 64);
        const int n = DisasmCommand(at, unsigned(cut), 0x1000, mode, decoded);
        ASSERT_LE(size_t(n), cut) << name;
        for (size_t i = 0; i < 64; ++i) {
            ASSERT_EQ(frame[i], 0x5A) << name;
            ASSERT_EQ(frame[64 + sizeof(ZandrelCommand) + i], 0x5A) << name;
        }
    }
}

TEST(DisasmGuard, DisasmExEveryTruncationInBothModes) {
    GuardedPage page;
    ASSERT_TRUE(page.ok());
    for (int mode : {ZandrelMode32, ZandrelMode64}) {
        for (const char* text : kLongCommands) checkAllEx(page, parseHex(text), text, mode);
        for (const char* text : kLongCommands64) checkAllEx(page, parseHex(text), text, mode);
    }
}

TEST(DisasmGuard, DisasmExRandomBytesAtThePageEnd) {
    GuardedPage page;
    ASSERT_TRUE(page.ok());
    std::mt19937 random(54321);
    std::vector<unsigned char> command(16);
    for (int round = 0; round < 2000; ++round) {
        for (auto& b : command) b = static_cast<unsigned char>(random());
        // Bias towards REX, escape and VEX bytes.
        if (round % 3 == 0) command[0] = static_cast<unsigned char>(0x40 | (random() & 15));
        if (round % 4 == 0) command[1] = 0x0F;
        if (round % 7 == 0) command[0] = static_cast<unsigned char>(0xC4 + (round & 1));
        checkAllEx(page, command, "random round " + std::to_string(round), round % 2 ? ZandrelMode64 : ZandrelMode32);
    }
}

TEST(DisasmGuard, EveryTruncationOfLongCommands) {
    GuardedPage page;
    ASSERT_TRUE(page.ok());
    for (const char* text : kLongCommands) checkAll(page, parseHex(text), text);
}

// A full command cut short never decodes as if its missing bytes were there.
TEST(DisasmGuard, CutCommandsReportTheEnd) {
    GuardedPage page;
    ASSERT_TRUE(page.ok());
    for (const char* text : kLongCommands) {
        const std::vector<unsigned char> command = parseHex(text);
        DisasmRecord whole;
        VB_SetOptions(0, 0, 0, 1);
        const int full = Disasm(command.data(), unsigned(command.size()), 0, &whole, 3);
        if (full != int(command.size()) || whole.errorCode != ErrNone) continue;  // a prefix case or an error case
        for (size_t cut = 1; cut < command.size(); ++cut) {
            DisasmRecord r;
            const unsigned char* at = page.placeAtEnd(command.data(), cut);
            const int n = Disasm(at, unsigned(cut), 0, &r, 3);
            EXPECT_TRUE(n < int(cut) || r.errorCode == ErrCrossesEnd ||
                        std::strcmp(r.commandText, whole.commandText) != 0)
                << text << " cut " << cut;
        }
    }
    VB_SetOptions(0, 0, 0, 0);
}

TEST(DisasmGuard, RandomBytesAtThePageEnd) {
    GuardedPage page;
    ASSERT_TRUE(page.ok());
    std::mt19937 random(12345);
    std::vector<unsigned char> command(16);
    for (int round = 0; round < 3000; ++round) {
        for (auto& b : command) b = static_cast<unsigned char>(random());
        // Bias towards prefixes and escape bytes, where the decoder takes its longer paths.
        if (round % 3 == 0) command[0] = 0x0F;
        if (round % 5 == 0) command[0] = 0x66, command[1] = 0x67;
        checkAll(page, command, "random round " + std::to_string(round));
    }
}

// The record itself right before the inaccessible page: a write past it would fault.
TEST(DisasmGuard, RecordAtThePageEnd) {
    GuardedPage page;
    ASSERT_TRUE(page.ok());
    auto* record = reinterpret_cast<DisasmRecord*>(page.end() - sizeof(DisasmRecord));
    VB_SetOptions(1, 1, 1, 1);
    for (const char* text : kLongCommands) {
        const std::vector<unsigned char> command = parseHex(text);
        for (int mode : {0, 1, 3, 1245000}) Disasm(command.data(), unsigned(command.size()), 0x401000, record, mode);
        EXPECT_NE(std::memchr(record->commentText, 0, sizeof record->commentText), nullptr) << text;
    }
    VB_SetOptions(0, 0, 0, 0);
}

}  // namespace
