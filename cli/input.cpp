/*
 * Reads whole files, standard input and byte ranges of files into memory. `readAll` drains any
 * stream in 64 KiB chunks and serves the whole-file path, standard input and files that are not
 * regular. `readFilePart` seeks and reads only the range asked for of a regular file. A failed
 * open, `fstat`, seek or read, or an offset past the end, gives no value rather than part of the
 * data, and each file is closed by its `unique_ptr` on every return.
 */
#include "cli/input.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace kovrel::cli {
namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// Stops at the first short read of zero bytes, so the caller checks `ferror` to tell end of file
// from a failure.
std::string readAll(FILE* file) {
    std::string text;
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    return text;
}

}  // namespace

std::optional<std::string> readFile(const std::string& path) {
    File file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return std::nullopt;
    std::string text = readAll(file.get());
    if (std::ferror(file.get())) return std::nullopt;
    return text;
}

std::optional<core::Bytes> readFilePart(const std::string& path, uint64_t offset, std::optional<uint64_t> length) {
    File file(std::fopen(path.c_str(), "rb"), &std::fclose);
    struct stat info {};
    if (!file || ::fstat(::fileno(file.get()), &info) != 0) return std::nullopt;
    if (!S_ISREG(info.st_mode)) {
        // A pipe or device is read whole; a folder fails there.
        const std::string whole = readAll(file.get());
        if (std::ferror(file.get()) || offset > whole.size()) return std::nullopt;
        const uint64_t left = whole.size() - offset;
        const uint64_t count = length && *length < left ? *length : left;
        return core::Bytes(whole.begin() + std::ptrdiff_t(offset), whole.begin() + std::ptrdiff_t(offset + count));
    }
    // Of a file only the part asked for is read, straight into the bytes: it may be far larger.
    const uint64_t size = uint64_t(info.st_size);
    if (offset > size) return std::nullopt;
    // The length is capped to what is left: size 100, offset 90 and length 50 give 10 bytes;
    // offset 100 gives an empty result with no read, and offset 101 gives no value.
    const uint64_t count = length && *length < size - offset ? *length : size - offset;
    if (::fseeko(file.get(), off_t(offset), SEEK_SET) != 0) return std::nullopt;
    core::Bytes bytes(count);
    if (count > 0 && std::fread(bytes.data(), 1, count, file.get()) != count) return std::nullopt;
    return bytes;
}

std::string readStandardInput() { return readAll(stdin); }

}  // namespace kovrel::cli
