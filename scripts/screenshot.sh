#!/usr/bin/env bash
# Starts Kovrel under a private Xvfb with sample content and writes docs/screenshot.png.
# Usage: scripts/screenshot.sh [build folder, default build]
set -euo pipefail
source "$(dirname "$0")/lib/private_display.sh"
start_kovrel_session "${1:-build}" 1100x500x24 import
xdotool windowfocus --sync "$window"

# A small function as machine code, disassembled into the list, the editor and the assembly box.
code="55 8B EC 83 EC 08 8B 45 08 03 45 0C 89 45 FC 8B 45 FC C9 C3"
click 870 120
xdotool type --delay 5 "$code"
wait_field text 编辑框2机器码 "$code" 100
click 715 92
wait_handled 按钮2反汇编 >/dev/null
# The pointer leaves the buttons; a dump after the move shows the window has handled it.
xdotool mousemove 0 499
request_dump

mkdir -p "$root/docs"
geometry=$(xdotool getwindowgeometry "$window" | awk '/Position/ { split($2, p, ","); x = p[1]; y = p[2] }
    /Geometry/ { print $2 "+" x "+" y }')
import -window root -crop "$geometry" +repage "$root/docs/screenshot.png"
echo "wrote docs/screenshot.png ($geometry)"
