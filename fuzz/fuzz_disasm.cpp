// Disasm and the walkers on arbitrary bytes, and DisasmEx on 64-bit code. The first six input
// bytes choose the code's bitness and the mode, the options and the address; the rest is the code, copied into a buffer of exactly its
// size so that any read past the end is caught by the sanitizer.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/readable_listing.h"
#include "engine/engine_api.h"
#include "tests/support/listing_for_assembly.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool terminated(const char* text) { return std::memchr(text, 0, 256) != nullptr; }

bool isPrefixByte(unsigned char b) {
    return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65 || b == 0x66 || b == 0x67 ||
           b == 0xF0 || b == 0xF2 || b == 0xF3;
}

// Commands whose text cannot say what the bytes do: 16-bit addressing (67, which the assembler
// refuses), and a relative jump behind a prefix (behind 66 its 16-bit target is written like a
// 32-bit one; a segment prefix is not listed, so the shorter command may not reach the target).
bool textCannotSay(const unsigned char* p, size_t length) {
    size_t i = 0;
    for (; i < length && isPrefixByte(p[i]); ++i)
        if (p[i] == 0x67) return true;
    if (i == 0 || i >= length) return false;
    const unsigned char op = p[i];
    if ((op >= 0x70 && op <= 0x7F) || (op >= 0xE0 && op <= 0xE3) || op == 0xE8 || op == 0xE9 || op == 0xEB) return true;
    return op == 0x0F && i + 1 < length && p[i + 1] >= 0x80 && p[i + 1] <= 0x8F;
}

// The listing with memory terms sorted and a register added twice written as scaled by 2
// (the assembler writes [EAX+EAX] as [EAX*2]): the same command either way.
std::string addressMeaning(const char* text) {
    // 90 is XCHG EAX,EAX, which the assembler writes for 87 C0 (66 90 for 66 87 C0).
    if (std::strcmp(text, "XCHG EAX,EAX") == 0 || std::strcmp(text, "XCHG AX,AX") == 0) return "NOP";
    const std::string sorted = kovrel::testing::withSortedMemoryTerms(text);
    std::string out;
    for (size_t p = 0; p < sorted.size();) {
        const size_t open = sorted.find('[', p);
        const size_t close = open == std::string::npos ? open : sorted.find(']', open);
        if (close == std::string::npos) {
            out += sorted.substr(p);
            break;
        }
        out += sorted.substr(p, open - p);
        std::vector<std::string> terms;
        for (size_t t = open + 1; t <= close;) {
            const size_t end = std::min(sorted.find(',', t), close);
            terms.push_back(sorted.substr(t, end - t));
            t = end + 1;
        }
        for (size_t i = 0; i + 1 < terms.size(); ++i)
            if (terms[i] == terms[i + 1] && terms[i].find('*') == std::string::npos && !terms[i].empty() &&
                !std::isdigit(static_cast<unsigned char>(terms[i][0]))) {
                terms[i] += "*2";
                terms.erase(terms.begin() + long(i) + 1);
            }
        kovrel::testing::appendSortedTerms(out, terms);
        p = close + 1;
    }
    return out;
}

// Each command listed without error, as the command line writes it (leading zeros, LONG, the
// W of 16-bit names), assembles back at its address to a command with the same listing, memory
// terms in any order. PREFIX lines and what the text cannot say aside.
void checkReassembles(const unsigned char* code, size_t size, unsigned address) {
    VB_SetOptions(0, 0, 0, 1);
    std::unique_ptr<DisasmRecord> record(new DisasmRecord);
    std::unique_ptr<DisasmRecord> again(new DisasmRecord);
    for (size_t at = 0; at < size;) {
        const int n = Disasm(code + at, unsigned(size - at), address + unsigned(at), record.get(), 3);
        if (n <= 0) return;
        const unsigned here = address + unsigned(at);
        if (record->errorCode == ErrNone && std::strncmp(record->commandText, "PREFIX", 6) != 0 &&
            !textCannotSay(code + at, size_t(n))) {
            ZandrelCommand decoded;
            DisasmCommand(code + at, unsigned(size - at), here, ZandrelMode32, &decoded);
            const std::string text = kovrel::core::readableListing(*record, decoded);
            AsmModel model;
            char error[256] = {};
            const int length =
                AssembleWith(text.c_str(), here, &model, 0, 0, error, AsmBareNames32 | AsmAnyAddress | AsmWordForms);
            bool same = length > 0;
            if (same) {
                Disasm(model.codeBytes, unsigned(length), here, again.get(), 3);
                same = again->errorCode == ErrNone &&
                       addressMeaning(again->commandText) == addressMeaning(record->commandText);
            }
            if (!same) {
                std::fprintf(stderr, "listed %s, read back as %s: %s\n", record->commandText, text.c_str(),
                             length > 0 ? again->commandText : error);
                std::abort();
            }
        }
        at += size_t(n);
    }
}

