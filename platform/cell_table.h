// The cells of a report list kept as offsets into a few large byte blocks, so a list of half
// a million rows costs its text and four bytes per cell instead of a heap string per cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kovrel::platform {

class CellTable {
public:
    explicit CellTable(size_t columns) : columns_(columns) {}

    size_t rowCount() const { return columns_ == 0 ? 0 : cells_.size() / columns_; }
    // Index of the new row, all of whose cells are empty.
    size_t appendRow();
    // False when the cell is out of range or the table cannot hold more text (4 GiB).
    bool set(size_t row, size_t column, std::string_view text);
    // Empty when out of range or never set.
    std::string_view get(size_t row, size_t column) const;
    void clear();

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
        size_t used = 0;
        uint32_t start = 0;  // offset of its first byte in the table's numbering
    };

    size_t columns_;
    std::vector<Block> blocks_;
    // Per cell: where its length-prefixed text starts, or kNoText.
    std::vector<uint32_t> cells_;
    static constexpr uint32_t kNoText = UINT32_MAX;
};

}  // namespace kovrel::platform
