#!/usr/bin/env bash
# kovrel-cli against its peers, each as a whole process, side by side in one run on the
# MinGW corpus:
#   asm     500,000 lines from a file    vs  nasm -f bin on the same commands in its syntax
#   disasm  the corpus to /dev/null      vs  ndisasm -b 32
#   find    a 256 MiB file (the corpus repeated), a pattern with a fixed first byte
#           (cat of the same file to /dev/null shown: reading alone)
# Usage: bench/cli_bench.sh [build folder, default build]
set -eu  # no pipefail: head ends the repeats early on purpose
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build=$root/$build
cli=$build/bin/kovrel-cli
for tool in nasm ndisasm; do command -v $tool >/dev/null || { echo "needs $tool (scripts/deps.sh)"; exit 1; }; done
[ -x "$cli" ] && [ -x "$build/bin/bench_cli_inputs" ] || { echo "build first (kovrel-cli, bench_cli_inputs)"; exit 1; }

work=$(mktemp -d /tmp/kovrel-cli-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
lines=500000
"$build/bin/bench_cli_inputs" "$work" $lines >/dev/null

# NASM's input: ndisasm's own listing of the corpus, commands NASM rejects left out, as
# many lines as Kovrel gets.
ndisasm -b 32 "$work/corpus.bin" | awk '$2 !~ /^-/ { $1 = ""; $2 = ""; sub(/^ +/, ""); print }' >"$work/nasm_all.txt"
{ echo "bits 32"; cat "$work/nasm_all.txt"; } >"$work/probe.asm"
nasm -f bin -o /dev/null "$work/probe.asm" 2>&1 | sed -n 's/^[^:]*:\([0-9]*\): error.*/\1/p' | sort -un >"$work/bad" || true
awk 'FILENAME == ARGV[1] { bad[$1] = 1; next } FNR > 1 && !bad[FNR] { print }' "$work/bad" "$work/probe.asm" >"$work/nasm_ok.txt"
# Repeats a file k times (enough for the size wanted); head cuts it.
repeat() { local k=$2; for ((i = 0; i < k; i++)); do cat "$1"; done; }
ok=$(wc -l <"$work/nasm_ok.txt")
{ echo "bits 32"; repeat "$work/nasm_ok.txt" $((lines / ok + 1)) | head -n $lines; } >"$work/nasm.asm"

now() { date +%s.%N; }
# seconds for one run of the command, standard input from $1, output to /dev/null
seconds() {
    local start end input=$1
    shift
    start=$(now)
    "$@" <"$input" >/dev/null
    end=$(now)
    echo "$end - $start" | bc -l
}
best() {  # fastest of three runs: best INPUT COMMAND...
    local b="" s
    for _ in 1 2 3; do
        s=$(seconds "$@")
        if [ -z "$b" ] || (($(echo "$s < $b" | bc -l))); then b=$s; fi
    done
    echo "$b"
}
rate() { echo "scale=2; $1 / $2 / 1000000" | bc -l; }
ratio() { echo "scale=2; $1 / $2" | bc -l; }

# asm
kovrel_asm=$(best "$work/asm.txt" "$cli" asm --format raw)
nasm_asm=$(best /dev/null nasm -f bin -o /dev/null "$work/nasm.asm")
# disasm
commands=$("$cli" disasm --file "$work/corpus.bin" | wc -l)
tool_commands=$(ndisasm -b 32 "$work/corpus.bin" | awk '$2 !~ /^-/' | wc -l)
kovrel_dis=$(best /dev/null "$cli" disasm --file "$work/corpus.bin")
nd_dis=$(best /dev/null ndisasm -b 32 "$work/corpus.bin")
# find
size=$((256 << 20))
repeat "$work/corpus.bin" $((size / $(stat -c %s "$work/corpus.bin") + 1)) | head -c $size >"$work/big.bin"
pattern='E8 ?? ?? ?? ?? 85 C0'  # call, test eax,eax
matches=$("$cli" find "$pattern" "$work/big.bin" | wc -l)
kovrel_find=$(best /dev/null "$cli" find "$pattern" "$work/big.bin")
read_all=$(best "$work/big.bin" cat)

k_asm=$(rate $lines "$kovrel_asm"); n_asm=$(rate $lines "$nasm_asm")
k_dis=$(rate "$commands" "$kovrel_dis"); n_dis=$(rate "$tool_commands" "$nd_dis")
k_find=$(echo "scale=2; $size / $kovrel_find / 1000000000" | bc -l)
g_find=$(echo "scale=2; $size / $read_all / 1000000000" | bc -l)
echo "| measure | kovrel-cli | peer in the same run | ratio | target |"
echo "|---|---|---|---|---|"
echo "| asm, $lines lines from a file | $k_asm M lines/s | nasm -f bin: $n_asm M lines/s | $(ratio "$k_asm" "$n_asm")x | >= 5x |"
echo "| disasm of the corpus to /dev/null ($commands commands) | $k_dis M commands/s | ndisasm -b 32: $n_dis M commands/s | $(ratio "$k_dis" "$n_dis")x | >= 3x |"
echo "| find '$pattern' in 256 MiB ($matches matches) | $k_find GB/s | cat (reading alone): $g_find GB/s | $(ratio "$k_find" "$g_find")x | >= 1 GB/s |"