// 64-bit code through DisasmEx and DisasmCommand: every detail band takes the listing's length,
// the structure export decodes the same command, fields lie inside it, texts end in the
// buffers, and a RIP-relative target is the next command's address plus the displacement.
void checkCode64(const unsigned char* code, size_t size, unsigned long long address, int detail) {
    std::unique_ptr<ZandrelListing> listing(new ZandrelListing);
    std::unique_ptr<ZandrelListing> other(new ZandrelListing);
    size_t at = 0;
    do {
        const unsigned long long here = address + at;
        const unsigned rest = unsigned(size - at);
        const int n = DisasmEx(code + at, rest, here, ZandrelMode64, detail, other.get());
        const int listed = DisasmEx(code + at, rest, here, ZandrelMode64, DisasmModeListing, listing.get());
        check(n == listed && listing->length == listed && listing->address == here);
        check(DisasmEx(code + at, rest, here, ZandrelMode64, DisasmModeLength, other.get()) == listed);
        check(terminated(listing->commandText) && terminated(listing->hexDump) && terminated(listing->commentText));
        check(std::memchr(listing->errorText, 0, sizeof listing->errorText) != nullptr);
        check((listing->errorText[0] == '\0') == (listing->errorCode == ErrNone));
        ZandrelCommand command;
        const int structured = DisasmCommand(code + at, rest, here, ZandrelMode64, &command);
        check(structured == listed && command.errorCode == listing->errorCode);
        check(command.operandCount >= 0 && command.operandCount <= 4);
        for (int i = 0; i < command.operandCount && i < 4; ++i) {
            const ZandrelOperand& operand = command.operands[i];
            check(operand.fieldSize == 0
                      ? operand.fieldOffset == 0
                      : operand.fieldOffset >= 1 && operand.fieldOffset + operand.fieldSize <= listed);
            if (operand.type == ZOperandMemory && operand.base == ZRegisterRip) {
                unsigned long long reached = here + unsigned(listed) + (unsigned long long)operand.displacement;
                if (command.addressSize == 4) reached &= 0xFFFFFFFFull;
                check(listing->ripRelative == 1 && operand.value == reached && listing->jumpTarget == reached);
            }
        }
        check(size == at ? listed == 0 : listed >= 1);
        check(listed >= 0 && size_t(listed) <= size - at);
        if (listed == 0) break;
        at += size_t(listed);
    } while (at < size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    // A first byte with the top bit set: 64-bit code at a 64-bit address.
    if (data[0] & 0x80) {
        const int details[] = {0, 1, 2, 3};
        VB_SetOptions(data[1] & 1, data[1] & 2, data[1] & 4, data[1] & 8);
        unsigned long long address = 0;
        for (int i = 2; i < 6; ++i) address = address << 16 | data[i];
        std::unique_ptr<unsigned char[]> code(new unsigned char[size - 6 ? size - 6 : 1]);
        if (size > 6) std::memcpy(code.get(), data + 6, size - 6);
        checkCode64(code.get(), size - 6, address, details[data[0] & 3]);
        return 0;
    }
    const int modes[] = {-5, 0, 1, 2, 3, 5, 1245000};
    const int mode = modes[data[0] % 7];
    const uint8_t o = data[1];
    const unsigned address =
        unsigned(data[2]) | unsigned(data[3]) << 8 | unsigned(data[4]) << 16 | unsigned(data[5]) << 24;
    data += 6;
    size -= 6;

    VB_SetOptions(o & 1, o & 2, o & 4, o & 8);
    std::unique_ptr<unsigned char[]> code(new unsigned char[size ? size : 1]);
    if (size) std::memcpy(code.get(), data, size);
    std::unique_ptr<DisasmRecord> record(new DisasmRecord);

    std::unique_ptr<DisasmRecord> lengthOnly(new DisasmRecord);
    size_t at = 0;
    unsigned commands = 0;
    do {
        const int n = Disasm(code.get() + at, unsigned(size - at), address + unsigned(at), record.get(), mode);
        // Every mode consumes what the listing does.
        const int listed = Disasm(code.get() + at, unsigned(size - at), address + unsigned(at), lengthOnly.get(), 3);
        const int measured = Disasm(code.get() + at, unsigned(size - at), address + unsigned(at), lengthOnly.get(), 0);
        check(n == listed && measured == listed);
        // The structure export decodes the same command.
        ZandrelCommand command;
        const int structured =
            DisasmCommand(code.get() + at, unsigned(size - at), address + unsigned(at), ZandrelMode32, &command);
        check(structured == listed && command.length == listed && command.errorCode == lengthOnly->errorCode);
        check(command.operandCount >= 0 && command.operandCount <= 4);
        check(std::memchr(command.mnemonic, 0, sizeof command.mnemonic) != nullptr);
        // Each operand's encoded field lies inside the command, after its first byte.
        for (int i = 0; i < command.operandCount && i < 4; ++i) {
            const ZandrelOperand& operand = command.operands[i];
            check(operand.fieldSize == 0
                      ? operand.fieldOffset == 0
                      : operand.fieldOffset >= 1 && operand.fieldOffset + operand.fieldSize <= listed);
        }
        if (n > 0) ++commands;
        check(n >= 0 && size_t(n) <= size - at);
        check(size == at ? n == 0 : n >= 1);
        check(record->address == address + unsigned(at));
        check(terminated(record->commentText));
        if (mode >= 3) check(terminated(record->commandText));
        if (mode >= 3 && size > at) check(terminated(record->hexDump));
        if (n == 0) break;
        at += size_t(n);
    } while (at < size);

    const unsigned end = Disassembleforward(code.get(), address, unsigned(size), address, int(o >> 4) * 8);
    check(end - address <= size);
    // A forward walk of n commands ends where n listed commands end.
    const unsigned steps = unsigned(o >> 4) % (commands + 1);
    size_t walked = 0;
    for (unsigned i = 0; i < steps && walked < size; ++i)
        walked += size_t(
            Disasm(code.get() + walked, unsigned(size - walked), address + unsigned(walked), lengthOnly.get(), 0));
    check(Disassembleforward(code.get(), address, unsigned(size), address, int(steps)) == address + unsigned(walked));
    const unsigned back =
        Disassembleback(code.get(), address, unsigned(size), address + unsigned(size), int(o >> 4) * 8);
    check(back - address <= size);
    checkReassembles(code.get(), size, address);
    return 0;
}
