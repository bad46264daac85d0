/*
 * Fills a command's three listing texts, the hex dump, the command text and the comment, from an
 * already decoded command and its bytes. FormatCommand builds a temporary Formatter over the
 * output buffers and calls run once, which writes the dump first and then either the
 * superfluous-prefix text or the mnemonic and its operands. Each buffer is written through a
 * TextCursor starting at length 0, and the engine options decide case, column padding, bracket
 * placement and whether default segments are shown.
 */
#include "formatter.h"

#include <cstring>

#include "instruction_table.h"
#include "listing_text.h"
#include "mnemonic_syntax.h"

namespace zandrel {
namespace {

// Holds references to the decoded command, the options and the output pointers, so it must not
// outlive the FormatCommand call that makes it.
class Formatter {
public:
    Formatter(const DecodedCommand& d, const uint8_t* bytes, const EngineOptions& options, const ListingTexts& out)
        : d_(d), bytes_(bytes), o_(options), r_(out), text_{out.commandText, 0}, dump_{out.hexDump, 0} {}

    void run() {
        writeDump();
        // A repeated prefix is listed on its own as "PREFIX REP:"-style text; the fixed comment
        // replaces any error or warning comment.
        if (d_.repeatedPrefix) {
            text_.put("PREFIX ");
            text_.put(PrefixName(d_.firstPrefix));
            text_.put(':');
            if (o_.lowerCaseText) text_.lowerFrom(0);
            text_.finish();
            std::strcpy(r_.commentText, "Superfluous prefix");
            return;
        }
        if (d_.failed || d_.row == nullptr) {
            text_.put("???");
        } else {
            writeCommand();
        }
        text_.finish();
        // An error outranks warnings: only when error is ErrNone do the warning flags and command
        // type choose the comment.
        const char* comment =
            d_.error != ErrNone ? ErrorComment(d_.error) : WarningComment(r_.warningFlags, r_.commandType);
        if (*comment == '\0') r_.commentText[0] = '\0';  // most commands: no comment
        else std::strcpy(r_.commentText, comment);
    }

private:
    // Prefixes each with ':', then opcode to SIB, displacement and immediate apart.
    void writeDump() {
        // finish is skipped too, so with zero length the dump buffer keeps whatever it held before
        // the call.
        if (d_.length == 0) return;  // no byte to show: the dump is left as it was
        const uint8_t* p = bytes_;
        for (int i = 0; i < d_.prefixCount; ++i) {
            dump_.hexByte(*p++);
            dump_.put(':');
        }
        // With a repeated prefix only the prefix bytes are dumped. Otherwise, for 66 05 34 12 (one
        // prefix, head length 1, immediate size 2), this writes 66, ':', 05, a space, then the two
        // immediate bytes.
        if (!d_.repeatedPrefix) {
            dump_.hexBytes(p, d_.headLength);
            p += d_.headLength;
            const int parts[2] = {d_.dispSize, d_.immSize};
            for (int part : parts) {
                if (part == 0) continue;
                dump_.put(' ');
                dump_.hexBytes(p, part);
                p += part;
            }
        }
        dump_.finish();
    }

    void writeCommand() {
        TextCursor& t = text_;
        if (d_.lock) t.put("LOCK ");
        // Only with a REP-style prefix and the tab option is the name written char by char, so the
        // column can be padded right after the first space, putting the string command at column
        // 8.
        const bool spread = d_.rep && o_.tabAfterMnemonic;
        if (!spread) {
            // The position in a local, as in TextCursor's runs.
            char* at = t.text + t.length;
            ListingName(d_.row->mnemonic, d_.operandSize, d_.addressSize, [&](char c) { *at++ = c; });
            t.length = int(at - t.text);
        } else {
            bool spaced = false;
            ListingName(d_.row->mnemonic, d_.operandSize, d_.addressSize, [&](char c) {
                t.put(c);
                if (c == ' ' && !spaced) {
                    spaced = true;
                    t.padTo(8);
                }
            });
        }
        // Lowers everything written so far, LOCK and the mnemonic included.
        if (o_.lowerCaseText) t.lowerFrom(0);
        int written = 0;
        for (int i = 0; i < d_.operandCount; ++i) {
            const DecodedOperand& op = d_.operands[i];
            // Hidden operand kinds are never written and do not count toward the separator, so the
            // first visible one gets the space and later ones a bare comma.
            if (op.kind >= kHiddenOperandFirst) continue;
            if (written++ == 0) {
                t.put(' ');
                if (o_.tabAfterMnemonic) t.padTo(8);
            } else {
                t.put(',');
            }
            writeOperand(op);
        }
    }

