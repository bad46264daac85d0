// The DisasmEx export: Disasm with a mode and room for 64-bit addresses.
#include <cstddef>
#include <cstring>

#include "decoder.h"
#include "engine_api.h"
#include "engine_options.h"
#include "formatter.h"
#include "listing_text.h"

namespace {

// Copies at most size - 1 characters and always ends the text with a terminator, which strncpy
// alone does not do when the source is as long as the buffer.
void copyText(char* to, const char* from, size_t size) {
    std::strncpy(to, from, size - 1);
    to[size - 1] = '\0';
}

// The 32-bit record widened: targets and constants as the 32-bit code reads them.
void widen(const DisasmRecord& r, ZandrelListing& out) {
    out.jumpTarget = r.jumpTarget;
    out.memoryDisplacement = r.memoryDisplacement;
    // Only the low 32 bits of the record's constant are passed on, with no sign extension.
    out.immediateValue = uint32_t(r.immediateValue);
    out.commandType = r.commandType;
    out.memorySizeCode = r.memorySizeCode;
    out.prefixCount = r.prefixCount;
    out.addressRegisterScale = r.addressRegisterScale;
    out.hasZeroConstant = r.hasZeroConstant;
    out.fixupPosition = r.fixupPosition;
    out.fixupBytes = r.fixupBytes;
    out.errorCode = r.errorCode;
    out.warningFlags = r.warningFlags;
}

// 64-bit code: the targets, displacement and constant at their full width, from the decoded
// operands (the record keeps 32 bits).
void widen64(const zandrel::DecodedCommand& d, ZandrelListing& out) {
    // Without a decoded row, the values widen already wrote stay in place.
    if (d.failed || d.row == nullptr) return;
    out.jumpTarget = d.target;
    out.ripRelative = d.ripRelative ? 1 : 0;
    bool immediateSeen = false;
    for (int i = 0; i < d.operandCount; ++i) {
        const zandrel::DecodedOperand& o = d.operands[i];
        // A memory operand counts only when it has a base, an index or a displacement; when
        // several count, the last one's displacement is kept.
        if (o.form == zandrel::OperandForm::Memory && (o.base >= 0 || o.index >= 0 || d.dispSize > 0)) {
            out.memoryDisplacement = (long long)o.displacement;
        } else if (o.form == zandrel::OperandForm::Immediate && !immediateSeen) {
            out.immediateValue = o.value;
            immediateSeen = true;
        }
    }
}

// The fields zeroed and the texts empty; the text buffers are not cleared past their first
// byte (a call per command should not write 912 bytes).
void clear(ZandrelListing& out) {
    // Every field declared before hexDump is zeroed, so the numeric fields must stay ahead of the
    // text buffers in the layout.
    std::memset(&out, 0, offsetof(ZandrelListing, hexDump));
    out.hexDump[0] = out.commandText[0] = out.commentText[0] = out.errorText[0] = '\0';
}

}  // namespace

extern "C" ZANDREL_EXPORT int DisasmEx(const unsigned char* bytes, unsigned int byteCount, unsigned long long address,
                                       int mode, int detail, ZandrelListing* listing) {
    if (listing == nullptr) return 0;
    clear(*listing);
    // The address and mode are stored before the checks, so a rejected call still reports them.
    listing->address = address;
    listing->mode = mode;
    const bool code64 = mode == ZandrelMode64;
    // Rejects null bytes, an unknown mode, or a 32-bit mode whose address needs more than 32 bits
    // (0x100000000 in mode 32 gives ErrInternal and returns 0).
    if (bytes == nullptr || (mode != ZandrelMode32 && !code64) || (!code64 && address > 0xFFFFFFFFull)) {
        listing->errorCode = ErrInternal;
        copyText(listing->errorText, zandrel::ErrorComment(ErrInternal), sizeof listing->errorText);
        return 0;
    }
    DisasmRecord record;
    int length;
    // At length detail or below, no decoded operands are requested and no fields are widened.
    if (code64 && detail <= DisasmModeLength) {
        length = zandrel::DecodeCommand64(bytes, byteCount, address, &record, detail, nullptr);
    } else if (code64) {
        zandrel::DecodedCommand decoded;
        length = zandrel::DecodeCommand64(bytes, byteCount, address, &record, detail, &decoded);
        if (detail >= DisasmModeListing) {
            const zandrel::EngineOptions options = zandrel::gOptions;  // read once per call
            const zandrel::ListingTexts out{listing->hexDump, listing->commandText, listing->commentText,
                                            record.warningFlags, uint8_t(record.commandType)};
            zandrel::FormatCommand(decoded, bytes, options, out);
        }
        // widen64 runs after widen, so the full-width values replace the 32-bit ones.
        if (detail > DisasmModeLength) {
            widen(record, *listing);
            widen64(decoded, *listing);
        }
    } else if (detail < DisasmModeListing) {
        // Below listing detail, 32-bit code gets no decoded command and no texts.
        length = zandrel::DecodeCommand(bytes, byteCount, uint32_t(address), &record, detail);
    } else {
        const zandrel::EngineOptions options = zandrel::gOptions;  // read once per call
        zandrel::DecodedCommand decoded;
        length = zandrel::DecodeCommand(bytes, byteCount, uint32_t(address), &record, detail, &decoded);
        const zandrel::ListingTexts out{listing->hexDump, listing->commandText, listing->commentText,
                                        record.warningFlags, uint8_t(record.commandType)};
        zandrel::FormatCommand(decoded, bytes, options, out);
    }
    listing->length = length;
    // 32-bit widening happens here for both 32-bit branches; 64-bit code was widened above.
    if (!code64 && detail > DisasmModeLength) widen(record, *listing);
    // errorCode is set only by widen, so the error text appears only above length detail.
    if (listing->errorCode != ErrNone)
        copyText(listing->errorText, zandrel::ErrorComment(listing->errorCode), sizeof listing->errorText);
    return length;
}
