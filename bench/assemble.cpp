// Assemble throughput over the engine's own listing of the real-code corpus, measured in the
// same run as the decoder's listing speed and against NASM assembling the same commands.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine_api.h"
#include "tests/support/listing_for_assembly.h"
#include "tests/support/corpus.h"

namespace {

constexpr unsigned kBaseAddress = 0x401000;
// NASM's input holds at most this many lines; prepareNasm rewrites twice as many commands so that
// dropping the ones NASM refuses can still leave a full file.
constexpr size_t kNasmLines = 50000;

using kovrel::testing::withLeadingZeros;

// One command the decoder listed without error, at the address it was decoded at; both texts come
// from the same bytes.
struct Listed {
    unsigned address;
    std::string text;   // converter options (0,0,0,1), with the leading 0 the assembler needs: Assemble's input
    std::string plain;  // all options off, the source of the NASM rewrite
};

// The chunks feed the decoder benchmark again, the commands feed the assembler and NASM
// benchmarks, and corpusBytes is the total of the chunk sizes, used for the bytes-per-second
// figure.
struct Workload {
    std::vector<kovrel::testing::CorpusChunk> chunks;
    std::vector<Listed> commands;
    size_t corpusBytes = 0;
};

// Built once, on the first call, and shared by every benchmark. Addresses run on across chunks
// from kBaseAddress, so each command keeps the address it would have if the chunks lay back to
// back.
const Workload& workload() {
    static const Workload w = [] {
        Workload w;
        w.chunks = kovrel::testing::loadDefaultCorpus();
        DisasmRecord record;
        unsigned address = kBaseAddress;
        for (const auto& chunk : w.chunks) {
            w.corpusBytes += chunk.size();
            for (size_t at = 0; at < chunk.size();) {
                // Reset before each decode because the second decode of the previous command left
                // the fourth option on.
                VB_SetOptions(0, 0, 0, 0);
                const int length = Disasm(chunk.data() + at, unsigned(chunk.size() - at), address, &record, 3);
                // A command with a nonzero errorCode is not kept, but its length still moves both
                // the cursor and the address.
                if (record.errorCode == 0) {
                    Listed item{address, {}, record.commandText};
                    VB_SetOptions(0, 0, 0, 1);
                    Disasm(chunk.data() + at, unsigned(chunk.size() - at), address, &record, 3);
                    item.text = withLeadingZeros(record.commandText);
                    w.commands.push_back(std::move(item));
                }
                at += size_t(length);
                address += unsigned(length);
            }
        }
        // Leaves the options as the timed loops expect them.
        VB_SetOptions(0, 0, 0, 1);
        return w;
    }();
    return w;
}

// Lines per second of each measurement, for the ratios printed at the end.
double gAssembleRate = 0;
// The rates are written by the benchmarks and read in main; a rate still at 0 means that benchmark
// was skipped or did not run, and main then prints no ratio with it.
double gDisasmRate = 0;
double gNasmRate = 0;

// Assembles every listed line once per iteration with assembleOne (which returns the
// engine's result) and gives the lines per second.
template <typename AssembleOne>
double timeLines(benchmark::State& state, AssembleOne assembleOne) {
    const Workload& w = workload();
    // Empty when the corpus did not load or nothing in it decoded without error.
    if (w.commands.empty()) {
        state.SkipWithError("corpus missing");
        return 0;
    }
    // The assembler runs under the same converter options the listed text was made with, whatever
    // an earlier benchmark left set.
    VB_SetOptions(0, 0, 0, 1);
    size_t lines = 0;
    long failures = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // A result of zero or less counts as a refusal; the line is still counted in the
        // throughput.
        for (const Listed& c : w.commands) failures += assembleOne(c) <= 0;
        lines += w.commands.size();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(int64_t(lines));
    state.counters["lines"] = double(w.commands.size());
    // Refusals per pass over the listing, that is, per iteration.
    state.counters["refused"] = double(failures) / double(state.iterations());
    // Wall time over all iterations together: 100,000 lines, 20 iterations and 2.5 s give 800,000
    // lines/s.
    return double(lines) / seconds;
}

void BM_Assemble(benchmark::State& state) {
    AsmModel model;
    char error[256];
    gAssembleRate = timeLines(state, [&](const Listed& c) {
        // Attempt 0 with constSize 0; the model and error buffer are reused for every line.
        const int result = Assemble(c.text.c_str(), c.address, &model, 0, 0, error);
        benchmark::DoNotOptimize(model);
        return result;
    });
}
// Runs for at least two seconds before the result is taken.
BENCHMARK(BM_Assemble)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The shortest encoding as the command line asks for it: one AssembleWith call with
// AsmShortest, and (for comparison) the walk over every attempt and constSize that a caller
// without it makes.
double gShortestRate = 0;
double gShortestWalkRate = 0;
constexpr int kToolOptions = AsmAnyAddress | AsmBareNames32;
constexpr int kWalkAttempts = 16;

// Starts from attempt 0 with constSize 0, then tries constSize 0 to 3 for each attempt, skipping
// the pair already done. A candidate replaces best only when its result is below best.codeLength,
// so ties keep the earlier encoding. If the first call fails, its result is returned unchanged.
int walkShortest(const Listed& c, AsmModel& best, char (&error)[256]) {
    const int first = AssembleWith(c.text.c_str(), c.address, &best, 0, 0, error, kToolOptions);
    if (first <= 0) return first;
    for (int attempt = 0; attempt < kWalkAttempts; ++attempt) {
        bool anyFits = false;
        for (int constSize = 0; constSize < 4; ++constSize) {
            if (attempt == 0 && constSize == 0) continue;
            AsmModel candidate;
            const int n = AssembleWith(c.text.c_str(), c.address, &candidate, attempt, constSize, error, kToolOptions);
            if (n <= 0) continue;
            anyFits = true;
            if (n < best.codeLength) best = candidate;
        }
        // The walk stops at the first attempt after 0 where no constSize assembles. Attempt 0
        // never stops it, since its constSize 0 has already succeeded.
        if (!anyFits && attempt > 0) break;
    }
    return best.codeLength;
}

// One harness for both ways of reaching the shortest form: a single AsmShortest call, or the walk,
// each writing its own rate.
template <bool Walk>
void BM_AssembleShortest(benchmark::State& state) {
    AsmModel model;
    char error[256];
    (Walk ? gShortestWalkRate : gShortestRate) = timeLines(state, [&](const Listed& c) {
        const int result =
            Walk ? walkShortest(c, model, error)
                 : AssembleWith(c.text.c_str(), c.address, &model, 0, 0, error, kToolOptions | AsmShortest);
        benchmark::DoNotOptimize(model);
        return result;
    });
}
BENCHMARK(BM_AssembleShortest<false>)->Name("BM_AssembleShortest")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AssembleShortest<true>)->Name("BM_AssembleShortestWalk")->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Decodes the whole corpus each iteration, resetting the address each pass so that it follows the
// same addresses as workload(). Every decoded command is counted, including those with an error,
// which the assembly benchmarks leave out.
void BM_DisasmListing(benchmark::State& state) {
    const Workload& w = workload();
    if (w.chunks.empty()) {
        state.SkipWithError("corpus missing");
        return;
    }
    VB_SetOptions(0, 0, 0, 1);
    DisasmRecord record;
    size_t commands = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        unsigned address = kBaseAddress;
        for (const auto& chunk : w.chunks) {
            for (size_t at = 0; at < chunk.size();) {
                const int length = Disasm(chunk.data() + at, unsigned(chunk.size() - at), address, &record, 3);
                benchmark::DoNotOptimize(record);
                at += size_t(length);
                address += unsigned(length);
                ++commands;
            }
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gDisasmRate = double(commands) / seconds;
    state.SetItemsProcessed(int64_t(commands));
    // The whole corpus once per iteration.
    state.SetBytesProcessed(int64_t(w.corpusBytes * state.iterations()));
}
BENCHMARK(BM_DisasmListing)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// ---------------------------------------------------------------------------------------
// The listing rewritten for NASM: lower case, hexadecimal with 0x, segment inside the
// brackets, no PTR, string commands by their suffixed names.

bool isHexWord(const std::string& word) {
    // A word made only of hex digits is taken as a number and gets 0x in nasmOperand: "401000"
    // becomes "0x401000".
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return std::isxdigit(uint8_t(c)); });
}

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(uint8_t(c)));
    return text;
}

