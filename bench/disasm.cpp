// Disasm throughput over the MinGW runtime corpus (or, with --library, the i386 Debian libraries), side by side with Capstone and Zydis in
// the same run: lengths only (mode 0 against Zydis's minimal decoding) and listing text
// (mode 3 against Zydis decode + Intel formatting and Capstone with and without detail).
// The same in 64-bit mode (DisasmEx) over the amd64 Debian libraries (or, with --mingw64, the
// x86_64-w64-mingw32 runtime; with --vector, amd64 libgcrypt and libdav1d, hand-written AES-NI,
// AVX2 and AVX-512 code), against Zydis and Capstone in 64-bit mode.
// Each decoder walks the whole corpus with its own lengths; a failed decode skips a byte.
#include <Zydis/Zydis.h>
#include <benchmark/benchmark.h>
#include <capstone/capstone.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/engine_api.h"
#include "tests/support/corpus.h"
#include "tests/support/corpus64.h"
#include "tests/support/vex_corpora.h"

namespace {

// "--library" walks the i386 Debian library corpus instead of the MinGW runtime.
bool gLibraryCorpus = false;

// "--mingw64" walks the 64-bit MinGW runtime instead of the amd64 Debian libraries.
bool gMingw64Corpus = false;

// "--vector" walks amd64 libgcrypt and libdav1d instead of the amd64 Debian libraries.
bool gVectorCorpus = false;

// Function-local static: the corpus loads once, on the first call, from the flags as they stand at
// that moment. main sets the flags and calls this before any benchmark runs, so loading is never
// timed. Changing gLibraryCorpus after the first call has no effect.
const std::vector<kovrel::testing::CorpusChunk>& corpus32() {
    static const auto chunks =
        gLibraryCorpus ? kovrel::testing::loadLibraryCorpus() : kovrel::testing::loadDefaultCorpus();
    return chunks;
}

const std::vector<kovrel::testing::CorpusChunk>& corpus64() {
    // --mingw64 is checked before --vector, so if both are given the MinGW runtime is the corpus
    // that loads.
    static const auto chunks = gMingw64Corpus  ? kovrel::testing::loadMingw64Corpus()
                               : gVectorCorpus ? kovrel::testing::loadAmd64VectorCorpus()
                                               : kovrel::testing::loadAmd64LibraryCorpus();
    return chunks;
}

// Uses the same precedence as corpus64, so the missing-corpus message names the path that was
// actually tried.
std::string corpus64Path() {
    return gMingw64Corpus  ? kovrel::testing::mingw64CorpusPath()
           : gVectorCorpus ? kovrel::testing::amd64VectorCorpusPath()
                           : kovrel::testing::amd64LibraryCorpusPath();
}

// The corpus of the mode: 32 or 64.
template <int Bits>
const std::vector<kovrel::testing::CorpusChunk>& corpus() {
    // Any Bits other than 64 selects the 32-bit corpus.
    return Bits == 64 ? corpus64() : corpus32();
}

// kIsRate divides the count by the run's elapsed seconds. `commands` adds up over every iteration,
// so the figure is decode calls per second, and that includes the one-byte skips after failed
// decodes.
void report(benchmark::State& state, long commands) {
    state.counters["commands/s"] = benchmark::Counter(double(commands), benchmark::Counter::kIsRate);
}

// Mode is passed as Disasm's last argument. The offset inside the chunk is passed as the address,
// so each chunk is listed as if it were loaded at 0. The walk advances only by the lengths Disasm
// returns.
template <int Mode>
void BM_Disasm(benchmark::State& state) {
    // Uses the same engine option call as every Disasm and DisasmEx run, so all engine benchmarks
    // are measured under the same settings.
    VB_SetOptions(0, 0, 0, 1);
    // One record is reused for every call. DoNotOptimize on it after each pass keeps the decoding
    // from being optimized away.
    DisasmRecord record;
    long commands = 0;
    for (auto _ : state) {
        for (const auto& chunk : corpus<32>()) {
            size_t at = 0;
            while (at < chunk.size()) {
                // The bytes left and the address are narrowed to unsigned for this entry point.
                at += size_t(Disasm(chunk.data() + at, unsigned(chunk.size() - at), unsigned(at), &record, Mode));
                ++commands;
            }
        }
        benchmark::DoNotOptimize(record);
    }
    report(state, commands);
}

// DisasmEx in 32-bit mode over the 32-bit corpus: against Disasm, what the entry point costs
// beside the decoding it shares with the 64-bit runs.
template <int Mode>
void BM_DisasmEx32(benchmark::State& state) {
    // The same loop as BM_Disasm, but through DisasmEx in 32-bit mode, with the offset passed as
    // the address.
    VB_SetOptions(0, 0, 0, 1);
    ZandrelListing listing;
    long commands = 0;
    for (auto _ : state) {
        for (const auto& chunk : corpus<32>()) {
            size_t at = 0;
            while (at < chunk.size()) {
                at +=
                    size_t(DisasmEx(chunk.data() + at, unsigned(chunk.size() - at), at, ZandrelMode32, Mode, &listing));
                ++commands;
            }
        }
        benchmark::DoNotOptimize(listing);
    }
    report(state, commands);
}

// DisasmEx in 64-bit mode; Mode is the detail (0 lengths, 3 listing).
template <int Mode>
void BM_DisasmEx64(benchmark::State& state) {
    VB_SetOptions(0, 0, 0, 1);
    ZandrelListing listing;
    // Probes 64-bit support with a single NOP byte 0x90. If the decoder does not return length 1,
    // the run is marked as an error and skipped, and the corpus is not walked.
    const unsigned char nop = 0x90;
    if (DisasmEx(&nop, 1, 0, ZandrelMode64, Mode, &listing) != 1) {
        state.SkipWithError("DisasmEx has no 64-bit mode");
        return;
    }
    long commands = 0;
    for (auto _ : state) {
        for (const auto& chunk : corpus<64>()) {
            size_t at = 0;
            while (at < chunk.size()) {
                at +=
                    size_t(DisasmEx(chunk.data() + at, unsigned(chunk.size() - at), at, ZandrelMode64, Mode, &listing));
                ++commands;
            }
        }
        benchmark::DoNotOptimize(listing);
    }
    report(state, commands);
}

// cs_disasm_iter advances code, left and address by itself on success. On failure it leaves them
// unchanged, so the loop steps one byte by hand, which matches the other decoders' skip rule. Each
// call, whether it succeeds or fails, counts as one command. One cs_insn is allocated before
// timing and reused throughout. If cs_open fails, the function returns before reporting, so the
// run has no rate.
template <int Bits>
void capstoneWalk(benchmark::State& state, bool detail) {
    csh handle;
    if (cs_open(CS_ARCH_X86, Bits == 64 ? CS_MODE_64 : CS_MODE_32, &handle) != CS_ERR_OK) {
        state.SkipWithError("cs_open failed");
        return;
    }
    // With detail off Capstone skips operand detail. The two wrappers below time both settings.
    cs_option(handle, CS_OPT_DETAIL, detail ? CS_OPT_ON : CS_OPT_OFF);
    cs_insn* insn = cs_malloc(handle);
    long commands = 0;
    for (auto _ : state) {
        for (const auto& chunk : corpus<Bits>()) {
            const uint8_t* code = chunk.data();
            size_t left = chunk.size();
            uint64_t address = 0;
            while (left) {
                if (!cs_disasm_iter(handle, &code, &left, &address, insn)) {
                    ++code;
                    --left;
                    ++address;
                }
                ++commands;
            }
        }
        benchmark::DoNotOptimize(insn->size);
    }
    cs_free(insn, 1);
    cs_close(&handle);
    report(state, commands);
}
// Fixing `detail` gives plain functions of State, which BENCHMARK can register.
template <int Bits>
void BM_CapstoneNoDetail(benchmark::State& state) {
    capstoneWalk<Bits>(state, false);
}
template <int Bits>
void BM_CapstoneDetail(benchmark::State& state) {
    capstoneWalk<Bits>(state, true);
}

// 64-bit uses long mode with a 64-bit stack width; any other value uses 32-bit legacy mode.
void initZydis(ZydisDecoder& decoder, int bits) {
    if (bits == 64) ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
    else ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LEGACY_32, ZYDIS_STACK_WIDTH_32);
}

