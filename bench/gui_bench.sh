#!/usr/bin/env bash
# Times the real window under a private Xvfb:
#   - start to a responsive window (the window answers an event),
#   - assembling 10,000 lines (click on "汇编 >>" to the machine code written),
#   - for 1 MiB and 4 MiB of machine code in hex form, each in a fresh program: pasting it
#     (Ctrl+V until the byte count shows and the window answers), disassembling it (click on
#     "<< 反汇编" until both listings are complete and the window answers), the program's
#     processor time for that, and its peak memory (VmHWM) with the listing shown;
# then how time and memory grow from 1 to 4 MiB (linear growth gives about 4). For paste and
# disassembly it also gives the longest time the window's loop was held up meanwhile (from the
# test dump's stall lines: no input answered and nothing drawn for that long).
# Text goes in through the clipboard (xclip) and Ctrl+V; handler times come from the
# program's test dump (platform/wx/test_dump.h), which here gives the boxes' text lengths
# only: writing megabytes of listing for every poll would be timed along with the program. The machine may be shared: wall times vary
# with its load, processor times and memory much less.
# Usage: bench/gui_bench.sh [build folder, default build]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build=$root/$build
kovrel=$build/bin/Kovrel
engine=$build/bin/zandrel_od.so
for tool in Xvfb xdotool xclip; do
    command -v $tool >/dev/null || { echo "needs $tool (scripts/deps.sh)"; exit 1; }
done
[ -x "$kovrel" ] || { echo "no $kovrel: build first"; exit 1; }

source "$root/scripts/lib/private_display.sh"
export KOVREL_TEST_DUMP_TEXTS=lengths
work=$(mktemp -d /tmp/kovrel-bench-XXXXXX)
pids=()
trap end_kovrel_session EXIT
start_private_display 1280x1024x24

mkdir -p "$work"/app
cp "$kovrel" "$engine" "$work/app/"
ticks=$(getconf CLK_TCK)

# Puts a file's text into an edit box through the clipboard; sets paste_sent to when Ctrl+V
# was sent. Clicks only once xclip serves the selection (it reads the whole file first).
clip=""
paste_into() {
    xclip -quiet -selection clipboard -i "$3" >/dev/null 2>&1 &
    clip=$!
    pids+=($clip)
    for _ in $(seq 3000); do
        xclip -o -selection clipboard -t TARGETS >/dev/null 2>&1 && break
        sleep 0.01
    done
    xclip -o -selection clipboard -t TARGETS >/dev/null 2>&1 || { echo "xclip did not serve $3"; exit 1; }
    click "$1" "$2"
    xdotool key ctrl+a
    paste_sent=$(now_ms)
    xdotool key ctrl+v
}
# The longest time the window's loop was held up (no input answered, nothing drawn) among the
# holds that ended after SINCE (ms), from the dump's stall lines; 0 when none reached 30 ms.
longest_stall() {
    request_dump
    awk -F'\t' -v since="$1" 'BEGIN { m = 0 } $1 == "stall" && $2 >= since && $3 > m { m = $3 } END { print m }' "$dump"
}
cpu_ms() { awk -v t="$ticks" '{ print int(($14 + $15) * 1000 / t) }' "/proc/$kpid/stat"; }
kib() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$kpid/status"; }

# Starts the program in a fresh folder; sets kpid, window and the start times.
instance=0
start_program() {
    instance=$((instance + 1))
    local dir=$work/$instance
    mkdir -p "$dir"/{run,data,xdg,tmp}
    dump=$dir/dump
    handled_count=0
    # Now and then the X server refuses a new client right after one was ended ("Unable to
    # initialize GTK+"); that is the display, not the program, so such a start is retried.
    local attempt
    for attempt in 1 2 3; do
        launch_kovrel "$dir"
        [ -n "$window" ] && break
        # The failed start is ended first (it may still hang without a window), so the next
        # one needs no pause.
        kill "$kpid" 2>/dev/null || true
        wait "$kpid" 2>/dev/null || true
        echo "start $attempt of Kovrel in $dir gave no window; starting it again" >&2
    done
    [ -n "$window" ] || { echo "the program did not start"; exit 1; }
    t_visible=$(now_ms)
    request_dump
    t_responsive=$(now_ms)
    xdotool windowfocus --sync "$window"
}
stop_program() {
    kill "$kpid" 2>/dev/null || true
    wait "$kpid" 2>/dev/null || true
    kill "$clip" 2>/dev/null || true
}

