// Text differential comparison of the engine's listing (DisasmEx detail 4, default options; in
// 32-bit mode that is Disasm's) with Zydis (decode + Intel formatting) and Capstone (Intel
// syntax), in 32- or 64-bit mode. Both sides are normalised
// (listing_normaliser.h); what still differs in registers, numbers, operand order, mnemonic
// or length either falls in a kept class, listed with its reason by the test, or is counted
// as unexplained. Where Capstone and Zydis disagree, Zydis is taken.
#pragma once

#include <Zydis/Zydis.h>
#include <capstone/capstone.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/engine_api.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/listing_normaliser.h"

namespace kovrel::testing {

struct PeerListing {
    bool ok = false;
    int length = 0;
    std::string text;
    int operandBits = 32;
    int addressBits = 32;
    // String commands: the operands the CPU uses, from Zydis's operand array (memory operands
    // with their segment, base and size, and DX), in Intel order; Zydis's text hides them.
    bool stringCommand = false;
    std::vector<std::string> stringOperands;
    // Zydis's facts on the command: its encoding (legacy, VEX, EVEX, ...) and instruction set.
    ZydisInstructionEncoding encoding = ZYDIS_INSTRUCTION_ENCODING_LEGACY;
    std::string isaExtension;
    int mode = ZandrelMode32;  // the code's bitness the decoder was set to
};

class ZydisPeer {
public:
    explicit ZydisPeer(int mode = ZandrelMode32) : mode_(mode) {
        if (mode == ZandrelMode64) ZydisDecoderInit(&decoder_, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
        else ZydisDecoderInit(&decoder_, ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32);
        ZydisFormatterInit(&formatter_, ZYDIS_FORMATTER_STYLE_INTEL);
        // RIP-relative operands as [rip+disp], the way the listing writes them.
        ZydisFormatterSetProperty(&formatter_, ZYDIS_FORMATTER_PROP_FORCE_RELATIVE_RIPREL, ZYAN_TRUE);
    }
    PeerListing decode(const unsigned char* p, size_t size, uint64_t address) const {
        PeerListing out;
        out.mode = mode_;
        ZydisDecodedInstruction insn;
        ZydisDecodedOperand ops[ZYDIS_MAX_OPERAND_COUNT];
        if (!ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder_, p, size, &insn, ops))) return out;
        char buffer[256];
        if (!ZYAN_SUCCESS(ZydisFormatterFormatInstruction(&formatter_, &insn, ops, insn.operand_count_visible, buffer,
                                                          sizeof buffer, address, nullptr)))
            return out;
        out.ok = true;
        out.length = insn.length;
        out.text = buffer;
        out.operandBits = insn.operand_width ? insn.operand_width : 32;
        out.addressBits = insn.address_width ? insn.address_width : (mode_ == ZandrelMode64 ? 64 : 32);
        out.encoding = insn.encoding;
        out.isaExtension = ZydisISAExtGetString(insn.meta.isa_ext);
        const bool io = insn.mnemonic == ZYDIS_MNEMONIC_INSB || insn.mnemonic == ZYDIS_MNEMONIC_INSW ||
                        insn.mnemonic == ZYDIS_MNEMONIC_INSD || insn.mnemonic == ZYDIS_MNEMONIC_OUTSB ||
                        insn.mnemonic == ZYDIS_MNEMONIC_OUTSW || insn.mnemonic == ZYDIS_MNEMONIC_OUTSD;
        out.stringCommand = insn.meta.category == ZYDIS_CATEGORY_STRINGOP || io || insn.mnemonic == ZYDIS_MNEMONIC_XLAT;
        if (out.stringCommand)
            for (int i = 0; i < insn.operand_count; ++i) {
                const ZydisDecodedOperand& o = ops[i];
                if (o.type == ZYDIS_OPERAND_TYPE_MEMORY) {
                    static const char* const sizes[] = {"", "byte", "word", "", "dword", "", "", "", "qword"};
                    const unsigned bytes = o.size / 8;
                    out.stringOperands.push_back(std::string(bytes <= 8 ? sizes[bytes] : "") + " ptr " +
                                                 ZydisRegisterGetString(o.mem.segment) + ":[" +
                                                 ZydisRegisterGetString(o.mem.base) + "]");
                } else if (o.type == ZYDIS_OPERAND_TYPE_REGISTER && o.reg.value == ZYDIS_REGISTER_DX) {
                    out.stringOperands.push_back("dx");
                }
            }
        return out;
    }

private:
    int mode_;
    ZydisDecoder decoder_;
    ZydisFormatter formatter_;
};

