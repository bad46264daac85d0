// Buffered standard output: commands write lines by the hundred thousand.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kovrel::cli {

class Output {
public:
    ~Output() { flush(); }
    void write(std::string_view text) {
        buffer_.append(text);
        if (buffer_.size() >= kFlushAt) flush();
    }
    void line(std::string_view text) {
        write(text);
        write("\n");
    }
    void flush() {
        if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
        buffer_.clear();
    }

private:
    static constexpr size_t kFlushAt = 1 << 16;
    std::string buffer_;
};

}  // namespace kovrel::cli
