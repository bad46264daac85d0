// Assemble on random and mutated lines: never crashes, never writes past the model or the
// message buffer, keeps its result consistent with the model, and gives one command of the
// length it reports.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/engine_api.h"

namespace {

constexpr size_t kMaxLine = 300;
constexpr unsigned char kGuard = 0xA5;

void check(bool condition) {
    if (!condition) std::abort();
}

// The decode-back check of 64-bit code needs the 64-bit decoder; until DisasmEx reads
// 64-bit code it is left out.
bool decodes64() {
    static const bool known = [] {
        const unsigned char movRaxRbx[] = {0x48, 0x8B, 0xC3};
        ZandrelListing listing;
        return DisasmEx(movRaxRbx, 3, 0x140001000ull, ZandrelMode64, 0, &listing) == 3;
    }();
    return known;
}

// The same line as 64-bit code at an address past 4 GiB: the same guarantees.
void check64(const char* line, size_t size, unsigned long long address, int attempt, int constSize) {
    struct {
        AsmModel model;
        unsigned char guard[32];
    } box;
    std::memset(&box, kGuard, sizeof box);
    char errorText[256 + 32];
    std::memset(errorText, kGuard, sizeof errorText);
    const int result = AssembleEx(line, address, ZandrelMode64, &box.model, attempt, constSize, errorText, 0);
    for (unsigned char g : box.guard) check(g == kGuard);
    for (size_t i = 256; i < sizeof errorText; ++i) check(static_cast<unsigned char>(errorText[i]) == kGuard);
    const size_t messageLength = strnlen(errorText, 256);
    check(messageLength <= 64);
    if (result <= 0) {
        check(box.model.codeLength == 0);
        check(-result <= int(size));
        return;
    }
    check(result <= 16 && box.model.codeLength == result && messageLength == 0);
    check(box.model.jumpSize == 0 || box.model.jumpSize == 1 || box.model.jumpSize == 4);
    check(box.model.jumpPosition >= 0 && box.model.jumpPosition + box.model.jumpSize <= result);
    if (decodes64()) {
        ZandrelListing listing;
        const int decoded = DisasmEx(box.model.codeBytes, unsigned(result), address, ZandrelMode64, 0, &listing);
        if (decoded != result) {
            std::fprintf(stderr, "%s assembled to %d bytes in 64-bit code, decoded as %d\n", line, result, decoded);
            std::abort();
        }
    }
    const int tool = AsmAnyAddress;
    AsmModel first;
    AsmModel shortest;
    const int firstLength = AssembleEx(line, address, ZandrelMode64, &first, 0, 0, errorText, tool);
    const int shortestLength = AssembleEx(line, address, ZandrelMode64, &shortest, 0, 0, errorText, tool | AsmShortest);
    if (firstLength > 0) check(shortestLength > 0 && shortestLength <= firstLength);
    if (shortestLength > 0) check(shortest.codeLength == shortestLength);
}

}  // namespace

// Layout: byte 0 picks attempt (low 4 bits), constSize (bits 4-5), 64-bit code too (bit 6) and
// ideal syntax (bit 7), so a printable first character covers every attempt and constSize and
// both modes; bytes 1-4 are the address (little-endian; 64-bit code adds byte 1 as bits 32-39);
// the rest is the line. Seeds stay plain text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const int attempt = data[0] & 0x0F;
    const int constSize = (data[0] >> 4) & 3;
    const int ideal = (data[0] >> 7) & 1;
    const unsigned address =
        unsigned(data[1]) | unsigned(data[2]) << 8 | unsigned(data[3]) << 16 | unsigned(data[4]) << 24;
    data += 5;
    size -= 5;
    if (size > kMaxLine) size = kMaxLine;

    char line[kMaxLine + 1];
    std::memcpy(line, data, size);
    line[size] = '\0';

    struct {
        AsmModel model;
        unsigned char guard[32];
    } box;
    std::memset(&box, kGuard, sizeof box);
    char errorText[256 + 32];
    std::memset(errorText, kGuard, sizeof errorText);

    VB_SetOptions(ideal, 0, 0, 1);
    const int result = Assemble(line, address, &box.model, attempt, constSize, errorText);

    for (unsigned char g : box.guard) check(g == kGuard);
    for (size_t i = 256; i < sizeof errorText; ++i) check(static_cast<unsigned char>(errorText[i]) == kGuard);
    const size_t messageLength = strnlen(errorText, 256);
    check(messageLength <= 64);
    if (result > 0) {
        check(result <= 16);
        check(box.model.codeLength == result);
        check(messageLength == 0);
        check(box.model.jumpSize == 0 || box.model.jumpSize == 1 || box.model.jumpSize == 4);
        check(box.model.jumpPosition >= 0 && box.model.jumpPosition + box.model.jumpSize <= result);
        // The bytes are one command of exactly that length.
        DisasmRecord record;
        const int decoded = Disasm(box.model.codeBytes, unsigned(result), address, &record, 0);
        if (decoded != result) {
            std::fprintf(stderr, "%s assembled to %d bytes, decoded as %d\n", line, result, decoded);
            std::abort();
        }
    } else {
        check(box.model.codeLength == 0);
        check(-result <= int(size));
    }

    // The shortest encoding fits where the first does and is never longer than it.
    const int tool = AsmAnyAddress | AsmBareNames32;
    AsmModel first;
    AsmModel shortest;
    const int firstLength = AssembleWith(line, address, &first, 0, 0, errorText, tool);
    const int shortestLength = AssembleWith(line, address, &shortest, 0, 0, errorText, tool | AsmShortest);
    if (firstLength > 0) check(shortestLength > 0 && shortestLength <= firstLength);
    if (shortestLength > 0) check(shortest.codeLength == shortestLength);

    if ((data[-5] & 0x40) != 0)
        check64(line, size, (static_cast<unsigned long long>(data[-4]) << 32) | address, attempt, constSize);
    return 0;
}
