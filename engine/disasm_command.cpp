// The DisasmCommand export: the decoded command as a structure, for callers that need its
// operands rather than its text.
#include <cstring>

#include "decoder.h"
#include "engine_api.h"
#include "mnemonic_syntax.h"

namespace {

// The structure's codes are the decoder's own.
static_assert(int(zandrel::OperandForm::Register) == ZOperandRegister && int(zandrel::OperandForm::One) == ZOperandOne);
// putOperand casts regClass straight to the structure's register-class code, so the two sets of
// values must agree; only General, Debug and Ymm are checked here.
static_assert(int(zandrel::RegisterClass::General) == ZRegGeneral && int(zandrel::RegisterClass::Debug) == ZRegDebug &&
              int(zandrel::RegisterClass::Ymm) == ZRegYmm);

// Copies one decoded operand into the export structure. Fields that mean nothing for the form stay
// zero, while registerNumber, segment, base and index start at -1, so callers can tell "none" from
// register 0.
void putOperand(const zandrel::DecodedOperand& d, int addressSize, ZandrelOperand& out) {
    out = ZandrelOperand{};
    out.type = int(d.form);
    out.kind = d.kind;
    out.size = d.size;
    out.registerNumber = -1;
    out.segment = out.base = out.index = -1;
    switch (d.form) {
        case zandrel::OperandForm::Register:
            out.registerClass = int(d.regClass);
            out.registerNumber = d.reg;
            break;
        case zandrel::OperandForm::Memory:
            out.segment = d.segment;
            out.base = d.base;
            // An XLAT-style operand has no decoded index register; it is reported as
            // ZRegisterAlIndex with scale 1.
            out.index = d.xlatIndex ? int(ZRegisterAlIndex) : d.index;
            out.scale = d.xlatIndex ? 1 : d.scale;
            // For example, a displacement of 0xFFFFFFFE becomes 0xFFFE (65534) with 16-bit
            // addressing, since no sign extension is done. With 32-bit addressing it becomes -2.
            out.displacement =
                addressSize == 2 ? (long long)(d.displacement & 0xFFFF) : (long long)int32_t(uint32_t(d.displacement));
            // 64-bit addresses keep all their bits (A0-A3 with 8 bytes); RIP-relative gives the address reached.
            if (addressSize == 8) out.displacement = (long long)d.displacement;
            if (d.base == zandrel::kRipBase) out.value = d.value;
            break;
        case zandrel::OperandForm::FarJump:
            out.selector = d.selector;
            out.value = d.value;
            break;
        default: out.value = d.value; break;
    }
}

}  // namespace

extern "C" ZANDREL_EXPORT int DisasmCommand(const unsigned char* bytes, unsigned int byteCount,
                                            unsigned long long address, int mode, ZandrelCommand* command) {
    // With no command structure there is nowhere to report anything, so 0 is returned without
    // decoding.
    if (command == nullptr) return 0;
    // Zeroing comes first, so every early return leaves operandCount at 0 and an empty mnemonic.
    // segmentPrefix is then set to -1, meaning no prefix.
    std::memset(command, 0, sizeof *command);
    command->address = address;
    command->segmentPrefix = -1;
    const bool code64 = mode == ZandrelMode64;
    // Only ZandrelMode32 and ZandrelMode64 are accepted. In 32-bit mode an address above
    // 0xFFFFFFFF is rejected, because DecodeCommand takes it as uint32_t.
    if ((mode != ZandrelMode32 && !code64) || bytes == nullptr || (!code64 && address > 0xFFFFFFFFull)) {
        command->errorCode = ErrInternal;
        return 0;
    }
    DisasmRecord record;
    zandrel::DecodedCommand d;
    // Decoding always uses DisasmModeAnalysis, so the listing modes' own field rules never apply
    // here.
    const int length =
        code64 ? zandrel::DecodeCommand64(bytes, byteCount, address, &record, DisasmModeAnalysis, &d)
               : zandrel::DecodeCommand(bytes, byteCount, uint32_t(address), &record, DisasmModeAnalysis, &d);
    command->length = length;
    command->errorCode = record.errorCode;
    command->warningFlags = record.warningFlags;
    command->commandType = record.commandType;
    command->prefixCount = d.prefixCount;
    command->operandSize = d.operandSize;
    command->addressSize = d.addressSize;
    command->segmentPrefix = d.segment;
    command->lockPrefix = d.lock ? 1 : 0;
    command->repPrefix = d.rep;
    // A command with no row, a failed decode or a repeated prefix still reports its length and
    // prefix fields, but no mnemonic or operands.
    if (d.row == nullptr || d.failed || d.repeatedPrefix) return length;
    int n = 0;
    // Characters past the buffer size minus one are dropped, so the zero from the memset always
    // ends the string.
    zandrel::ListingName(d.row->mnemonic, d.operandSize, d.addressSize, [&](char c) {
        if (n < int(sizeof command->mnemonic) - 1) command->mnemonic[n++] = c;
    });
    // The displacement (or a jump's offset) comes first, then the immediates in operand order.
    const int displacementAt = d.prefixCount + d.headLength;
    // For example, 2 prefixes, headLength 2 and dispSize 4 put the displacement at offset 4 and
    // the first immediate at 8.
    int immediateAt = displacementAt + d.dispSize;
    for (int i = 0; i < d.operandCount; ++i) {
        const zandrel::DecodedOperand& o = d.operands[i];
        int at = 0, size = 0;
        if (o.form == zandrel::OperandForm::Immediate) {
            at = immediateAt;
            size = o.size;
            immediateAt += o.size;
        } else if (d.dispSize > 0 && (o.form == zandrel::OperandForm::Jump || o.form == zandrel::OperandForm::FarJump ||
                                      o.form == zandrel::OperandForm::Memory)) {
            at = displacementAt;
            // A far jump's field is its offset plus the 2-byte selector, so 4 + 2 = 6 bytes.
            size = o.form == zandrel::OperandForm::FarJump ? d.dispSize + 2 : d.dispSize;
        }
        // Hidden operands, and any beyond four, are dropped only after immediateAt has advanced,
        // so later immediates keep their correct offsets.
        if (o.kind >= zandrel::kHiddenOperandFirst || command->operandCount == 4) continue;
        ZandrelOperand& out = command->operands[command->operandCount++];
        putOperand(o, d.addressSize, out);
        // Register operands, and memory operands without a displacement, report offset and size 0.
        out.fieldOffset = size > 0 ? at : 0;
        out.fieldSize = size > 0 ? size : 0;
    }
    return length;
}