// One Zydis per mode, for the kept classes that read the bytes again.
inline const ZydisPeer& zydisPeer(int mode) {
    static const ZydisPeer peer32(ZandrelMode32);
    static const ZydisPeer peer64(ZandrelMode64);
    return mode == ZandrelMode64 ? peer64 : peer32;
}

class CapstonePeer {
public:
    explicit CapstonePeer(int mode = ZandrelMode32) {
        if (cs_open(CS_ARCH_X86, mode == ZandrelMode64 ? CS_MODE_64 : CS_MODE_32, &handle_) == CS_ERR_OK)
            insn_ = cs_malloc(handle_);
    }
    ~CapstonePeer() {
        if (insn_) cs_free(insn_, 1);
        if (handle_) cs_close(&handle_);
    }
    CapstonePeer(const CapstonePeer&) = delete;
    CapstonePeer& operator=(const CapstonePeer&) = delete;
    bool ready() const { return insn_ != nullptr; }
    PeerListing decode(const unsigned char* p, size_t size, uint64_t address) {
        PeerListing out;
        const uint8_t* code = p;
        size_t left = size;
        uint64_t at = address;
        if (!insn_ || !cs_disasm_iter(handle_, &code, &left, &at, insn_)) return out;
        out.ok = true;
        out.length = insn_->size;
        out.text = std::string(insn_->mnemonic) + (insn_->op_str[0] ? " " : "") + insn_->op_str;
        return out;
    }

private:
    csh handle_ = 0;
    cs_insn* insn_ = nullptr;
};

// One command as both sides see it, for the kept classes to judge.
struct TextCase {
    const unsigned char* bytes = nullptr;
    size_t size = 0;
    size_t opcode = 0;  // index of the first byte after the legacy prefixes (and REX in 64-bit mode)
    uint64_t address = 0x401000;
    int mode = ZandrelMode32;
    ZandrelListing record;
    int length = 0;
    PeerListing reference;  // Zydis
    NormalListing own, theirs;
    PeerListing capstone;
    NormalListing capstoneNormal;
};

// A difference kept on purpose, with the reason it is no false statement about the CPU.
struct KeptClass {
    const char* name;
    const char* reason;
    bool listingsOnly;  // judges the two listings alone, without the bytes
    std::function<bool(const TextCase&)> applies;
};

// An error of Disasm where Zydis decodes, kept on purpose: a command of a set the table leaves
// out, or an encoding the table has no row for, judged on the bytes.
struct KeptRefusal {
    const char* name;
    const char* reason;
    const char* example;  // bytes that fall in the class
    std::function<bool(const TextCase&)> applies;
};

// A difference between Capstone's reading and Zydis's, kept with the reason Zydis's stands.
struct CapstoneClass {
    const char* name;
    const char* reason;
    const char* example;  // bytes where Capstone differs so
    std::function<bool(const TextCase&)> applies;
};

enum class Verdict { Agree, Kept, Unexplained, NotCompared };

// The first byte after the legacy prefixes; in 64-bit mode REX bytes among and right after
// them count with the prefixes (a REX byte counts only right before the opcode, the others are
// ignored).
inline size_t afterLegacyPrefixes(const unsigned char* p, size_t size, int mode = ZandrelMode32) {
    size_t i = 0;
    while (i < size) {
        switch (p[i]) {
            case 0x26:
            case 0x2E:
            case 0x36:
            case 0x3E:
            case 0x64:
            case 0x65:
            case 0x66:
            case 0x67:
            case 0xF0:
            case 0xF2:
            case 0xF3: ++i; continue;
            default:
                if (mode != ZandrelMode64 || (p[i] & 0xF0) != 0x40) return i;
                ++i;
        }
    }
    return i;
}

inline bool hasLegacyPrefix(const TextCase& c, unsigned char prefix) {
    for (size_t i = 0; i < c.opcode; ++i)
        if (c.bytes[i] == prefix) return true;
    return false;
}

