// Row lookup for the decoder. The table is searched first-match in row order; to avoid
// walking hundreds of rows per command, candidate lists keep only the rows that can match,
// still in search order. Lists are kept per first code byte; where one byte is shared by
// many rows (0F, the REP bytes, the FPU escapes, 66 0F 38 of the XMM sets) the list is split
// again by the next byte, up to four bytes deep.
#include "decoder.h"
#include "instruction_table.h"

namespace zandrel {
namespace {

// The rows this lookup searches: valid in the mode and not VEX (those have a lookup of their own).
constexpr bool LegacyRowIn(const CommandEntry& e, uint8_t mode) { return (e.modes & mode) && !IsVexRow(e); }

// A list with more candidates than this is split by the next byte.
constexpr int kSplitThreshold = 8;
constexpr int kMaxDepth = 4;
// Room for all lists and split points; should an edited table need more, the index stays
// unused and the lookup falls back to the plain scan.
constexpr int kPoolSize = 16384;
constexpr int kMaxNodes = 64;

bool matchesLow(int row, uint32_t code, uint32_t bytesMask) {
    const CommandEntry& e = InstructionTable[row];
    return ((code ^ e.matchCode) & e.matchMask & bytesMask) == 0;
}

bool fullyFixed(uint32_t mask) { return mask == 0xFF || mask == 0xFFFF || mask == 0xFFFFFF || mask == 0xFFFFFFFF; }

// Fixed arrays only, so building the index allocates nothing either.
struct RowIndex {
    struct Node {
        int16_t child[256];  // node splitting byte b further, or -1: list rows[start[b] .. start[b+1])
        uint16_t start[257];
    };

    bool usable = false;
    // Each row's pattern, packed: the walk reads these, not the wide table rows.
    struct Pattern {
        uint32_t mask;
        uint32_t code;
    };
    Pattern patterns[kCommandRowCount];
    uint16_t rows[kPoolSize];
    Node nodes[kMaxNodes];
    int nodeCount = 0;
    int used = 0;
    uint16_t scratch[kMaxDepth + 1][kCommandRowCount];

    // Only the rows valid in the mode (ModeBit) are candidates.
    explicit RowIndex(uint8_t mode) {
        for (int r = 0; r < kCommandRowCount; ++r)
            patterns[r] = {InstructionTable[r].matchMask, InstructionTable[r].matchCode};
        // Search order: the fixed XMM-era rows, then every row in table order.
        int n = 0;
        for (int r = 0; r < kCommandRowCount; ++r)
            if (IsFixedXmmEraRow(r) && LegacyRowIn(InstructionTable[r], mode)) scratch[0][n++] = uint16_t(r);
        for (int r = 0; r < kCommandRowCount; ++r)
            if (!IsFixedXmmEraRow(r) && LegacyRowIn(InstructionTable[r], mode)) scratch[0][n++] = uint16_t(r);
        nodeCount = 1;
        usable = build(0, 0, 0, n);
    }

    // Splitting by a byte only pays when some candidate looks at it.
    static bool nextByteTells(const uint16_t* candidates, int count, int depth) {
        for (int i = 0; i < count; ++i)
            if ((InstructionTable[candidates[i]].matchMask >> (8 * depth)) & 0xFF) return true;
        return false;
    }