template <int Bits>
void BM_ZydisMinimal(benchmark::State& state) {
    ZydisDecoder decoder;
    initZydis(decoder, Bits);
    // Minimal mode is the counterpart of Disasm mode 0: it is only needed here to find instruction
    // lengths.
    ZydisDecoderEnableMode(&decoder, ZYDIS_DECODER_MODE_MINIMAL, ZYAN_TRUE);
    ZydisDecoderContext context;
    ZydisDecodedInstruction instruction;
    long commands = 0;
    for (auto _ : state) {
        for (const auto& chunk : corpus<Bits>()) {
            size_t at = 0;
            while (at < chunk.size()) {
                // On success the walk moves by the decoded length; otherwise it moves by one byte.
                const bool ok = ZYAN_SUCCESS(ZydisDecoderDecodeInstruction(&decoder, &context, chunk.data() + at,
                                                                           chunk.size() - at, &instruction));
                at += ok ? instruction.length : 1;
                ++commands;
            }
        }
        benchmark::DoNotOptimize(instruction.length);
    }
    report(state, commands);
}

template <int Bits>
void BM_ZydisFormatted(benchmark::State& state) {
    ZydisDecoder decoder;
    initZydis(decoder, Bits);
    ZydisFormatter formatter;
    // The formatted run decodes the operands in full and prints Intel syntax into a 256-byte
    // buffer, with the offset as the runtime address. The formatter's status is ignored, and only
    // the decode result decides how far the walk advances.
    ZydisFormatterInit(&formatter, ZYDIS_FORMATTER_STYLE_INTEL);
    ZydisDecodedInstruction instruction;
    ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
    char text[256];
    long commands = 0;
    for (auto _ : state) {
        for (const auto& chunk : corpus<Bits>()) {
            size_t at = 0;
            while (at < chunk.size()) {
                if (ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder, chunk.data() + at, chunk.size() - at, &instruction,
                                                        operands))) {
                    ZydisFormatterFormatInstruction(&formatter, &instruction, operands,
                                                    instruction.operand_count_visible, text, sizeof text, at,
                                                    ZYAN_NULL);
                    at += instruction.length;
                } else {
                    ++at;
                }
                ++commands;
            }
        }
        benchmark::DoNotOptimize(text);
    }
    report(state, commands);
}