// Same command after normalising: mnemonic, operands in order, sizes where both give one.
// Where one side writes one operand more, it may be dropped only where the command fixes it
// (normaliser_detail::implicitOperands): st0 of the x87 forms, the accumulator of LODS, SCAS
// and STOS, in its place.
inline bool sameListing(const NormalListing& a, const NormalListing& b) {
    if (!a.parsed || !b.parsed) return false;
    if (a.prefixes != b.prefixes || a.mnemonic != b.mnemonic) return false;
    auto equal = [](const std::vector<NormalOperand>& x, const std::vector<NormalOperand>& y) {
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i) {
            if (x[i].text != y[i].text) return false;
            if (x[i].size && y[i].size && x[i].size != y[i].size) return false;
        }
        return true;
    };
    if (a.operands.size() == b.operands.size()) return equal(a.operands, b.operands);
    const std::vector<NormalOperand>& longer = a.operands.size() > b.operands.size() ? a.operands : b.operands;
    const std::vector<NormalOperand>& shorter = a.operands.size() > b.operands.size() ? b.operands : a.operands;
    if (longer.size() != shorter.size() + 1) return false;
    for (const auto& implicit : normaliser_detail::implicitOperands()) {
        if (a.mnemonic != implicit.mnemonic) continue;
        const size_t at = implicit.first ? 0 : longer.size() - 1;
        if (longer[at].text != implicit.operand) continue;
        std::vector<NormalOperand> fewer = longer;
        fewer.erase(fewer.begin() + long(at));
        if (equal(fewer, shorter)) return true;
    }
    return false;
}

struct TextFigures {
    long commands = 0;
    long compared = 0;  // Disasm lists without error and Zydis decodes
    long agreeing = 0;
    long capstoneDisagrees = 0;  // among compared: Capstone's text or length differs from Zydis's
    long capstoneAgreesOwn = 0;  // among compared: Capstone's text and length are the engine's
    std::vector<long> capstoneKept;
    long ownRefused = 0;  // Disasm reports an error, Zydis decodes: each in a kept refusal or unexplained
    std::map<std::string, std::pair<long, std::string>> refusedGroups;  // by Zydis's mnemonic: count, example
    long ownMisuse = 0;  // of ownRefused: Disasm lists with a misuse error (register or memory not allowed)
    long bothRefuse = 0;
    std::vector<long> keptRefusals;
    long zydisRefuses = 0;  // Disasm lists without error, Zydis finds no command
    std::vector<long> kept;
    long unexplained = 0;
    std::map<std::string, std::pair<long, std::string>> unexplainedGroups;  // by mnemonics: count, first example

    explicit TextFigures(size_t classes = 0, size_t refusals = 0, size_t capstoneClasses = 0)
        : capstoneKept(capstoneClasses, 0), keptRefusals(refusals, 0), kept(classes, 0) {}

    void print(const char* title, const std::vector<KeptClass>& classes, const std::vector<KeptRefusal>& refusals = {},
               const std::vector<CapstoneClass>& capstoneClasses = {}) const {
        const auto share = [](long part, long whole) { return whole ? 100.0 * double(part) / double(whole) : 0.0; };
        std::printf("%s: %ld commands, %ld compared, %ld agreeing with Zydis (%.3f%%), %ld with Capstone (%.3f%%)\n",
                    title, commands, compared, agreeing, share(agreeing, compared), capstoneAgreesOwn,
                    share(capstoneAgreesOwn, compared));
        std::printf(
            "  not compared: %ld Disasm errors where Zydis decodes (%.3f%% of the commands; %ld of them "
            "misuse errors), %ld both refuse\n",
            ownRefused, commands ? 100.0 * double(ownRefused) / double(commands) : 0.0, ownMisuse, bothRefuse);
        for (size_t i = 0; i < refusals.size() && i < keptRefusals.size(); ++i)
            std::printf("  kept refusal: %-44s %ld\n", refusals[i].name, keptRefusals[i]);
        std::printf("  Disasm lists, Zydis refuses: %ld (each falls in a kept class or is unexplained)\n",
                    zydisRefuses);
        std::printf("  Capstone differs from Zydis (Zydis taken): %ld\n", capstoneDisagrees);
        for (size_t i = 0; i < capstoneClasses.size() && i < capstoneKept.size(); ++i)
            std::printf("  kept Capstone difference: %-32s %ld\n", capstoneClasses[i].name, capstoneKept[i]);
        for (size_t i = 0; i < classes.size(); ++i) std::printf("  kept: %-44s %ld\n", classes[i].name, kept[i]);
        std::printf("  unexplained: %ld\n", unexplained);
        for (const auto& [key, v] : unexplainedGroups)
            std::printf("    %6ld  %-30s e.g. %s\n", v.first, key.c_str(), v.second.c_str());
    }
};

