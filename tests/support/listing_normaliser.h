// Turns one listing line, from Disasm or from a peer decoder, into a form where presentation
// no longer counts: lower case, numbers as values at the operand's width, default segments
// left out, mnemonic synonyms merged, size keywords apart from the operand. Registers,
// numbers, operand order and mnemonics stay as they were.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kovrel::testing {

// How a side writes numbers: Disasm bare hex; Capstone and Zydis 0x-prefixed hex or decimal.
enum class NumberStyle { BareHex, Prefixed };

struct NormalOperand {
    std::string text;  // canonical operand: "eax", "#1F", "[ebp+#8]", "fs:[#0]", "#10:#401000"
    int size = 0;      // bytes named by a size keyword, 0 when the side wrote none
};

struct NormalListing {
    std::string prefixes;  // "lock ", "rep ", "repne " in this order
    std::string mnemonic;
    std::vector<NormalOperand> operands;
    bool parsed = true;  // false when the text held something the normaliser does not know

    // The text compared: mnemonic and operands, without size keywords.
    std::string text() const {
        std::string s = prefixes + mnemonic;
        for (size_t i = 0; i < operands.size(); ++i) s += (i ? "," : " ") + operands[i].text;
        return s;
    }
};

namespace normaliser_detail {

inline std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

inline std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return std::string(s.substr(b, e - b));
}

inline uint64_t mask(uint64_t v, int bits) { return bits >= 64 ? v : v & ((uint64_t(1) << bits) - 1); }

// Whether a number as written fits `bits`, read as unsigned or as signed.
inline bool fits(int64_t v, int bits) {
    if (bits >= 64) return true;
    return v >= 0 ? uint64_t(v) < (uint64_t(1) << bits) : v >= -(int64_t(1) << (bits - 1));
}

inline std::string hex(uint64_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    } while (v);
    return s;
}

// Reads a number in the side's notation; false when the word is no number.
inline bool parseNumber(std::string_view w, NumberStyle style, int64_t& value) {
    bool negative = false;
    if (!w.empty() && (w[0] == '-' || w[0] == '+')) {
        negative = w[0] == '-';
        w.remove_prefix(1);
    }
    if (w.empty()) return false;
    int base = 16;
    if (style == NumberStyle::Prefixed) {
        if (w.size() > 2 && w[0] == '0' && w[1] == 'x') w.remove_prefix(2);
        else base = 10;
    }
    uint64_t v = 0;
    for (char c : w) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return false;
        v = v * uint64_t(base) + uint64_t(d);
    }
    value = negative ? -int64_t(v) : int64_t(v);
    return true;
}

// Register names in canonical spelling; "st(3)" and "st3" both give "st3", "st" gives "st0".
inline bool canonicalRegister(const std::string& w, std::string& out) {
    static const char* const names[] = {
        "al", "cl", "dl", "bl", "ah", "ch", "dh", "bh", "ax", "cx", "dx", "bx", "sp", "bp", "si", "di", "eax", "ecx",
        "edx", "ebx", "esp", "ebp", "esi", "edi", "es", "cs", "ss", "ds", "fs", "gs", "cr0", "cr1", "cr2", "cr3", "cr4",
        "cr5", "cr6", "cr7", "dr0", "dr1", "dr2", "dr3", "dr4", "dr5", "dr6", "dr7", "mm0", "mm1", "mm2", "mm3", "mm4",
        "mm5", "mm6", "mm7", "tr3", "tr4", "tr5", "tr6", "tr7", "st", "k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7",
        // 64-bit mode: the 64-bit registers, the byte registers REX names, RIP as a memory base.
        "rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi", "spl", "bpl", "sil", "dil", "rip", "eip", "cr8"};
    // R8-R15 and their D, W and B parts.
    if (w.size() >= 2 && w[0] == 'r' && w[1] >= '0' && w[1] <= '9') {
        size_t digits = 1;
        while (digits + 1 < w.size() && w[digits + 1] >= '0' && w[digits + 1] <= '9') ++digits;
        const int n = std::atoi(w.substr(1, digits).c_str());
        const std::string tail = w.substr(1 + digits);
        if (n >= 8 && n <= 15 && (tail.empty() || tail == "d" || tail == "w" || tail == "b")) {
            out = w;
            return true;
        }
        return false;
    }
    if (w.size() == 5 && w.compare(0, 3, "st(") == 0 && w[4] == ')' && w[3] >= '0' && w[3] <= '7') {
        out = std::string("st") + w[3];
        return true;
    }
    if (w.size() == 3 && w[0] == 's' && w[1] == 't' && w[2] >= '0' && w[2] <= '7') {
        out = w;
        return true;
    }
    if (w.size() >= 4 && (w.compare(0, 3, "xmm") == 0 || w.compare(0, 3, "ymm") == 0 || w.compare(0, 3, "zmm") == 0)) {
        out = w;
        return true;
    }
    for (const char* n : names)
        if (w == n) {
            out = w == "st" ? "st0" : w;
            return true;
        }
    return false;
}