// These names are the keys main uses for the ratios, so renaming a benchmark here means changing
// the matching string in main.
BENCHMARK(BM_Disasm<0>)->Name("Disasm mode 0 (lengths)")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZydisMinimal<32>)->Name("Zydis minimal decode")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Disasm<3>)->Name("Disasm mode 3 (listing)")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZydisFormatted<32>)->Name("Zydis decode + Intel format")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CapstoneNoDetail<32>)->Name("Capstone, detail off")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CapstoneDetail<32>)->Name("Capstone, detail on")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisasmEx32<0>)->Name("DisasmEx 32-bit mode 0 (lengths)")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisasmEx32<3>)->Name("DisasmEx 32-bit mode 3 (listing)")->Unit(benchmark::kMillisecond);
// 64-bit mode; names start "64-bit" so --benchmark_filter=64-bit runs them alone.
BENCHMARK(BM_DisasmEx64<0>)->Name("64-bit DisasmEx mode 0 (lengths)")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZydisMinimal<64>)->Name("64-bit Zydis minimal decode")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisasmEx64<3>)->Name("64-bit DisasmEx mode 3 (listing)")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZydisFormatted<64>)->Name("64-bit Zydis decode + Intel format")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CapstoneNoDetail<64>)->Name("64-bit Capstone, detail off")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CapstoneDetail<64>)->Name("64-bit Capstone, detail on")->Unit(benchmark::kMillisecond);

