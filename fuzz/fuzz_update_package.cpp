// An update package as the updater unpacks it, into a folder two levels down a scratch root
// (root/work/a/e_update) that also holds a sentinel file outside it (root/outside/sentinel).
// Whatever the archive says, the whole tree under the root is looked at afterwards: nothing
// may appear outside the unpack folder and the sentinel must be unchanged, so an absolute
// path, a "../../" or a write through a link is seen.
//
// Input starting with "PK" is taken as the archive itself. Any other input describes one,
// a line per entry: <kind> TAB <name> TAB <content>, kind f (file), x (executable file),
// d (folder) or l (symbolic link to <content>); the archive is built from it first, so
// text seeds reach every kind of entry name. "@ROOT@" in a name or a link target stands for
// the scratch root's absolute path.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/net/zip_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSentinelText = "sentinel";

// Made once, removed when the fuzzer exits.
struct Scratch {
    fs::path root;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "kovrel-fuzz-package-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        root = pattern;
        std::error_code error;
        fs::create_directories(root / "outside", error);
        fs::create_directories(root / "work" / "a", error);
        std::ofstream(root / "outside" / "sentinel") << kSentinelText;
    }
    ~Scratch() {
        std::error_code error;
        if (!root.empty()) fs::remove_all(root, error);
    }
};

const fs::path& root() {
    static const Scratch made;
    return made.root;
}

std::string withRoot(std::string text) {
    static const std::string mark = "@ROOT@";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
        text.replace(at, mark.size(), root().string());
    return text;
}

[[noreturn]] void escaped(const fs::path& path) {
    std::fprintf(stderr, "written outside the unpack folder: %s\n", path.c_str());
    __builtin_trap();
}

// Every entry under the root, links not followed, is the scaffolding or inside `unpack`.
void checkTree(const fs::path& archive, const fs::path& unpack) {
    const fs::path outside = root() / "outside";
    const fs::path sentinel = outside / "sentinel";
    const std::string inside = unpack.string() + "/";
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root(), error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const fs::path& p = it->path();
        if (p.string().compare(0, inside.size(), inside) == 0) continue;
        if (p == outside || p == sentinel || p == root() / "work" || p == archive || p == unpack.parent_path() ||
            p == unpack)
            continue;
        escaped(p);
    }
    if (fs::is_symlink(sentinel)) escaped(sentinel);
    std::ifstream in(sentinel, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text != kSentinelText) escaped(sentinel);
}

void writeRaw(const fs::path& archive, std::string_view bytes) {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void buildArchive(const fs::path& archive, std::string_view description) {
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) return;
    std::vector<std::string> contents;  // libzip reads the buffers when it closes
    contents.reserve(description.size() + 1);
    size_t start = 0;
    while (start < description.size()) {
        size_t end = description.find('\n', start);
        if (end == std::string_view::npos) end = description.size();
        std::string_view line = description.substr(start, end - start);
        start = end + 1;
        size_t tab1 = line.find('\t');
        size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos || tab1 != 1) continue;
        std::string name = withRoot(std::string(line.substr(2, tab2 - 2)));
        contents.emplace_back(withRoot(std::string(line.substr(tab2 + 1))));
        char kind = line[0];
        if (kind == 'd') {
            zip_dir_add(zip, name.c_str(), ZIP_FL_ENC_RAW);
            continue;
        }
        zip_source_t* source = zip_source_buffer(zip, contents.back().data(), contents.back().size(), 0);
        if (!source) continue;
        zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);
            continue;
        }
        if (kind == 'l') zip_file_set_external_attributes(zip, index, 0, ZIP_OPSYS_UNIX, 0120777u << 16);
        if (kind == 'x') zip_file_set_external_attributes(zip, index, 0, ZIP_OPSYS_UNIX, 0100755u << 16);
    }
    if (zip_close(zip) != 0) zip_discard(zip);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (root().empty()) return 0;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const fs::path archive = root() / "work" / "package.zip";
    const fs::path unpack = root() / "work" / "a" / "e_update";
    std::error_code error;
    fs::remove(archive, error);
    if (input.substr(0, 2) == "PK") writeRaw(archive, input);
    else buildArchive(archive, input);
    fs::remove_all(unpack, error);
    fs::create_directory(unpack, error);
    kovrel::platform::unpackZip(archive.string(), unpack.string());
    checkTree(archive, unpack);
    fs::remove_all(unpack, error);
    return 0;
}