inline int sizeKeyword(const std::string& w) {
    static const std::map<std::string, int> sizes = {
        {"byte", 1},   {"word", 2},   {"dword", 4},    {"fword", 6},    {"qword", 8},    {"tbyte", 10}, {"tword", 10},
        {"xword", 10}, {"oword", 16}, {"xmmword", 16}, {"ymmword", 32}, {"zmmword", 64}, {"dqword", 16}};
    const auto it = sizes.find(w);
    return it == sizes.end() ? 0 : it->second;
}

// "[ebp-8]" inside brackets: base, index*scale and a displacement at the address width.
inline bool memoryOperand(std::string_view inside, std::string segment, NumberStyle style, int addressBits,
                          bool longMode, std::string& out) {
    std::string base, index;
    int scale = 0;
    uint64_t disp = 0;
    bool hasDisp = false;
    bool tooWide = false;  // a displacement written wider than the address
    size_t i = 0;
    while (i < inside.size()) {
        char sign = '+';
        while (i < inside.size() && (inside[i] == '+' || inside[i] == '-' || inside[i] == ' ')) {
            if (inside[i] == '-') sign = sign == '-' ? '+' : '-';
            ++i;
        }
        size_t j = i;
        while (j < inside.size() && inside[j] != '+' && inside[j] != '-') ++j;
        std::string term = trim(inside.substr(i, j - i));
        i = j;
        if (term.empty()) return false;
        std::string reg;
        int termScale = 0;
        const size_t star = term.find('*');
        if (star != std::string::npos) {
            int64_t s;
            if (!parseNumber(trim(std::string_view(term).substr(star + 1)), style, s)) return false;
            termScale = int(s);
            term = trim(std::string_view(term).substr(0, star));
        }
        if (canonicalRegister(term, reg)) {
            if (sign == '-') return false;
            if (termScale || !base.empty()) {
                if (!index.empty()) return false;
                index = reg;
                scale = termScale ? termScale : 1;
            } else {
                base = reg;
            }
            continue;
        }
        int64_t v;
        if (termScale || !parseNumber(term, style, v)) return false;
        if (!fits(v, addressBits)) tooWide = true;
        disp += sign == '-' ? uint64_t(-v) : uint64_t(v);
        hasDisp = true;
    }
    // A lone index at scale 1 is a base.
    if (base.empty() && scale == 1) {
        base = index;
        index.clear();
        scale = 0;
    }
    // 16-bit pairs: bx/bp first.
    if (addressBits == 16 && (base == "si" || base == "di") && (index == "bx" || index == "bp") && scale == 1)
        std::swap(base, index);
    disp = mask(disp, addressBits);
    // A RIP-relative displacement is cut at the address size like any other.
    const bool stackBase = base == "ebp" || base == "esp" || base == "bp" || base == "rbp" || base == "rsp";
    const std::string defaultSegment = stackBase ? "ss" : "ds";
    // 64-bit mode ignores ES, CS, SS and DS overrides: only FS and GS change the address.
    const bool segmentCounts = longMode ? segment == "fs" || segment == "gs" : segment != defaultSegment;
    out.clear();
    if (!segment.empty() && segmentCounts) out = segment + ":";
    out += "[" + base;
    if (!index.empty()) out += (base.empty() ? "" : "+") + index + "*" + std::to_string(scale);
    if (hasDisp && disp) out += (base.empty() && index.empty() ? "#" : "+#") + hex(disp);
    if (base.empty() && index.empty() && !(hasDisp && disp)) out += "#0";
    out += "]";
    if (tooWide) out += "!wide";
    return true;
}