// Console output plus the commands-per-second figure of every run, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Prints to the console first, then stores each run's commands/s figure under its benchmark
    // name. A run without that counter, such as one skipped with an error, stores nothing. A later
    // run with the same name overwrites the earlier figure.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find("commands/s");
            if (it != run.counters.end()) rates[run.benchmark_name()] = it->second.value;
        }
    }
    // std::map keeps the names sorted, so the commands-per-second table prints in name order, not
    // in registration order.
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    // Removes this program's corpus flags from argv before benchmark::Initialize sees the
    // arguments. After a removal `i` stays put, because the next argument has shifted into that
    // slot. Example: for "prog --vector --benchmark_filter=64-bit", the flag at position 1 is
    // dropped, argc goes from 3 to 2, and the filter is checked next.
    for (int i = 1; i < argc;) {
        const std::string arg = argv[i];
        if (arg != "--library" && arg != "--mingw64" && arg != "--vector") {
            ++i;
            continue;
        }
        (arg == "--library" ? gLibraryCorpus : arg == "--mingw64" ? gMingw64Corpus : gVectorCorpus) = true;
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
    }
    benchmark::Initialize(&argc, argv);
    // These first calls load both corpora before any timing starts. A missing corpus exits with 1
    // even when a filter would run only the other mode.
    if (corpus32().empty()) {
        std::fprintf(
            stderr, "corpus missing: %s\n",
            (gLibraryCorpus ? kovrel::testing::libraryCorpusPath() : kovrel::testing::defaultCorpusPath()).c_str());
        return 1;
    }
    if (corpus64().empty()) {
        std::fprintf(stderr, "corpus missing: %s\n", corpus64Path().c_str());
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A stored name only has to start with the requested name. The first match in map order wins,
    // and no match gives 0.
    const auto rate = [&](const char* name) {
        for (const auto& [key, value] : reporter.rates)
            if (key.rfind(name, 0) == 0) return value;
        return 0.0;
    };
    const auto ratio = [&](const char* ours, const char* theirs) {
        const double a = rate(ours), b = rate(theirs);
        // A ratio is printed only when both rates are positive, so benchmarks that were filtered
        // out or skipped print no line.
        if (a > 0 && b > 0) std::printf("  %-34s / %-36s %6.2fx\n", ours, theirs, a / b);
    };
    std::printf("\nCommands per second:\n");
    for (const auto& [name, value] : reporter.rates) std::printf("  %-40s %12.0f\n", name.c_str(), value);
    std::printf("Ratios (above 1: Disasm is faster):\n");
    ratio("Disasm mode 0 (lengths)", "Zydis minimal decode");
    ratio("Disasm mode 3 (listing)", "Zydis decode + Intel format");
    ratio("Disasm mode 3 (listing)", "Capstone, detail off");
    ratio("Disasm mode 3 (listing)", "Capstone, detail on");
    ratio("Disasm mode 0 (lengths)", "Capstone, detail off");
    // The DisasmEx to Disasm ratios isolate what the DisasmEx entry point costs on the same 32-bit
    // corpus.
    ratio("DisasmEx 32-bit mode 0 (lengths)", "Disasm mode 0 (lengths)");
    ratio("DisasmEx 32-bit mode 3 (listing)", "Disasm mode 3 (listing)");
    ratio("64-bit DisasmEx mode 0 (lengths)", "64-bit Zydis minimal decode");
    ratio("64-bit DisasmEx mode 3 (listing)", "64-bit Zydis decode + Intel format");
    ratio("64-bit DisasmEx mode 3 (listing)", "64-bit Capstone, detail off");
    ratio("64-bit DisasmEx mode 3 (listing)", "64-bit Capstone, detail on");
    benchmark::Shutdown();
    return 0;
}