# One size of machine code in a fresh program: sets paste_ms, paste_cpu, dis_ms, dis_wall, dis_cpu,
# rows, listed, start_mib, peak_mib.
source_lib=$(ldd "$kovrel" | awk '/libwx_gtk3u_core/ { print $3 }')
disassemble_case() {
    local bytes=$1
    head -c "$bytes" "$source_lib" | od -An -v -tx1 | tr 'a-f' 'A-F' | tr -s ' \n' '  ' |
        sed 's/^ //; s/ $//' | tr -d '\n' > "$work/hex.txt"
    [ "$(wc -c < "$work/hex.txt")" -eq $((bytes * 3 - 1)) ] || { echo "$source_lib is too short"; exit 1; }
    start_program
    start_mib=$(( $(kib VmRSS) / 1024 ))
    click 715 186  # 十六进制: the pasted text stays hex
    local t cpu0
    cpu0=$(cpu_ms)
    paste_into 870 120 "$work/hex.txt"
    wait_field text 标签14 "共：$bytes 字节" 600
    paste_ms=$(( $(now_ms) - paste_sent ))
    paste_cpu=$(( $(cpu_ms) - cpu0 ))
    paste_stall=$(longest_stall "$paste_sent")
    cpu0=$(cpu_ms)
    t=$(now_ms)
    click 715 92
    dis_ms=$(wait_handled 按钮2反汇编)
    dis_wall=$(( $(now_ms) - t ))
    dis_cpu=$(( $(cpu_ms) - cpu0 ))
    rows=$(field rows 超级列表框)
    listed=$(field text 标签13)
    dis_stall=$(longest_stall "$t")
    peak_mib=$(( $(kib VmHWM) / 1024 ))
    stop_program
}

# ---- start, 10,000 lines
start_program
lines=(
    "mov eax,1" "push ebp" "mov ebp,esp" "sub esp,10h" "mov ecx,[ebp+8]" "add eax,ecx"
    "lea edx,[eax+ecx*4+12]" "cmp eax,edx" "xor ebx,ebx" "pop ebp" "ret" "nop"
)
for i in $(seq 0 9999); do echo "${lines[$((i % ${#lines[@]}))]}"; done > "$work/asm.txt"
paste_into 550 120 "$work/asm.txt"
wait_field text 标签13 "共：10000 行" 600
t=$(now_ms)
click 715 60
asm_ms=$(wait_handled 按钮1汇编)
asm_wall=$(( $(now_ms) - t ))
asm_bytes=$(field text 标签14)
start_ms=$((t_responsive - t0))
visible_ms=$((t_visible - t0))
stop_program

# ---- 1 MiB and 4 MiB of machine code as hex text (real code: the toolkit's own library)
disassemble_case 1048576
paste1=$paste_ms pastecpu1=$paste_cpu pastestall1=$paste_stall disstall1=$dis_stall dis1=$dis_ms wall1=$dis_wall cpu1=$dis_cpu rows1=$rows listed1=$listed base1=$start_mib peak1=$peak_mib
disassemble_case 4194304
paste4=$paste_ms pastecpu4=$paste_cpu pastestall4=$paste_stall disstall4=$dis_stall dis4=$dis_ms wall4=$dis_wall cpu4=$dis_cpu rows4=$rows listed4=$listed base4=$start_mib peak4=$peak_mib

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
printf '%-44s %10s\n' "measure" "result"
printf '%-44s %8d ms (visible after %d ms)\n' "start to responsive window" "$start_ms" "$visible_ms"
printf '%-44s %8.0f ms (%d ms wall; %s)\n' "assemble 10,000 lines" "$asm_ms" "$asm_wall" "$asm_bytes"
for n in 1 4; do
    eval "paste=\$paste$n pastecpu=\$pastecpu$n pastestall=\$pastestall$n disstall=\$disstall$n dis=\$dis$n wall=\$wall$n cpu=\$cpu$n rows=\$rows$n listed=\$listed$n base=\$base$n peak=\$peak$n"
    printf '%-44s %8d ms (program CPU %d ms; longest hold-up %d ms)\n' "paste $n MiB hex (Ctrl+V until usable)" \
        "$paste" "$pastecpu" "$pastestall"
    printf '%-44s %8d ms (handler %.0f ms; program CPU %d ms; longest hold-up %d ms; %s rows, engine listing %s)\n' \
        "disassemble $n MiB hex until usable" "$wall" "$dis" "$cpu" "$disstall" "$rows" "$listed"
    printf '%-44s %8d MiB (%d MiB at start)\n' "peak memory with the $n MiB listing (VmHWM)" "$peak" "$base"
done
printf '%-44s time %s (wall), %s (CPU); memory above start %s\n' "growth 1 -> 4 MiB (linear: about 4)" \
    "$(ratio "$wall4" "$wall1")" "$(ratio "$cpu4" "$cpu1")" "$(ratio $((peak4 - base4)) $((peak1 - base1)))"
printf '%-44s time %s (wall), %s (CPU)\n' "paste growth 1 -> 4 MiB (linear: about 4)" \
    "$(ratio "$paste4" "$paste1")" "$(ratio "$pastecpu4" "$pastecpu1")"
printf 'targets: start and 10,000 lines unchanged or better; 1 MiB: paste < 1000 ms, disassemble < 1200 ms, peak < 150 MiB;\n'
printf '         paste 4 MiB at most 5x the 1 MiB time, no hold-up over 1000 ms while pasting\n'