    void writeOperand(const DecodedOperand& op) {
        const OperandKindInfo& k = KindInfo(op.kind);
        if (k.flags & KindFarKeyword) writeWord("FAR ");
        switch (op.form) {
            case OperandForm::Register: writeRegister(op.regClass, op.size, op.reg); return;
            case OperandForm::Memory: writeMemory(op, k); return;
            case OperandForm::Immediate: {
                if (d_.code64 && d_.operandSize == 8) {
                    writeSigned64(op.value, (k.flags & KindUnsignedText) != 0);
                    return;
                }
                // Outside 64-bit operands only the low 32 bits are shown. Values in -16383..-1 get
                // a sign: 0xFFFFFFF0 is written as '-' and hex 10, while 0xFFFFB000 (-20480) stays
                // as unsigned hex.
                const int32_t v = int32_t(op.value);
                if ((k.flags & KindUnsignedText) || v >= 0 || v < -16384) {
                    text_.hex(uint32_t(op.value));
                } else {
                    text_.put('-');
                    text_.hex(uint32_t(-v));
                }
                return;
            }
            case OperandForm::Jump:
                // Only an operand whose field is an 8-bit relative offset gets SHORT; the target
                // is always padded to 8 digits in 32-bit code and to 16 in 64-bit code.
                if (k.field == OperandField::Relative8) writeWord("SHORT ");
                if (d_.code64) text_.hexFixed64(op.value, 16);  // 64-bit addresses in full, as debuggers show them
                else text_.hexFixed(uint32_t(op.value), 8);
                return;
            case OperandForm::FarJump:
                writeWord("FAR ");
                text_.hexFixed(op.selector, 4);
                text_.put(':');
                text_.hexFixed(uint32_t(op.value), 8);
                return;
            case OperandForm::One: text_.put('1'); return;
            case OperandForm::None: return;
        }
    }

    // Keywords and register names follow the case option; numbers keep theirs.
    void writeWord(const char* word) {
        // Lowering from the word's own start leaves earlier text, such as hex digits, untouched.
        const int from = text_.length;
        text_.put(word);
        if (o_.lowerCaseText) text_.lowerFrom(from);
    }
    void writeIndexed(const char* name, int number, bool parenthesised) {  // "ST(1)", "MM3", "XMM15"
        writeWord(name);
        if (parenthesised) text_.put('(');
        text_.decimal(uint32_t(number));
        if (parenthesised) text_.put(')');
    }
    void writeRegister(RegisterClass cls, int size, int number) {
        switch (cls) {
            case RegisterClass::Segment: writeWord(SegmentNames[number]); return;
            case RegisterClass::Fpu: writeIndexed("ST", number, true); return;
            case RegisterClass::Mmx: writeIndexed("MM", number, false); return;
            case RegisterClass::Xmm: writeIndexed("XMM", number, false); return;
            case RegisterClass::Ymm: writeIndexed("YMM", number, false); return;
            case RegisterClass::Control: writeIndexed("CR", number, false); return;
            case RegisterClass::Debug: writeIndexed("DR", number, false); return;
            default:
                // In 32-bit code the table row is 0 for byte, 1 for word and 2 for any other size,
                // and only the low three bits of the number are used.
                if (d_.code64) writeWord(GeneralRegisterName(size, number));
                else writeWord(RegisterNames[size == 1 ? 0 : size == 2 ? 1 : 2][number & 7]);
                return;
        }
    }

    void writeSize(int textSize) {
        TextCursor& t = text_;
        // Sizes below 11 index SizeNames; any other size besides the XMM and YMM ones is spelled
        // out, so 14 gives "(14-BYTE) ".
        if (textSize < 11) {
            t.put(SizeNames[textSize]);
            t.put(' ');
        } else if (textSize == kXmmSize) {
            t.put(XmmSizeNames[0]);
            t.put(' ');
        } else if (textSize == kYmmSize) {
            t.put(YmmSizeNames[0]);
            t.put(' ');
        } else {
            t.put('(');
            t.decimal(uint32_t(textSize));
            t.put("-BYTE) ");
        }
        if (!o_.idealSyntax) t.put("PTR ");
    }

