// Disasm and the walkers on arbitrary bytes. The first six input bytes choose the mode,
// the options and the address; the rest is the code, copied into a buffer of exactly its
// size so that any read past the end is caught by the sanitizer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/engine_api.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool terminated(const char* text) { return std::memchr(text, 0, 256) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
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
    return 0;
}
