// Inputs for bench/cli_bench.sh, made from the MinGW corpus:
//   <dir>/corpus.bin  the corpus's code sections back to back (for disasm and find),
//   <dir>/asm.txt     N lines of the engine's own listing that Assemble takes back
//                     (repeated from the start when the corpus has fewer),
//   <dir>/snippet_labels.txt, <dir>/snippet_plain.txt  the first 100,000 of those lines
//                     listed where they lie (from 401000 on), without SHORT: once with a
//                     label on every jump or call target and the label in place of the
//                     address in the jump, once the same lines without labels, each jump to
//                     the address its label gets there (so both make the same bytes).
// Usage: bench_cli_inputs <dir> <lines>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/snippet.h"
#include "engine/engine_api.h"
#include "tests/support/corpus.h"

namespace {

constexpr size_t kSnippetLines = 100000;
constexpr unsigned kSnippetBase = 0x401000;

struct Listed {
    unsigned address;
    std::string text;
    unsigned target;  // of a jump or call, else 0
};

std::string labelName(unsigned address) {
    char name[16];
    std::snprintf(name, sizeof name, "L%X", address);
    return name;
}

void writeSnippets(const std::string& dir, const std::vector<kovrel::testing::CorpusChunk>& chunks) {
    std::vector<Listed> lines;
    DisasmRecord record;
    AsmModel model;
    char error[256];
    unsigned address = kSnippetBase;
    for (const auto& chunk : chunks) {
        for (size_t at = 0; at < chunk.size() && lines.size() < kSnippetLines;) {
            const int n =
                Disasm(chunk.data() + at, static_cast<unsigned>(chunk.size() - at), address, &record, 1 << 20);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
            address += static_cast<unsigned>(n);
            if (record.errorCode != 0 || AssembleWith(record.commandText, address - n, &model, 0, 0, error,
                                                      AsmAnyAddress | AsmBareNames32) <= 0) {
                continue;
            }
            lines.push_back({address - static_cast<unsigned>(n), record.commandText, record.jumpTarget});
        }
    }
    for (Listed& l : lines) {
        if (const size_t at = l.text.find("SHORT "); at != std::string::npos) l.text.erase(at, 6);
    }
    std::set<unsigned> starts, targets;
    for (const Listed& l : lines) starts.insert(l.address);
    for (const Listed& l : lines) {
        if (l.target != 0 && starts.count(l.target)) targets.insert(l.target);
    }
    // Labelled text first; then the plain one from the addresses the labels get.
    std::string labelled;
    std::vector<size_t> referenceAt(lines.size(), std::string::npos);  // where in the line a label stands
    size_t references = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        Listed& l = lines[i];
        char written[16];
        std::snprintf(written, sizeof written, "%08X", l.target);
        const size_t where = targets.count(l.target) ? l.text.find(written) : std::string::npos;
        if (where != std::string::npos) {
            l.text.replace(where, 8, labelName(l.target));
            referenceAt[i] = where;
            ++references;
        }
        if (targets.count(l.address)) labelled += labelName(l.address) + ": ";
        labelled += l.text + '\n';
    }
    kovrel::core::SnippetOptions options;
    options.base = kSnippetBase;
    const kovrel::core::Snippet placed = kovrel::core::assembleSnippet(AssembleWith, labelled, options);
    if (placed.error) {
        std::fprintf(stderr, "snippet line %zu: %s\n", placed.error->line, placed.error->message.c_str());
        return;
    }
    std::map<std::string, uint32_t> where;
    for (const kovrel::core::SnippetLabel& label : placed.labels) where[label.name] = label.address;
    std::ofstream(dir + "/snippet_labels.txt", std::ios::binary) << labelled;
    std::ofstream plain(dir + "/snippet_plain.txt", std::ios::binary);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string text = lines[i].text;
        if (referenceAt[i] != std::string::npos) {
            const std::string name = labelName(lines[i].target);
            char address[16];
            std::snprintf(address, sizeof address, "%08X", where[name]);
            text.replace(referenceAt[i], name.size(), address);
        }
        plain << text << '\n';
    }
    std::printf("snippets: %zu lines, %zu labels, %zu references\n", lines.size(), targets.size(), references);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_cli_inputs <dir> <lines>\n");
        return 2;
    }
    const std::string dir = argv[1];
    const size_t wanted = std::stoul(argv[2]);
    const std::vector<kovrel::testing::CorpusChunk> chunks = kovrel::testing::loadDefaultCorpus();
    if (chunks.empty()) {
        std::fprintf(stderr, "no corpus at %s\n", kovrel::testing::defaultCorpusPath().c_str());
        return 1;
    }
    std::ofstream corpus(dir + "/corpus.bin", std::ios::binary);
    VB_SetOptions(0, 0, 0, 1);
    std::vector<std::string> lines;
    DisasmRecord record;
    AsmModel model;
    char error[256];
    for (const auto& chunk : chunks) {
        corpus.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
        size_t at = 0;
        while (at < chunk.size()) {
            const int n =
                Disasm(chunk.data() + at, static_cast<unsigned>(chunk.size() - at), 0x401000, &record, 1 << 20);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
            if (record.errorCode != 0) continue;
            if (Assemble(record.commandText, 100, &model, 0, 0, error) > 0) lines.emplace_back(record.commandText);
        }
    }
    std::ofstream out(dir + "/asm.txt", std::ios::binary);
    for (size_t i = 0; i < wanted && !lines.empty(); ++i) out << lines[i % lines.size()] << '\n';
    std::printf("%zu listing lines assemble; wrote %zu\n", lines.size(), wanted);
    writeSnippets(dir, chunks);
    return 0;
}