class TextComparer {
public:
    // Sets the engine's default options (all off), the ones the comparison is made with.
    TextComparer(std::vector<KeptClass> classes, std::vector<KeptRefusal> refusals,
                 std::vector<CapstoneClass> capstoneClasses, int mode = ZandrelMode32)
        : classes_(std::move(classes)),
          refusals_(std::move(refusals)),
          capstoneClasses_(std::move(capstoneClasses)),
          mode_(mode),
          zydis_(mode),
          capstone_(mode) {
        VB_SetOptions(0, 0, 0, 0);
    }
    const std::vector<KeptClass>& classes() const { return classes_; }
    const std::vector<KeptRefusal>& refusals() const { return refusals_; }
    const std::vector<CapstoneClass>& capstoneClasses() const { return capstoneClasses_; }
    TextFigures figures() const { return TextFigures(classes_.size(), refusals_.size(), capstoneClasses_.size()); }
    void print(const char* title, const TextFigures& f) const { f.print(title, classes_, refusals_, capstoneClasses_); }
    bool ready() const { return capstone_.ready(); }
    int mode() const { return mode_; }
    bool longMode() const { return mode_ == ZandrelMode64; }

    // Compares the command at p; returns Disasm's length.
    int compare(const unsigned char* p, size_t size, uint64_t address, TextFigures& f, Verdict* verdict = nullptr) {
        TextCase c;
        c.bytes = p;
        c.size = size;
        c.address = address;
        c.mode = mode_;
        c.opcode = afterLegacyPrefixes(p, size, mode_);
        c.length = DisasmEx(p, unsigned(size), address, mode_, 4, &c.record);
        ++f.commands;
        c.reference = zydis_.decode(p, size, address);
        const Verdict v = judge(c, address, f);
        if (verdict) *verdict = v;
        return c.length;
    }

    // The case the classes would judge for these bytes, with Disasm's listing replaced by
    // ownText when one is given: near misses of a class are made this way.
    // capstoneText likewise replaces Capstone's listing.
    TextCase makeCase(const unsigned char* p, size_t size, const char* ownText = nullptr,
                      const char* capstoneText = nullptr) const {
        TextCase c;
        c.bytes = p;
        c.size = size;
        c.mode = mode_;
        c.opcode = afterLegacyPrefixes(p, size, mode_);
        c.length = DisasmEx(p, unsigned(size), 0x401000, mode_, 4, &c.record);
        c.reference = zydis_.decode(p, size, 0x401000);
        const int opBits = c.reference.ok ? c.reference.operandBits : 32;
        const int addrBits = c.reference.ok ? c.reference.addressBits : (longMode() ? 64 : 32);
        c.own = normaliseListing(ownText ? ownText : c.record.commandText, NumberStyle::BareHex, opBits, addrBits,
                                 longMode());
        if (c.reference.ok)
            c.theirs = normaliseListing(theirText(c.reference), NumberStyle::Prefixed, opBits, addrBits, longMode());
        c.capstone = capstone_.decode(p, size, 0x401000);
        if (capstoneText) {
            if (!c.capstone.ok) c.capstone.length = c.reference.length;
            c.capstone.ok = true;
            c.capstone.text = capstoneText;
        }
        if (c.capstone.ok)
            c.capstoneNormal = normaliseListing(c.capstone.text, NumberStyle::Prefixed, opBits, addrBits, longMode());
        return c;
    }

    // Zydis's text with the operands of a string command written out.
    static std::string theirText(const PeerListing& reference) {
        std::string text = reference.text;
        for (size_t i = 0; i < reference.stringOperands.size(); ++i)
            text += (i ? "," : " ") + reference.stringOperands[i];
        return text;
    }

private:
    // Capstone beside Zydis: where they differ, a Capstone class must say why Zydis's reading
    // stands; any other difference is unexplained.
    void judgeCapstone(TextCase& c, uint64_t address, TextFigures& f) {
        c.capstone = capstone_.decode(c.bytes, c.size, address);
        if (c.capstone.ok)
            c.capstoneNormal = normaliseListing(c.capstone.text, NumberStyle::Prefixed, c.reference.operandBits,
                                                c.reference.addressBits, longMode());
        if (c.capstone.ok && c.capstone.length == c.length && sameListing(c.capstoneNormal, c.own))
            ++f.capstoneAgreesOwn;
        if (c.capstone.ok && c.capstone.length == c.reference.length && sameListing(c.capstoneNormal, c.theirs)) return;
        ++f.capstoneDisagrees;
        for (size_t i = 0; i < capstoneClasses_.size(); ++i)
            if (capstoneClasses_[i].applies(c)) {
                ++f.capstoneKept[i];
                return;
            }
        ++f.unexplained;
        auto& group = f.unexplainedGroups["Capstone: " + c.theirs.mnemonic + " / " +
                                          (c.capstone.ok ? c.capstoneNormal.mnemonic : "(invalid)")];
        if (group.first++ == 0)
            group.second = hexText(c.bytes, size_t(c.reference.length)) + " | Zydis " + c.reference.text +
                           " | Capstone " + (c.capstone.ok ? c.capstone.text : "(invalid)");
    }

