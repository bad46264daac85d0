#!/usr/bin/env bash
# Photographs the code editor with a highlighted listing into docs/editor.png (the window's
# left part: the editor and its colour pickers). Usage: scripts/editor_screenshot.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target editor_screenshot
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
source scripts/lib/private_display.sh
start_private_display 1280x1024x24
# The program says "ready" once its window is painted.
exec 4< <(cd "$(mktemp -d)" && exec "$OLDPWD/$build/tests/editor_screenshot")
app_pid=$!
read -r -t 30 ready <&4
[ "$ready" = ready ] || { echo "the editor window did not come up" >&2; exit 1; }
window=$(xdotool search --sync --onlyvisible --name '^Kovrel' | head -n 1)
# The editor (8,20 253x348) and the colour pickers' group box (267,12 165x264) with the 设置 buttons.
import -window "$window" -crop 440x376+0+0 +repage docs/editor.png
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
echo "docs/editor.png written"