// One operand; immediates are cut to operandBits, displacements to addressBits.
inline bool operand(std::string_view raw, NumberStyle style, int operandBits, int addressBits, bool longMode,
                    NormalOperand& out) {
    std::string s = lower(raw);
    // Words before the operand proper: size keywords, "ptr", "short", "near", "far".
    out.size = 0;
    for (;;) {
        s = trim(s);
        if (s.size() > 2 && s[0] == '(') {  // "(28-byte) ptr [eax]"
            const size_t close = s.find(')');
            if (close == std::string::npos) return false;
            out.size = std::atoi(s.c_str() + 1);
            s.erase(0, close + 1);
            continue;
        }
        const size_t space = s.find(' ');
        if (space == std::string::npos) break;
        const std::string word = s.substr(0, space);
        if (const int n = sizeKeyword(word)) {
            out.size = n;
        } else if (word != "ptr" && word != "short" && word != "near" && word != "far") {
            break;
        }
        s.erase(0, space + 1);
    }
    std::string reg;
    if (canonicalRegister(s, reg)) {
        out.text = reg;
        return true;
    }
    const size_t open = s.find('[');
    if (open != std::string::npos) {
        const size_t close = s.rfind(']');
        if (close == std::string::npos || close < open) return false;
        std::string segment = trim(std::string_view(s).substr(0, open));
        if (!segment.empty()) {
            if (segment.back() != ':') return false;
            segment.pop_back();
        }
        return memoryOperand(std::string_view(s).substr(open + 1, close - open - 1), segment, style, addressBits,
                             longMode, out.text);
    }
    const size_t colon = s.find(':');
    if (colon != std::string::npos) {  // far pointer selector:offset
        int64_t sel, off;
        if (!parseNumber(trim(std::string_view(s).substr(0, colon)), style, sel) ||
            !parseNumber(trim(std::string_view(s).substr(colon + 1)), style, off))
            return false;
        out.text = "#" + hex(mask(uint64_t(sel), 16)) + ":#" + hex(mask(uint64_t(off), operandBits));
        return true;
    }
    int64_t v;
    if (!parseNumber(s, style, v)) return false;
    // A number wider than the operand (FFFFFFF0 for a byte) is kept as written: a difference.
    out.text = fits(v, operandBits) ? "#" + hex(mask(uint64_t(v), operandBits)) : "#!" + hex(uint64_t(v));
    return true;
}