    Verdict judge(TextCase& c, uint64_t address, TextFigures& f) {
        const int error = c.record.errorCode;
        if (error != ErrNone) {
            if (!c.reference.ok) {
                ++f.bothRefuse;
                return Verdict::NotCompared;
            }
            // An error where Zydis decodes: a command the table lacks, or a listing it would not
            // make. Only a kept refusal excuses it.
            ++f.ownRefused;
            if (error != ErrUnknownCommand && error != ErrCrossesEnd && error != ErrInternal) ++f.ownMisuse;
            const std::string text = c.reference.text;
            const bool rep = hasLegacyPrefix(c, 0xF2) || hasLegacyPrefix(c, 0xF3);
            auto& group = f.refusedGroups[(rep ? "rep " : "") + text.substr(0, text.find(' '))];
            const std::string example =
                hexText(c.bytes, size_t(c.reference.length) < c.size ? size_t(c.reference.length) : c.size) + " | " +
                text;
            if (group.first++ == 0) group.second = example;
            for (size_t i = 0; i < refusals_.size(); ++i)
                if (refusals_[i].applies(c)) {
                    ++f.keptRefusals[i];
                    return Verdict::Kept;
                }
            ++f.unexplained;
            auto& unexplained = f.unexplainedGroups["(error " + std::to_string(error) + ") / " + (rep ? "rep " : "") +
                                                    text.substr(0, text.find(' '))];
            if (unexplained.first++ == 0)
                unexplained.second = example + " | " + c.reference.isaExtension + " | " + c.record.commandText;
            return Verdict::Unexplained;
        }
        const int opBits = c.reference.ok ? c.reference.operandBits : (hasLegacyPrefix(c, 0x66) ? 16 : 32);
        const int shortAddress = longMode() ? 32 : 16;
        const int fullAddress = longMode() ? 64 : 32;
        const int addrBits =
            c.reference.ok ? c.reference.addressBits : (hasLegacyPrefix(c, 0x67) ? shortAddress : fullAddress);
        c.own = normaliseListing(c.record.commandText, NumberStyle::BareHex, opBits, addrBits, longMode());
        if (c.reference.ok) {
            ++f.compared;
            c.theirs = normaliseListing(theirText(c.reference), NumberStyle::Prefixed, opBits, addrBits, longMode());
            judgeCapstone(c, address, f);
            if (c.length == c.reference.length && sameListing(c.own, c.theirs)) {
                ++f.agreeing;
                return Verdict::Agree;
            }
        } else {
            ++f.zydisRefuses;
        }
        for (size_t i = 0; i < classes_.size(); ++i)
            if (classes_[i].applies(c)) {
                ++f.kept[i];
                return Verdict::Kept;
            }
        ++f.unexplained;
        const std::string key = c.own.mnemonic + " / " + (c.reference.ok ? c.theirs.mnemonic : "(invalid)");
        auto& group = f.unexplainedGroups[key];
        if (group.first++ == 0)
            group.second = hexText(c.bytes, size_t(c.length) < c.size ? size_t(c.length) : c.size) + " | " +
                           c.record.commandText + " | " + (c.reference.ok ? c.reference.text : "(invalid)") + " | " +
                           std::to_string(c.length) + "/" + std::to_string(c.reference.length);
        return Verdict::Unexplained;
    }

    std::vector<KeptClass> classes_;
    std::vector<KeptRefusal> refusals_;
    std::vector<CapstoneClass> capstoneClasses_;
    int mode_;
    ZydisPeer zydis_;
    mutable CapstonePeer capstone_;
};

}  // namespace kovrel::testing
