// Inputs for bench/cli_bench.sh, made from the MinGW corpus:
//   <dir>/corpus.bin  the corpus's code sections back to back (for disasm and find),
//   <dir>/asm.txt     N lines of the engine's own listing that Assemble takes back
//                     (repeated from the start when the corpus has fewer).
// Usage: bench_cli_inputs <dir> <lines>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine_api.h"
#include "tests/support/corpus.h"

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
            const int n = Disasm(chunk.data() + at, static_cast<unsigned>(chunk.size() - at), 0x401000, &record, 1 << 20);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
            if (record.errorCode != 0) continue;
            if (Assemble(record.commandText, 100, &model, 0, 0, error) > 0) lines.emplace_back(record.commandText);
        }
    }
    std::ofstream out(dir + "/asm.txt", std::ios::binary);
    for (size_t i = 0; i < wanted && !lines.empty(); ++i) out << lines[i % lines.size()] << '\n';
    std::printf("%zu listing lines assemble; wrote %zu\n", lines.size(), wanted);
    return 0;
}