// Names that mean the same command; the first of each group stands for all.
inline const std::map<std::string, std::string>& synonyms() {
    static const std::map<std::string, std::string> table = [] {
        const std::vector<std::vector<std::string>> groups = {{"jo"},
                                                              {"jno"},
                                                              {"jb", "jc", "jnae"},
                                                              {"jae", "jnb", "jnc"},
                                                              {"je", "jz"},
                                                              {"jne", "jnz"},
                                                              {"jbe", "jna"},
                                                              {"ja", "jnbe"},
                                                              {"js"},
                                                              {"jns"},
                                                              {"jp", "jpe"},
                                                              {"jnp", "jpo"},
                                                              {"jl", "jnge"},
                                                              {"jge", "jnl"},
                                                              {"jle", "jng"},
                                                              {"jg", "jnle"},
                                                              {"ret", "retn"},
                                                              {"retf", "lret"},
                                                              {"jmp", "ljmp"},
                                                              {"call", "lcall"},
                                                              {"pusha", "pushaw"},
                                                              {"popa", "popaw"},
                                                              {"pushad", "pushal"},
                                                              {"popad", "popal"},
                                                              {"pushfd", "pushfl"},
                                                              {"popfd", "popfl"},
                                                              {"iretd", "iretl"},
                                                              {"iretq"},
                                                              {"pushfq"},
                                                              {"popfq"},
                                                              {"mov", "movabs"},
                                                              {"xlat", "xlatb"},
                                                              {"loop", "loopd"},
                                                              {"loope", "loopz", "loopde", "loopdz"},
                                                              {"loopne", "loopnz", "loopdne", "loopdnz"},
                                                              {"sal", "shl"},
                                                              {"int3"},
                                                              {"wait", "fwait"},
                                                              {"feni", "feni8087_nop"},
                                                              {"fdisi", "fdisi8087_nop"},
                                                              {"fsetpm", "fsetpm287_nop"}};
        std::map<std::string, std::string> m;
        for (const auto& g : groups)
            for (const auto& name : g) m[name] = g[0];
        for (const char* cc : {"o", "no", "b", "ae", "e", "ne", "be", "a", "s", "ns", "p", "np", "l", "ge", "le", "g"})
            for (const char* head : {"set", "cmov"})
                for (const auto& [alias, canon] : std::map<std::string, std::string>(m))
                    if (alias[0] == 'j' && canon == std::string("j") + cc)
                        m[head + alias.substr(1)] = head + std::string(cc);
        return m;
    }();
    return table;
}

// String commands: "movs byte ptr [edi],byte ptr [esi]" and "movsb" both become "movs.1";
// the operands that are written stay (address register, segment override, DX). ES on the
// destination cannot be overridden, so "es:" before [edi] or [di] is dropped. XLAT's "+al" is
// part of its fixed form and is dropped too.
inline void stringCommand(NormalListing& l) {
    if (l.mnemonic == "xlat") {
        for (auto& o : l.operands)
            if (const size_t at = o.text.find("+al*1]"); at != std::string::npos) o.text.erase(at, 5);
        for (auto& o : l.operands) o.size = 0;
        return;
    }
    static const char* const heads[] = {"movs", "cmps", "stos", "lods", "scas", "ins", "outs"};
    for (const auto& o : l.operands)
        if (o.text.compare(0, 3, "xmm") == 0 || o.text.compare(0, 3, "mm") == 0) return;
    for (const char* head : heads) {
        const std::string h = head;
        if (l.mnemonic.compare(0, h.size(), h) != 0) continue;
        const std::string tail = l.mnemonic.substr(h.size());
        int size = 0;
        if (tail == "b") size = 1;
        else if (tail == "w") size = 2;
        else if (tail == "d") size = 4;
        else if (tail == "q") size = 8;
        else if (!tail.empty()) return;
        for (const auto& o : l.operands)
            if (o.size && o.text.find('[') != std::string::npos) size = o.size;
        l.mnemonic = h + "." + std::to_string(size);
        for (auto& o : l.operands)
            if (o.text.compare(0, 7, "es:[edi") == 0 || o.text.compare(0, 6, "es:[di") == 0 ||
                o.text.compare(0, 7, "es:[rdi") == 0)
                o.text.erase(0, 3);
        return;
    }
}

