// A file's bytes, read-only, as one range of memory. Mapped from a real file, the pages are
// the file's: the system reads them in when touched and may drop them again, so a large
// file costs the process only the pages in use.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kovrel::platform {

class MappedFile {
public:
    virtual ~MappedFile() = default;
    virtual std::string_view bytes() const = 0;
    // The range will not be read for a while; its pages may go until it is read again.
    virtual void release(size_t offset, size_t length) const = 0;
};

// Bytes that come from no file, held as they are.
class BytesInMemory final : public MappedFile {
public:
    explicit BytesInMemory(std::string bytes) : bytes_(std::move(bytes)) {}
    std::string_view bytes() const override { return bytes_; }
    void release(size_t, size_t) const override {}

private:
    std::string bytes_;
};

}  // namespace kovrel::platform
