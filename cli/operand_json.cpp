/*
 * Appends a decoded command's mnemonic and operands to a JSON object the caller has opened and
 * will close, starting with a comma. Each operand becomes an object whose `type` is `reg`, `mem`,
 * `imm`, `jump` or `far`. Register numbers become names through fixed tables, and a number outside
 * a table gives an empty name, written as JSON null. Memory base and index names follow the
 * command's address size, and branch targets and far offsets are written in hex with 8 or 16
 * digits by mode.
 */
#include "cli/operand_json.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "cli/listing_text.h"

namespace kovrel::cli {
namespace {

using Names = std::array<std::string_view, 8>;

// clang-format off
constexpr Names kGeneral8   = {"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH"};
constexpr Names kGeneral16  = {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI"};
constexpr Names kGeneral32  = {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI"};
constexpr Names kGeneral64  = {"RAX", "RCX", "RDX", "RBX", "RSP", "RBP", "RSI", "RDI"};
constexpr std::array<std::string_view, 8> kNumbered = {"R8", "R9", "R10", "R11", "R12", "R13", "R14", "R15"};
constexpr std::array<std::string_view, 4> kRexBytes = {"SPL", "BPL", "SIL", "DIL"};
constexpr std::array<std::string_view, 16> kXmm16 = {"XMM0", "XMM1", "XMM2", "XMM3", "XMM4", "XMM5", "XMM6", "XMM7",
                                                    "XMM8", "XMM9", "XMM10", "XMM11", "XMM12", "XMM13", "XMM14", "XMM15"};
// Segment numbers 6 and 7 have empty names, so they come out as null.
constexpr Names kSegment    = {"ES", "CS", "SS", "DS", "FS", "GS", "", ""};
constexpr Names kFpu        = {"ST(0)", "ST(1)", "ST(2)", "ST(3)", "ST(4)", "ST(5)", "ST(6)", "ST(7)"};
constexpr Names kMmx        = {"MM0", "MM1", "MM2", "MM3", "MM4", "MM5", "MM6", "MM7"};
constexpr Names kControl    = {"CR0", "CR1", "CR2", "CR3", "CR4", "CR5", "CR6", "CR7"};
constexpr Names kDebug      = {"DR0", "DR1", "DR2", "DR3", "DR4", "DR5", "DR6", "DR7"};
// clang-format on

template <size_t N>
std::string_view nameIn(const std::array<std::string_view, N>& names, int number) {
    // Negative or too-large numbers give an empty name rather than reading past the table.
    return number >= 0 && number < int(names.size()) ? names[size_t(number)] : std::string_view();
}

// R8-R15 take their size's letter: R8B, R8W, R8D, R8.
std::string generalName(int number, int size) {
    // Number 9 with size 4 gives `R9D`; size 8, or any size other than 1, 2 or 4, leaves the bare
    // `R9`.
    if (number >= 8 && number < 16) {
        std::string name(nameIn(kNumbered, number - 8));
        if (size == 1) name += 'B';
        if (size == 2) name += 'W';
        if (size == 4) name += 'D';
        return name;
    }
    // Only byte-sized operands numbered from `ZRegisterSpl` to `ZRegisterDil` take these names;
    // other byte registers use `kGeneral8`.
    if (size == 1 && number >= ZRegisterSpl && number <= ZRegisterDil) {
        return std::string(nameIn(kRexBytes, number - ZRegisterSpl));
    }
    // Any size other than 1, 2 or 8 takes the 32-bit names, so size 0 with number 0 gives `EAX`.
    const Names& names = size == 1 ? kGeneral8 : size == 2 ? kGeneral16 : size == 8 ? kGeneral64 : kGeneral32;
    return std::string(nameIn(names, number));
}

// A memory operand's base or index: XLAT's AL and RIP beside the address-size registers.
std::string addressRegisterName(int number, int addressSize) {
    // Checked before `generalName`, which would otherwise take these numbers as general registers
    // of the address size.
    if (number == ZRegisterAlIndex) return "AL";
    if (number == ZRegisterRip) return "RIP";
    return generalName(number, addressSize);
}

std::string registerName(const ZandrelOperand& operand) {
    switch (operand.registerClass) {
        case ZRegGeneral: return generalName(operand.registerNumber, operand.size);
        case ZRegSegment: return std::string(nameIn(kSegment, operand.registerNumber));
        case ZRegFpu: return std::string(nameIn(kFpu, operand.registerNumber));
        case ZRegMmx: return std::string(nameIn(kMmx, operand.registerNumber));
        case ZRegXmm: return std::string(nameIn(kXmm16, operand.registerNumber));
        case ZRegControl: return std::string(nameIn(kControl, operand.registerNumber));
        case ZRegDebug: return std::string(nameIn(kDebug, operand.registerNumber));
        default: return {};
    }
}

void appendNameOrNull(std::string& out, std::string_view name) {
    if (name.empty()) {
        out += "null";
    } else {
        appendJsonString(out, name);
    }
}

// The leading comma relies on each operand object opening with its `type` member first.
void appendMember(std::string& out, std::string_view key, long long value) {
    out += ",\"";
    out += key;
    out += "\":";
    out += std::to_string(value);
}

void appendHexMember(std::string& out, std::string_view key, uint64_t value, int bits) {
    out += ",\"";
    out += key;
    out += "\":\"";
    appendAddress(out, value, bits);
    out += '"';
}

void appendOperand(std::string& out, const ZandrelOperand& operand, int addressSize, int bits) {
    switch (operand.type) {
        case ZOperandRegister:
            out += "{\"type\":\"reg\",\"reg\":";
            appendNameOrNull(out, registerName(operand));
            appendMember(out, "size", operand.size);
            break;
        case ZOperandMemory:
            out += "{\"type\":\"mem\"";
            appendMember(out, "size", operand.size);
            out += ",\"segment\":";
            appendNameOrNull(out, nameIn(kSegment, operand.segment));
            out += ",\"base\":";
            appendNameOrNull(out, addressRegisterName(operand.base, addressSize));
            out += ",\"index\":";
            appendNameOrNull(out, addressRegisterName(operand.index, addressSize));
            appendMember(out, "scale", operand.scale);
            appendMember(out, "disp", operand.displacement);
            break;
        case ZOperandImmediate:
        case ZOperandOne:
            out += "{\"type\":\"imm\"";
            // The implied constant 1 is written with size 0, telling it apart from an encoded
            // immediate.
            appendMember(out, "size", operand.type == ZOperandOne ? 0 : operand.size);
            appendMember(out, "value", static_cast<long long>(operand.value));
            break;
        case ZOperandJump:
            out += "{\"type\":\"jump\"";
            appendMember(out, "size", operand.size);
            appendHexMember(out, "target", operand.value, bits);
            break;
        case ZOperandFarJump:
            out += "{\"type\":\"far\"";
            appendMember(out, "selector", operand.selector);
            appendHexMember(out, "offset", operand.value, bits);
            break;
        // An unknown operand type gets a null type and no other members.
        default: out += "{\"type\":null"; break;
    }
    out += '}';
}

}  // namespace

void appendOperandsJson(std::string& out, const ZandrelCommand& command, int bits) {
    out += ",\"mnemonic\":";
    // Bounded by the array's size, so a mnemonic that fills the buffer without a terminator is
    // still cut at its end; an empty one is written as null.
    appendNameOrNull(out, std::string_view(command.mnemonic, strnlen(command.mnemonic, sizeof command.mnemonic)));
    out += ",\"operands\":[";
    // A negative count gives an empty array, and a count above 4 is capped at the four operand
    // slots that are read.
    const int count = std::clamp(command.operandCount, 0, 4);
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        appendOperand(out, command.operands[i], command.addressSize, bits);
    }
    out += ']';
}

}  // namespace kovrel::cli
