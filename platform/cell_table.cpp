/*
 * Stores each set cell's text once, as a length prefix followed by its bytes, appended to the last
 * of a list of large blocks. Per cell it keeps only a 32-bit offset in one numbering shared by all
 * blocks. set writes the text and records that offset, get finds the owning block by binary search
 * and decodes the prefix, and clear drops everything. Text that a later set replaces stays in its
 * block until clear.
 */
#include "platform/cell_table.h"

#include <algorithm>
#include <cstring>

namespace kovrel::platform {

namespace {

// Blocks are never moved once filled: growing one would copy everything written so far.
constexpr size_t kBlockSize = size_t{1} << 20;
// A length takes one byte per 7 bits; 5 bytes hold any 32-bit length.
constexpr size_t kMaxLengthBytes = 5;

// Base 128, low bits first: seven bits per byte, with the high bit set while more bytes follow, so
// 300 becomes 0xAC 0x02. Returns the number of bytes written.
size_t writeLength(char* at, uint32_t length) {
    size_t n = 0;
    do {
        uint8_t byte = length & 0x7F;
        length >>= 7;
        if (length != 0) byte |= 0x80;
        at[n++] = static_cast<char>(byte);
    } while (length != 0);
    return n;
}

}  // namespace

size_t CellTable::appendRow() {
    const size_t row = rowCount();
    cells_.resize(cells_.size() + columns_, kNoText);
    return row;
}

bool CellTable::set(size_t row, size_t column, std::string_view text) {
    if (column >= columns_ || row >= rowCount()) return false;
    uint32_t& cell = cells_[row * columns_ + column];
    if (text.empty()) {
        cell = kNoText;
        return true;
    }
    const size_t needed = text.size() + kMaxLengthBytes;
    if (blocks_.empty() || blocks_.back().size - blocks_.back().used < needed) {
        // A new block starts where the last one's used bytes end, so the old block's unused tail
        // takes no offsets and block starts stay ascending, which the upper_bound in get needs.
        const uint64_t start = blocks_.empty() ? 0 : uint64_t{blocks_.back().start} + blocks_.back().used;
        const size_t size = std::max(kBlockSize, needed);
        // Keeps every stored offset below kNoText, which marks an empty cell.
        if (start + size >= kNoText) return false;
        blocks_.push_back(Block{std::make_unique<char[]>(size), size, 0, static_cast<uint32_t>(start)});
    }
    Block& block = blocks_.back();
    char* at = block.bytes.get() + block.used;
    const size_t prefix = writeLength(at, static_cast<uint32_t>(text.size()));
    std::memcpy(at + prefix, text.data(), text.size());
    cell = block.start + static_cast<uint32_t>(block.used);
    block.used += prefix + text.size();
    return true;
}

std::string_view CellTable::get(size_t row, size_t column) const {
    if (column >= columns_ || row >= rowCount()) return {};
    const uint32_t cell = cells_[row * columns_ + column];
    if (cell == kNoText) return {};
    // The last block starting at or before the cell holds it.
    const auto after = std::upper_bound(blocks_.begin(), blocks_.end(), cell,
                                        [](uint32_t offset, const Block& b) { return offset < b.start; });
    const Block& block = *(after - 1);
    const char* at = block.bytes.get() + (cell - block.start);
    uint32_t length = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<uint8_t>(*at++);
        length |= static_cast<uint32_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) break;
    }
    return std::string_view(at, length);
}

void CellTable::clear() {
    blocks_.clear();
    cells_.clear();
    cells_.shrink_to_fit();
}

}  // namespace kovrel::platform