// Walks one operand, copying words through the rules below and dropping spaces. Traced: "DWORD PTR
// DS:[EAX+4]" gives "dword [ds:eax+0x4]". FWORD is dropped and reported through `far`.
std::string nasmOperand(std::string op, bool* far) {
    std::string out;
    std::string segment;
    size_t i = 0;
    while (i < op.size()) {
        const char c = op[i];
        if (std::isalnum(uint8_t(c)) || c == '_') {
            size_t j = i;
            while (j < op.size() && (std::isalnum(uint8_t(op[j])) || op[j] == '_')) ++j;
            std::string word = op.substr(i, j - i);
            i = j;
            if (word == "PTR") continue;
            if (word == "FWORD") {
                *far = true;
                continue;
            }
            if (word == "TBYTE") word = "TWORD";
            // The segment is held back until the next "[" so it lands inside the brackets; it is
            // held only when ":[" follows it.
            if ((word == "ES" || word == "CS" || word == "SS" || word == "DS" || word == "FS" || word == "GS") &&
                i < op.size() && op[i] == ':' && i + 1 < op.size() && op[i + 1] == '[') {
                segment = lower(word) + ":";
                ++i;  // the ":"
                continue;
            }
            // "ST(1)" becomes "st1", resuming after the closing parenthesis.
            if (word == "ST" && i < op.size() && op[i] == '(') {
                const size_t close = op.find(')', i);
                out += "st" + op.substr(i + 1, close - i - 1);
                i = close + 1;
                continue;
            }
            if (word == "ST") {
                out += "st0";
                continue;
            }
            out += isHexWord(word) ? "0x" + word : lower(word);
            // Size words get a trailing space because every space in the operand is otherwise
            // dropped, which would join "dword" to the bracket.
            if (word == "BYTE" || word == "WORD" || word == "DWORD" || word == "QWORD" || word == "TWORD") out += " ";
            continue;
        }
        if (c == '[') {
            out += "[" + segment;
            segment.clear();
            ++i;
            continue;
        }
        if (c != ' ') out += c;
        ++i;
    }
    return out;
}

