#!/usr/bin/env bash
# kovrel-cli against its peers, each as a whole process, side by side in one run on the
# MinGW corpus:
#   asm     500,000 lines from a file    vs  nasm -f bin on the same commands in its syntax
#           (shortest encodings, as by default; and with --first, the engine's first form)
#   disasm  the corpus to /dev/null      vs  ndisasm -b 32
#   find    a 256 MiB file (the corpus repeated), a pattern with a fixed first byte
#           (cat of the same file to /dev/null shown: reading alone)
#   asm     a 100,000-line snippet with labels on every jump target  vs  the same lines
#           without labels (jumps to the addresses the labels get; the bytes must agree)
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
# NASM deletes its output file when it fails: never let that be /dev/null.
nasm -f bin -o "$work/probe.bin" "$work/probe.asm" 2>&1 | sed -n 's/^[^:]*:\([0-9]*\): error.*/\1/p' | sort -un >"$work/bad" || true
awk 'FILENAME == ARGV[1] { bad[$1] = 1; next } FNR > 1 && !bad[FNR] { print }' "$work/bad" "$work/probe.asm" >"$work/nasm_ok.txt"
# Repeats a file k times (enough for the size wanted); head cuts it.
repeat() { local k=$2; for ((i = 0; i < k; i++)); do cat "$1"; done; }
ok=$(wc -l <"$work/nasm_ok.txt")
{ echo "bits 32"; repeat "$work/nasm_ok.txt" $((lines / ok + 1)) | head -n $lines; } >"$work/nasm.asm"

# "wall cpu" seconds for one run of the command, standard input from $1, output to /dev/null.
# CPU time (user + system) is shown too: on a shared, loaded machine wall time mostly
# measures waiting for a core.
seconds() {
    local input=$1
    shift
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" <"$input" >/dev/null
    awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$work/time"
}
best() {  # fastest of $runs runs (three unless set), wall and CPU each: best INPUT COMMAND...
    local w="" c="" s
    for ((r = 0; r < ${runs:-3}; r++)); do
        s=$(seconds "$@")
        if [ -z "$w" ] || (($(echo "${s% *} < $w" | bc -l))); then w=${s% *}; fi
        if [ -z "$c" ] || (($(echo "${s#* } < $c" | bc -l))); then c=${s#* }; fi
    done
    echo "$w $c"
}
wall() { echo "${1% *}"; }
cpu() { echo "${1#* }"; }
rate() { echo "scale=2; $1 / $2 / 1000000" | bc -l; }
ratio() { echo "scale=2; $1 / $2" | bc -l; }

# asm
kovrel_asm=$(best "$work/asm.txt" "$cli" asm --format raw)
kovrel_first=$(best "$work/asm.txt" "$cli" asm --first --format raw)
nasm_asm=$(best /dev/null nasm -f bin -o "$work/nasm.bin" "$work/nasm.asm")
# disasm
commands=$("$cli" disasm --file "$work/corpus.bin" | wc -l)
tool_commands=$(ndisasm -b 32 "$work/corpus.bin" | awk '$2 !~ /^-/' | wc -l)
# kovrel-cli takes under a tenth of a second here, near the 10 ms steps `time` counts in: the
# best of more runs, for both.
kovrel_dis=$(runs=10 best /dev/null "$cli" disasm --file "$work/corpus.bin")
nd_dis=$(runs=10 best /dev/null ndisasm -b 32 "$work/corpus.bin")
# asm of a snippet with labels against the same lines without
# A tenth of a second each, near the 10 ms steps `time` counts in: the best of more runs.
kovrel_labels=$(runs=12 best "$work/snippet_labels.txt" "$cli" asm --base 401000 --format raw)
kovrel_plain=$(runs=12 best "$work/snippet_plain.txt" "$cli" asm --base 401000 --format raw)
"$cli" asm --base 401000 --format raw <"$work/snippet_labels.txt" >"$work/labels.bin"
"$cli" asm --base 401000 --format raw <"$work/snippet_plain.txt" >"$work/plain.bin"
cmp -s "$work/labels.bin" "$work/plain.bin" || { echo "the snippet with labels makes other bytes than without"; exit 1; }
snippet_lines=$(wc -l <"$work/snippet_labels.txt")
label_count=$(grep -c '^L[0-9A-F]*:' "$work/snippet_labels.txt")
# find
size=$((256 << 20))
repeat "$work/corpus.bin" $((size / $(stat -c %s "$work/corpus.bin") + 1)) | head -c $size >"$work/big.bin"
pattern='E8 ?? ?? ?? ?? 85 C0'  # call, test eax,eax
matches=$("$cli" find "$pattern" "$work/big.bin" | wc -l)
kovrel_find=$(best /dev/null "$cli" find "$pattern" "$work/big.bin")
read_all=$(best "$work/big.bin" cat)

row() {  # row NAME COUNT KOVREL_TIMES PEER_NAME PEER_COUNT PEER_TIMES UNIT TARGET
    local kw kc pw pc
    kw=$(rate "$2" "$(wall "$3")"); kc=$(rate "$2" "$(cpu "$3")")
    pw=$(rate "$5" "$(wall "$6")"); pc=$(rate "$5" "$(cpu "$6")")
    echo "| $1 | $kw ($kc) $7 | $4: $pw ($pc) $7 | $(ratio "$kw" "$pw")x ($(ratio "$kc" "$pc")x) | $8 |"
}
echo "| measure | kovrel-cli, wall (CPU) | peer in the same run, wall (CPU) | ratio, wall (CPU) | target |"
echo "|---|---|---|---|---|"
row "asm, $lines lines from a file" $lines "$kovrel_asm" "nasm -f bin" $lines "$nasm_asm" "M lines/s" ">= 5x"
row "asm --first, the same lines" $lines "$kovrel_first" "nasm -f bin" $lines "$nasm_asm" "M lines/s" "-"
row "disasm of the corpus to /dev/null" "$commands" "$kovrel_dis" "ndisasm -b 32" "$tool_commands" "$nd_dis" "M commands/s" ">= 3x"
row "asm, $snippet_lines-line snippet with $label_count labels" "$snippet_lines" "$kovrel_labels" "the same lines without labels" "$snippet_lines" "$kovrel_plain" "M lines/s" ">= 0.5x"
row "find '$pattern' in 256 MiB ($matches matches)" $((size / 1000)) "$kovrel_find" "cat (reading alone)" $((size / 1000)) "$read_all" "GB/s" ">= 1 GB/s"
