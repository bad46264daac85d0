#include "cli/input.h"

#include <cstdio>
#include <memory>

namespace kovrel::cli {
namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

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
    const std::optional<std::string> whole = readFile(path);
    if (!whole || offset > whole->size()) return std::nullopt;
    const uint64_t left = whole->size() - offset;
    const uint64_t count = length && *length < left ? *length : left;
    return core::Bytes(whole->begin() + static_cast<std::ptrdiff_t>(offset),
                       whole->begin() + static_cast<std::ptrdiff_t>(offset + count));
}

std::string readStandardInput() { return readAll(stdin); }

}  // namespace kovrel::cli