// The mnemonic is the first word; after REP, REPE or REPNE the next word joins it. Traced: "REP
// MOVS DWORD PTR ES:[EDI],DWORD PTR DS:[ESI]" gives "rep movsd", with the operands dropped.
std::string toNasm(const std::string& listing) {
    std::string mnemonic = listing;
    std::string rest;
    const size_t space = listing.find(' ');
    if (space != std::string::npos) {
        mnemonic = listing.substr(0, space);
        rest = listing.substr(space + 1);
        if (mnemonic == "REP" || mnemonic == "REPE" || mnemonic == "REPNE") {
            const size_t second = rest.find(' ');
            mnemonic.append(1, ' ').append(rest, 0, second);
            rest = second == std::string::npos ? "" : rest.substr(second + 1);
        }
    }
    static const char* const kStrings[] = {"MOVS", "CMPS", "LODS", "STOS", "SCAS", "INS", "OUTS"};
    const std::string last = mnemonic.substr(mnemonic.rfind(' ') == std::string::npos ? 0 : mnemonic.rfind(' ') + 1);
    for (const char* s : kStrings) {
        if (last == s) {
            // DWORD is looked for before WORD because "WORD" is found inside "DWORD"; with no size
            // word the suffix is b.
            const char suffix = rest.find("DWORD") != std::string::npos  ? 'd'
                                : rest.find("WORD") != std::string::npos ? 'w'
                                                                         : 'b';
            return lower(mnemonic) + suffix;
        }
    }
    if (mnemonic == "RETN") mnemonic = "RET";
    if (mnemonic == "XLAT") return "xlatb";
    // "LOOPDNE" becomes "LOOPNE".
    if (mnemonic.rfind("LOOPD", 0) == 0) mnemonic = "LOOP" + mnemonic.substr(5);
    std::string out = lower(mnemonic);
    bool far = false;
    std::string operands;
    std::stringstream split(rest);
    std::string op;
    bool first = true;
    // Operands are split at commas, each rewritten and joined with ", ".
    while (std::getline(split, op, ',')) {
        operands += (first ? " " : ", ") + nasmOperand(op, &far);
        first = false;
    }
    // The far flag from an FWORD operand goes right after the mnemonic.
    if (far) out += " far";
    return out + operands;
}

// Line numbers NASM reports errors for.
std::set<size_t> nasmErrorLines(const std::string& source, const std::string& log) {
    std::set<size_t> lines;
    std::ifstream in(log);
    std::string line;
    const std::string head = source + ":";
    while (std::getline(in, line)) {
        if (line.compare(0, head.size(), head) != 0 || line.find("error") == std::string::npos) continue;
        lines.insert(size_t(std::strtoul(line.c_str() + head.size(), nullptr, 10)));
    }
    return lines;
}

// Non-empty once prepareNasm has got as far as making its directory; it then also names the
// directory that main removes.
std::string gNasmSource;
// NASM deletes its output file when it reports errors: never let that be /dev/null.
std::string gNasmOutput;
size_t gNasmLineCount = 0;