    bool build(int node, uint32_t prefix, int depth, int count) {
        const uint32_t bytesMask = depth == 3 ? 0xFFFFFFFFu : (0x100u << (8 * depth)) - 1;
        const uint16_t* candidates = scratch[depth];
        uint16_t* narrowed = scratch[depth + 1];
        for (uint32_t b = 0; b < 256; ++b) {
            const uint32_t code = prefix | b << (8 * depth);
            int k = 0;
            for (int i = 0; i < count; ++i)
                if (matchesLow(candidates[i], code, bytesMask)) narrowed[k++] = candidates[i];
            nodes[node].start[b] = uint16_t(used);
            if (k > kSplitThreshold && depth + 1 < kMaxDepth && nextByteTells(narrowed, k, depth + 1)) {
                if (nodeCount == kMaxNodes) return false;
                const int child = nodeCount++;
                nodes[node].child[b] = int16_t(child);
                if (!build(child, code, depth + 1, k)) return false;
                continue;
            }
            nodes[node].child[b] = -1;
            if (used + k > kPoolSize) return false;
            for (int i = 0; i < k; ++i) rows[used++] = narrowed[i];
        }
        nodes[node].start[256] = uint16_t(used);
        return true;
    }
};

// Built on first use; out of line, so that the lookup stays a leaf without the building's
// register saves.
template <bool Code64>
[[gnu::noinline]] const RowIndex& builtRowIndex() {
    static const RowIndex index(ModeBitOf(Code64));
    return index;
}
template <bool Code64>
const RowIndex& rowIndex() {
    static const RowIndex& index = builtRowIndex<Code64>();
    return index;
}

template <bool XmmSetOnly, bool Code64>
[[gnu::always_inline]] inline int lookUp(uint32_t code) {
    const RowIndex& index = rowIndex<Code64>();
    if (!index.usable) return XmmSetOnly ? ScanFirstXmmSetRow(code, Code64) : ScanFirstRow(code, Code64);
    const RowIndex::Node* node = &index.nodes[0];
    uint32_t rest = code;
    for (;;) {
        const uint32_t b = rest & 0xFF;
        const int child = node->child[b];
        if (child < 0) {
            const uint16_t* rows = index.rows;
            for (uint32_t i = node->start[b], to = node->start[b + 1]; i < to; ++i) {
                if (XmmSetOnly && !IsXmmSetRow(InstructionTable[rows[i]])) continue;
                const RowIndex::Pattern& p = index.patterns[rows[i]];
                if (((code ^ p.code) & p.mask) == 0) return rows[i];
            }
            return -1;
        }
        node = &index.nodes[child];
        rest >>= 8;
    }
}

int scan(uint32_t code, bool xmmSetOnly, bool code64) {
    const uint8_t mode = ModeBitOf(code64);
    for (int r = 0; r < kCommandRowCount; ++r) {
        const CommandEntry& e = InstructionTable[r];
        if (IsFixedXmmEraRow(r) && LegacyRowIn(e, mode) && ((code ^ e.matchCode) & e.matchMask) == 0) return r;
    }
    for (int r = 0; r < kCommandRowCount; ++r) {
        const CommandEntry& e = InstructionTable[r];
        if (LegacyRowIn(e, mode) && (!xmmSetOnly || IsXmmSetRow(e)) && ((code ^ e.matchCode) & e.matchMask) == 0)
            return r;
    }
    return -1;
}

}  // namespace

bool IsFixedXmmEraRow(int row) {
    const CommandEntry& e = InstructionTable[row];
    return row >= 0 && row < kCommandRowCount && IsXmmSetRow(e) && fullyFixed(e.matchMask) &&
           e.operandKinds[0] == OpNone;
}

int FindFirstRow(uint32_t code) { return lookUp<false, false>(code); }
int FindFirstRow64(uint32_t code) { return lookUp<false, true>(code); }
int FindFirstRow(uint32_t code, bool code64) { return code64 ? FindFirstRow64(code) : FindFirstRow(code); }

int FindFirstXmmSetRow(uint32_t code) { return lookUp<true, false>(code); }
int FindFirstXmmSetRow64(uint32_t code) { return lookUp<true, true>(code); }
int FindFirstXmmSetRow(uint32_t code, bool code64) {
    return code64 ? FindFirstXmmSetRow64(code) : FindFirstXmmSetRow(code);
}

bool RowIndexInUse() { return rowIndex<false>().usable && rowIndex<true>().usable; }

int ScanFirstRow(uint32_t code, bool code64) { return scan(code, false, code64); }

int ScanFirstXmmSetRow(uint32_t code, bool code64) { return scan(code, true, code64); }

}  // namespace zandrel