// Operands a side may leave unwritten because the command fixes them: by mnemonic (after
// normalising), the operand and whether it stands first or last. Nowhere else is one dropped.
struct ImplicitOperand {
    const char* mnemonic;
    const char* operand;
    bool first;
};
inline const std::vector<ImplicitOperand>& implicitOperands() {
    static const std::vector<ImplicitOperand> table = [] {
        std::vector<ImplicitOperand> t;
        // x87 arithmetic and compares: "fadd st3" is fadd st0,st3; the popping forms keep st0 last.
        for (const char* m : {"fadd",   "fsub",    "fsubr",  "fmul",    "fdiv",    "fdivr",    "fcom",   "fcomp",
                              "fucom",  "fucomp",  "fcomi",  "fcomip",  "fucomi",  "fucomip",  "fxch",   "fcmovb",
                              "fcmove", "fcmovbe", "fcmovu", "fcmovnb", "fcmovne", "fcmovnbe", "fcmovnu"})
            t.push_back({m, "st0", true});
        for (const char* m : {"faddp", "fsubp", "fsubrp", "fmulp", "fdivp", "fdivrp"}) t.push_back({m, "st0", false});
        // The reg field of the hint NOP (0F 1F /r) means nothing; Zydis shows it as a register.
        for (const char* r :
             {"eax",  "ecx",  "edx",  "ebx",  "esp", "ebp", "esi",  "edi",  "ax",   "cx",   "dx",   "bx",
              "sp",   "bp",   "si",   "di",   "rax", "rcx", "rdx",  "rbx",  "rsp",  "rbp",  "rsi",  "rdi",
              "r8",   "r9",   "r10",  "r11",  "r12", "r13", "r14",  "r15",  "r8d",  "r9d",  "r10d", "r11d",
              "r12d", "r13d", "r14d", "r15d", "r8w", "r9w", "r10w", "r11w", "r12w", "r13w", "r14w", "r15w"})
            t.push_back({"nop", r, false});
        // The accumulator of LODS, SCAS (first) and STOS (last), at the command's size.
        t.insert(t.end(), {{"lods.1", "al", true},
                           {"lods.2", "ax", true},
                           {"lods.4", "eax", true},
                           {"scas.1", "al", true},
                           {"scas.2", "ax", true},
                           {"scas.4", "eax", true},
                           {"stos.1", "al", false},
                           {"stos.2", "ax", false},
                           {"stos.4", "eax", false},
                           {"lods.8", "rax", true},
                           {"scas.8", "rax", true},
                           {"stos.8", "rax", false}});
        return t;
    }();
    return table;
}

}  // namespace normaliser_detail

// Normalises one listing line. operandBits cuts immediates and far offsets, addressBits
// displacements; take both from the reference decoder so both sides are cut alike. longMode:
// the line is 64-bit code, where ES, CS, SS and DS overrides mean nothing.
inline NormalListing normaliseListing(std::string_view line, NumberStyle style, int operandBits, int addressBits,
                                      bool longMode = false) {
    using namespace normaliser_detail;
    NormalListing out;
    std::string s = trim(lower(line));
    // Prefix words.
    for (;;) {
        const size_t space = s.find(' ');
        const std::string word = s.substr(0, space);
        std::string canon;
        if (word == "lock") canon = "lock ";
        else if (word == "rep" || word == "repe" || word == "repz") canon = "rep ";
        else if (word == "repne" || word == "repnz") canon = "repne ";
        else if (word == "notrack" || word == "bnd")  // 3E and F2 before a branch, named by their CET/MPX use
            canon = " ";
        if (canon.empty() || space == std::string::npos) break;
        if (canon != " ") out.prefixes += canon;
        s = trim(std::string_view(s).substr(space + 1));
    }
    const size_t space = s.find(' ');
    out.mnemonic = s.substr(0, space);
    std::string rest = space == std::string::npos ? std::string() : trim(std::string_view(s).substr(space + 1));
    // "ret far 8" is RETF 8; "jmp far ..." keeps its operands, "far" is dropped with the other keywords.
    if (out.mnemonic == "ret" && (rest == "far" || rest.compare(0, 4, "far ") == 0)) {
        out.mnemonic = "retf";
        rest = trim(std::string_view(rest).substr(3));
    }
    size_t start = 0;
    while (start < rest.size()) {
        size_t comma = rest.find(',', start);
        if (comma == std::string::npos) comma = rest.size();
        NormalOperand op;
        if (!operand(std::string_view(rest).substr(start, comma - start), style, operandBits, addressBits, longMode,
                     op))
            out.parsed = false;
        out.operands.push_back(op);
        start = comma + 1;
    }

    const auto& syn = synonyms();
    if (const auto it = syn.find(out.mnemonic); it != syn.end()) out.mnemonic = it->second;
    stringCommand(out);
    // AAM and AAD with base 10 name no operand on one side.
    if ((out.mnemonic == "aam" || out.mnemonic == "aad") && out.operands.empty()) out.operands.push_back({"#A", 0});
    return out;
}

}  // namespace kovrel::testing