// NASM's input: the first 50,000 listed commands that NASM takes, "bits 32" in front.
bool prepareNasm() {
    // A later call gives the earlier result without running NASM again.
    if (!gNasmSource.empty()) return gNasmLineCount > 0;
    if (std::system("nasm -v > /dev/null 2>&1") != 0) return false;
    char dir[] = "/tmp/kovrel_nasm_XXXXXX";
    if (mkdtemp(dir) == nullptr) return false;
    gNasmSource = std::string(dir) + "/listing.asm";
    gNasmOutput = std::string(dir) + "/listing.bin";
    const std::string log = std::string(dir) + "/errors.txt";
    std::vector<std::string> lines;
    for (const Listed& c : workload().commands) {
        // 100,000 rewritten commands, twice kNasmLines.
        if (lines.size() >= kNasmLines * 2) break;
        lines.push_back(toNasm(c.plain));
    }
    // Up to four rounds: write the first 50,000 lines, run NASM, drop the lines it reports and try
    // again. Later lines move up to fill the file. The result is false when NASM still fails after
    // four rounds or its log names no line.
    for (int round = 0; round < 4; ++round) {
        std::ofstream out(gNasmSource);
        out << "bits 32\n";
        size_t written = 0;
        for (const std::string& l : lines) {
            if (written == kNasmLines) break;
            out << l << '\n';
            ++written;
        }
        out.close();
        const std::string command = "nasm -w-all -f bin -o " + gNasmOutput + " " + gNasmSource + " 2> " + log;
        // An exit status of 0 is taken as a clean assembly.
        if (std::system(command.c_str()) == 0) {
            gNasmLineCount = written;
            return written > 0;
        }
        const std::set<size_t> bad = nasmErrorLines(gNasmSource, log);
        if (bad.empty()) return false;
        std::vector<std::string> kept;
        for (size_t i = 0; i < lines.size(); ++i) {
            // NASM numbers lines from 1, so vector entry i is file line i + 2.
            if (bad.count(i + 2) == 0) kept.push_back(lines[i]);  // line 1 is "bits 32"
        }
        lines.swap(kept);
    }
    return false;
}

// Times whole NASM process runs, startup included, under manual timing. The rate uses the best of
// the five runs, not their mean.
void BM_NasmProcess(benchmark::State& state) {
    if (!prepareNasm()) {
        state.SkipWithError("nasm not available or the rewritten listing does not assemble");
        return;
    }
    const std::string command = "nasm -w-all -f bin -o " + gNasmOutput + " " + gNasmSource;
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != 0) {
            state.SkipWithError("nasm failed");
            return;
        }
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    gNasmRate = double(gNasmLineCount) / best;
    state.SetItemsProcessed(int64_t(gNasmLineCount * state.iterations()));
    state.counters["lines"] = double(gNasmLineCount);
}
BENCHMARK(BM_NasmProcess)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The source's parent is the directory from mkdtemp; removing it takes the source, output and
    // error log with it.
    if (!gNasmSource.empty()) std::filesystem::remove_all(std::filesystem::path(gNasmSource).parent_path());
    std::printf("\nAssemble:          %12.0f lines/s\n", gAssembleRate);
    std::printf("Shortest:          %12.0f lines/s (walking the attempts: %.0f)\n", gShortestRate, gShortestWalkRate);
    std::printf("Disasm (listing):  %12.0f commands/s\n", gDisasmRate);
    std::printf("NASM (process):    %12.0f lines/s over %zu lines\n", gNasmRate, gNasmLineCount);
    // Above 1 means Assemble is faster: 2,000,000 against 400,000 lines/s prints 5.0x.
    if (gNasmRate > 0 && gAssembleRate > 0) std::printf("Assemble / NASM:   %12.1fx\n", gAssembleRate / gNasmRate);
    if (gDisasmRate > 0 && gAssembleRate > 0) std::printf("Assemble / Disasm: %12.2fx\n", gAssembleRate / gDisasmRate);
    // The cost of the shortest encoding against the first one (above 1: the shortest is slower).
    if (gShortestRate > 0 && gAssembleRate > 0)
        std::printf("Shortest cost:     %12.2fx\n", gAssembleRate / gShortestRate);
    if (gShortestWalkRate > 0 && gAssembleRate > 0)
        std::printf("Walk cost:         %12.2fx\n", gAssembleRate / gShortestWalkRate);
    return 0;
}
