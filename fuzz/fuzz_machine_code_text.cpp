// The machine-code text readers and writers, and the commands built on them, on any bytes.
// Checks the rules that must hold whatever the text: sizes, round trips, untouched boxes,
// and that every view of the machine-code box reads the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_context.h"
#include "app/companion_files.h"
#include "app/disassemble_command.h"
#include "app/machine_code_commands.h"
#include "app/names.h"
#include "app/tool_listing.h"
#include "core/machine_code_text.h"
#include "platform/encoding.h"
#include "platform/memory/memory_platform.h"

using namespace kovrel::app;
using namespace kovrel::core;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Decodes the text with all four readers, then writes each result back in both formats and reads
// it again; any reader's bytes must survive every writer and reader unchanged.
void readersAndWriters(std::string_view text) {
    const Bytes strict = parseByteSetLiteral(text, [] {});
    const Bytes lenient = readByteList(text);
    const Bytes hex = parseHexByteText(text);
    const Bytes shared = readMachineCode(text);
    // Each hex byte needs at least two characters, so the hex reader yields at most half the
    // text's length.
    check(hex.size() <= text.size() / 2);
    check(lenient.size() <= text.size());
    check(shared.size() <= text.size());

    for (const Bytes* bytes : {&strict, &lenient, &hex, &shared}) {
        const std::string asLiteral = formatByteSetLiteral(*bytes);
        const std::string asHex = formatHexByteText(*bytes);
        check(parseByteSetLiteral(asLiteral) == *bytes);
        // readByteList reads the literal of an empty set as one zero byte, so that case expects
        // Bytes{0} instead of an empty result.
        check(readByteList(asLiteral) == (bytes->empty() ? Bytes{0} : *bytes));
        check(parseHexByteText(asHex) == *bytes);
        check(readMachineCode(asLiteral) == *bytes);
        check(readMachineCode(asHex) == *bytes);
        // The lowercased hex text must decode the same, so readMachineCode takes hex digits of
        // either case.
        check(readMachineCode(toLowerCase(asHex)) == *bytes);
        check(bytesAsText(*bytes).size() <= bytes->size());
    }

    check(toUpperCase(text).size() == text.size());
    check(toLowerCase(toUpperCase(text)) == toLowerCase(text));
    check(trimBothEnds(text).size() <= trimStart(text).size());
    // These results are unused; the calls run only so a crash or sanitizer report on odd text is
    // seen.
    textToByte(text);
    hexPairValue(text.substr(0, 2));
    // Separators of one and two characters, including a repeated one, exercise matches that
    // overlap or sit at the ends.
    for (std::string_view separator : {",", "\r\n", "  ", "|"}) {
        size_t total = 0;
        const std::vector<std::string_view> segments = split(text, separator);
        for (std::string_view segment : segments) total += segment.size();
        check(total <= text.size());
        // countSegments must agree with the number of pieces split returns, empty pieces included.
        check(countSegments(text, separator) == segments.size());
    }
    find(text, "{");
    findLast(text, "  ");
}

// A stand-in engine that lists each byte as "db XX", so the listing shows the bytes it read.
int listEachByte(const unsigned char* code, unsigned int size, unsigned int, DisasmRecord* record, int) {
    // Lists only the first byte and reports one byte read, so the caller steps through the code a
    // byte at a time.
    if (size == 0) return 0;
    std::snprintf(record->commandText, sizeof record->commandText, "db %02X", code[0]);
    return 1;
}
void noOptions(int, int, int, int) {}
int noAssembly(const char*, unsigned int, AsmModel*, int, int, char*) { return 0; }

// Reverses listEachByte: each CRLF-separated line is "db XX", so dropping three characters leaves
// the hex pair.
Bytes bytesOfListing(std::string_view listing) {
    Bytes bytes;
    for (std::string_view line : split(listing, "\r\n")) bytes.push_back(parseHexByteText(line.substr(3)).at(0));
    return bytes;
}

// Every view of the machine-code box reads the same bytes from the same text.
void commands(std::string_view text) {
    kovrel::platform::MemoryPlatform memory;
    AppContext context(memory.platform());
    context.disassemblerInputPath = "/tmp/input.bin";
    // The in-memory platform serves the engine library with these three exports, so
    // disassembleCommand runs without a real engine.
    memory.libraries.provide(std::string(kEngineLibraryName), {{"VB_SetOptions", reinterpret_cast<void*>(&noOptions)},
                                                               {"Disasm", reinterpret_cast<void*>(&listEachByte)},
                                                               {"Assemble", reinterpret_cast<void*>(&noAssembly)}});
    std::string toolInput;
    // The tool input file is read while the run is faked, capturing exactly what was written for
    // the tool.
    memory.processes.onRun([&](const std::string&, bool) {
        toolInput = memory.files.read(context.disassemblerInputPath).value_or("<missing>");
        return kovrel::platform::ToolRun{};
    });
    // The bytes read once here are what every later view must match.
    const Bytes bytes = readMachineCode(text);

    memory.ui.setText(kMachineCodeBox, text);
    updateByteCountLabel(context);
    // The label text is in GBK, so the expected string is built through the same conversion.
    check(memory.ui.text(kByteCountLabel) ==
          kovrel::platform::gbk("共：") + std::to_string(bytes.size()) + kovrel::platform::gbk(" 字节"));

    disassembleCommand(context);
    check(toolInput == std::string(bytes.begin(), bytes.end()));
    check(bytesOfListing(memory.ui.text(kAssemblyBox)) == bytes);

    showBytesAsText(context);
    check(memory.dialogs.messages().size() == 1 && memory.dialogs.messages()[0].text == bytesAsText(bytes));

    switchToDecimal(context);
    check(readMachineCode(memory.ui.text(kMachineCodeBox)) == bytes);
    // Resets the box so switchToHex starts from the original text, not from the decimal form.
    memory.ui.setText(kMachineCodeBox, text);
    switchToHex(context);
    check(readMachineCode(memory.ui.text(kMachineCodeBox)) == bytes);
    switchToDecimal(context);
    switchToHex(context);
    // Decimal then hex must reach the canonical hex form, whatever the text looked like at first.
    check(memory.ui.text(kMachineCodeBox) == formatHexByteText(bytes));

    memory.ui.setText(kAssemblyBox, "unchanged");
    readToolListing(context, std::string(text));
    // Reading a tool listing fills the list view only; the assembly box keeps its text.
    check(memory.ui.text(kAssemblyBox) == "unchanged");
    // Every cell of the listing is cut from its own line.
    check(memory.ui.rows(kListView).size() == toolLines(text).size());
}

}  // namespace

// The same text goes through the pure readers first, then through the commands that use them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    readersAndWriters(text);
    commands(text);
    return 0;
}
