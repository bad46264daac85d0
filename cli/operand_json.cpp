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
constexpr Names kSegment    = {"ES", "CS", "SS", "DS", "FS", "GS", "", ""};
constexpr Names kFpu        = {"ST(0)", "ST(1)", "ST(2)", "ST(3)", "ST(4)", "ST(5)", "ST(6)", "ST(7)"};
constexpr Names kMmx        = {"MM0", "MM1", "MM2", "MM3", "MM4", "MM5", "MM6", "MM7"};
constexpr Names kXmm        = {"XMM0", "XMM1", "XMM2", "XMM3", "XMM4", "XMM5", "XMM6", "XMM7"};
constexpr Names kControl    = {"CR0", "CR1", "CR2", "CR3", "CR4", "CR5", "CR6", "CR7"};
constexpr Names kDebug      = {"DR0", "DR1", "DR2", "DR3", "DR4", "DR5", "DR6", "DR7"};
// clang-format on

// XLAT's index register.
constexpr int kIndexAl = 16;

std::string_view nameIn(const Names& names, int number) {
    return number >= 0 && number < int(names.size()) ? names[size_t(number)] : std::string_view();
}

std::string_view generalName(int number, int size) {
    if (number == kIndexAl) return "AL";
    return nameIn(size == 1 ? kGeneral8 : size == 2 ? kGeneral16 : kGeneral32, number);
}

std::string_view registerName(const ZandrelOperand& operand) {
    switch (operand.registerClass) {
        case ZRegGeneral: return generalName(operand.registerNumber, operand.size);
        case ZRegSegment: return nameIn(kSegment, operand.registerNumber);
        case ZRegFpu: return nameIn(kFpu, operand.registerNumber);
        case ZRegMmx: return nameIn(kMmx, operand.registerNumber);
        case ZRegXmm: return nameIn(kXmm, operand.registerNumber);
        case ZRegControl: return nameIn(kControl, operand.registerNumber);
        case ZRegDebug: return nameIn(kDebug, operand.registerNumber);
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

void appendMember(std::string& out, std::string_view key, long long value) {
    out += ",\"";
    out += key;
    out += "\":";
    out += std::to_string(value);
}

void appendHexMember(std::string& out, std::string_view key, uint32_t value) {
    out += ",\"";
    out += key;
    out += "\":\"";
    appendHex32(out, value);
    out += '"';
}

void appendOperand(std::string& out, const ZandrelOperand& operand, int addressSize) {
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
            appendNameOrNull(out, generalName(operand.base, addressSize));
            out += ",\"index\":";
            appendNameOrNull(out, generalName(operand.index, addressSize));
            appendMember(out, "scale", operand.scale);
            appendMember(out, "disp", operand.displacement);
            break;
        case ZOperandImmediate:
        case ZOperandOne:
            out += "{\"type\":\"imm\"";
            appendMember(out, "size", operand.type == ZOperandOne ? 0 : operand.size);
            appendMember(out, "value", static_cast<long long>(operand.value));
            break;
        case ZOperandJump:
            out += "{\"type\":\"jump\"";
            appendMember(out, "size", operand.size);
            appendHexMember(out, "target", static_cast<uint32_t>(operand.value));
            break;
        case ZOperandFarJump:
            out += "{\"type\":\"far\"";
            appendMember(out, "selector", operand.selector);
            appendHexMember(out, "offset", static_cast<uint32_t>(operand.value));
            break;
        default: out += "{\"type\":null"; break;
    }
    out += '}';
}

}  // namespace

void appendOperandsJson(std::string& out, const ZandrelCommand& command) {
    out += ",\"mnemonic\":";
    appendNameOrNull(out, std::string_view(command.mnemonic, strnlen(command.mnemonic, sizeof command.mnemonic)));
    out += ",\"operands\":[";
    const int count = std::clamp(command.operandCount, 0, 4);
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        appendOperand(out, command.operands[i], command.addressSize);
    }
    out += ']';
}

}  // namespace kovrel::cli
