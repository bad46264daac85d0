#!/usr/bin/env bash
# Times the real window under a private Xvfb:
#   - start to a responsive window (the window answers an event),
#   - assembling 10,000 lines (click on "汇编 >>" to the machine code written),
#   - disassembling 1 MiB of machine code in hex form (click on "<< 反汇编" until both
#     listings are complete),
# and the program's peak memory. Text goes in through the clipboard (xclip) and Ctrl+V;
# handler times come from the program's test dump (platform/wx/test_dump.h).
# Usage: bench/gui_bench.sh [build folder, default build]
set -euo pipefail
source "$(dirname "$0")/../scripts/lib/private_display.sh"
start_kovrel_session "${1:-build}" 1280x1024x24 xclip
request_dump
t_responsive=$(now_ms)
xdotool windowfocus --sync "$window"

# Puts a file's text into an edit box (at x y) through the clipboard and waits until the
# label says it arrived: paste_into X Y FILE LABEL TEXT TRIES.
paste_into() {
    xclip -quiet -selection clipboard -i "$3" >/dev/null 2>&1 &
    local clip=$!
    pids+=($clip)
    for _ in $(seq 100); do
        xclip -o -selection clipboard -t TARGETS >/dev/null 2>&1 && break
        sleep 0.05
    done
    click "$1" "$2"
    xdotool key ctrl+a ctrl+v
    wait_field text "$4" "$5" "$6"
    kill $clip 2>/dev/null || true
}

# ---- 10,000 lines
lines=(
    "mov eax,1" "push ebp" "mov ebp,esp" "sub esp,10h" "mov ecx,[ebp+8]" "add eax,ecx"
    "lea edx,[eax+ecx*4+12]" "cmp eax,edx" "xor ebx,ebx" "pop ebp" "ret" "nop"
)
for i in $(seq 0 9999); do echo "${lines[$((i % ${#lines[@]}))]}"; done > "$work/asm.txt"
paste_into 550 120 "$work/asm.txt" 标签13 "共：10000 行" 100
t=$(now_ms)
click 715 60
asm_ms=$(wait_handled 按钮1汇编)
asm_wall=$(( $(now_ms) - t ))
asm_bytes=$(field text 标签14)

# ---- 1 MiB of machine code as hex text (real code: the toolkit's own library)
source_lib=$(ldd "$build/bin/Kovrel" | awk '/libwx_gtk3u_core/ { print $3 }')
head -c 1048576 "$source_lib" | od -An -v -tx1 | tr 'a-f' 'A-F' | tr -s ' \n' '  ' |
    sed 's/^ //; s/ $//' | tr -d '\n' > "$work/hex.txt"
click 715 186  # 十六进制: the pasted text stays hex
paste_into 870 120 "$work/hex.txt" 标签14 "共：1048576 字节" 1200
t=$(now_ms)
click 715 92
dis_ms=$(wait_handled 按钮2反汇编)
dis_wall=$(( $(now_ms) - t ))
rows=$(field rows 超级列表框)
listed=$(field text 标签13)
peak_kib=$(awk '/^VmHWM/ { print $2 }' /proc/$kpid/status)

printf '%-46s %10s\n' "measure" "result"
printf '%-46s %8d ms (visible after %d ms)\n' "start to responsive window" $((t_responsive - t0)) $((t_visible - t0))
printf '%-46s %8.0f ms (%d ms wall; %s)\n' "assemble 10,000 lines" "$asm_ms" "$asm_wall" "$asm_bytes"
printf '%-46s %8.0f ms (%d ms wall; %s rows, engine listing %s)\n' "disassemble 1 MiB hex" "$dis_ms" "$dis_wall" "$rows" "$listed"
printf '%-46s %8d MiB\n' "peak memory (VmHWM)" $((peak_kib / 1024))
printf 'targets: start < 1000 ms, 10,000 lines < 1000 ms, 1 MiB < 10000 ms, peak < 1024 MiB\n'
