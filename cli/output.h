// Buffered standard output: commands write lines by the hundred thousand.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace kovrel::cli {

class Output {
public:
    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output() { flush(); }
    void write(std::string_view text) {
        char* at = room(text.size());
        std::memcpy(at, text.data(), text.size());
        commit(at + text.size());
    }
    void line(std::string_view text) {
        write(text);
        write("\n");
    }
    // Room for `size` characters at the end of the output, to be written in place; what
    // commit() is given the end of is kept, anything else written there is dropped.
    char* room(size_t size) {
        if (used_ + size > buffer_.size()) {
            flush();
            if (size > buffer_.size()) buffer_.resize(size);
        }
        return buffer_.data() + used_;
    }
    void commit(const char* end) { used_ = static_cast<size_t>(end - buffer_.data()); }
    void flush() {
        if (used_ > 0) std::fwrite(buffer_.data(), 1, used_, stdout);
        used_ = 0;
    }

private:
    static constexpr size_t kSize = 1 << 16;
    std::vector<char> buffer_ = std::vector<char>(kSize);
    size_t used_ = 0;
};

}  // namespace kovrel::cli