    void writeMemory(const DecodedOperand& m, const OperandKindInfo& k) {
        TextCursor& t = text_;
        const int from = t.length;
        // Ideal syntax puts the bracket before the size and segment, e.g. "[DWORD ES:EAX]";
        // otherwise it comes after them, as in "DWORD PTR ES:[EAX]".
        if (o_.idealSyntax) t.put('[');
        const CommandEntry& row = *d_.row;
        // The size is written only for MMX and the class ClassNow rows or rows flagged
        // FlagExplicitSize, since kAlwaysShowMemorySize is fixed at 0.
        if (row.commandClass == ClassMmx || row.commandClass == ClassNow || (row.typeFlags & FlagExplicitSize) ||
            kAlwaysShowMemorySize) {
            // A BOUND pair is named by one bound's size in ideal syntax.
            writeSize((k.flags & KindBounds) && o_.idealSyntax ? d_.operandSize : m.size);
        }
        // A segment of -1 is never written; the default segment is written only when
        // showDefaultSegment is set.
        if (m.segment >= 0 && (o_.showDefaultSegment || m.segment != m.defaultSegment)) {
            t.put(SegmentNames[m.segment]);
            t.put(':');
        }
        if (!o_.idealSyntax) t.put('[');
        const char* const* names = RegisterNames[d_.addressSize == 4 ? 2 : 1];
        auto name = [&](int number) {
            if (!d_.code64) return names[number];
            // kRipBase is named EIP when the address size is 4 (behind 67) and RIP otherwise.
            if (number == kRipBase) return d_.addressSize == 4 ? "EIP" : "RIP";
            return GeneralRegisterName(d_.addressSize, number);
        };
        const bool hasRegisters = m.base >= 0 || m.index >= 0;
        if (m.base >= 0) t.put(name(m.base));
        if (m.xlatIndex) t.put("+AL");
        if (m.index >= 0) {
            if (m.base >= 0) t.put('+');
            if (m.index >= kVsibXmmIndex) writeVsibIndex(m.index);
            else t.put(name(m.index));
            if (m.scale > 1) {
                t.put('*');
                t.put(char('0' + m.scale));
            }
        }
        // Lowering stops before the displacement, so register names follow the case option while
        // hex digits keep theirs.
        if (o_.lowerCaseText) t.lowerFrom(from);
        if (d_.code64) {
            writeDisplacement64(m.displacement, hasRegisters);
            t.put(']');
            return;
        }
        const uint32_t disp = uint32_t(m.displacement);
        const int32_t signedDisp = int32_t(disp);
        // A zero displacement is written only when nothing else is inside the brackets, giving
        // "[0]" rather than "[]".
        if (disp == 0) {
            if (!hasRegisters) t.put('0');
        } else if (signedDisp < 0 && signedDisp > -16384 && hasRegisters) {
            t.put('-');
            t.hex(uint32_t(-signedDisp));
        } else {
            if (hasRegisters) t.put('+');
            t.hex(disp);
        }
        t.put(']');
    }

    // A gather's XMM or YMM index.
    void writeVsibIndex(int number) {
        // Index 83 is at or above kVsibYmmIndex (80), so it is written as YMM3.
        const bool ymm = number >= kVsibYmmIndex;
        text_.put(ymm ? "YMM" : "XMM");
        text_.decimal(uint32_t(number - (ymm ? kVsibYmmIndex : kVsibXmmIndex)));
    }

    // 64-bit code: a constant of a 64-bit operand, small negative ones with a sign.
    void writeSigned64(uint64_t value, bool unsignedText) {
        // Same sign rule as the 32-bit immediate path, applied to all 64 bits.
        const int64_t v = int64_t(value);
        if (unsignedText || v >= 0 || v < -16384) {
            text_.hex64(value);
        } else {
            text_.put('-');
            text_.hex64(uint64_t(-v));
        }
    }

    // 64-bit code: a displacement beside registers is signed ([RIP-10], [RAX-80000000]); alone it
    // is the address itself, 32 bits wide behind 67.
    void writeDisplacement64(uint64_t disp, bool hasRegisters) {
        TextCursor& t = text_;
        if (!hasRegisters) {
            t.hex64(d_.addressSize == 4 ? disp & 0xFFFFFFFFu : disp);
            return;
        }
        const int64_t signedDisp = int64_t(disp);
        // Unlike the 32-bit path, every negative displacement gets a sign, and zero writes nothing
        // after the registers.
        if (signedDisp < 0) {
            t.put('-');
            t.hex64(uint64_t(-signedDisp));
        } else if (signedDisp > 0) {
            t.put('+');
            t.hex64(disp);
        }
    }

    const DecodedCommand& d_;
    const uint8_t* bytes_;
    const EngineOptions& o_;
    const ListingTexts& r_;
    TextCursor text_;
    TextCursor dump_;
};

}  // namespace

// commandType is narrowed to uint8_t when copied into the ListingTexts used for the comment
// lookup.
void FormatCommand(const DecodedCommand& decoded, const uint8_t* bytes, const EngineOptions& options,
                   DisasmRecord* record) {
    const ListingTexts out{record->hexDump, record->commandText, record->commentText, record->warningFlags,
                           uint8_t(record->commandType)};
    Formatter(decoded, bytes, options, out).run();
}

// For callers that already hold ListingTexts pointing at their own buffers, with no DisasmRecord
// involved.
void FormatCommand(const DecodedCommand& decoded, const uint8_t* bytes, const EngineOptions& options,
                   const ListingTexts& out) {
    Formatter(decoded, bytes, options, out).run();
}

}  // namespace zandrel
