#!/usr/bin/env bash
# Installs the release build into a scratch folder and shows its menu entry the way a desktop
# menu does (jgmenu's application menu, read from the installed .desktop file and icon) under
# a private Xvfb (white root window); writes docs/menu-entry.png.
# Usage: scripts/menu_screenshot.sh [build folder, default build]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build=$root/$build
for tool in Xvfb xdotool import jgmenu; do
    command -v $tool >/dev/null || { echo "needs $tool (scripts/deps.sh)"; exit 1; }
done

source "$root/scripts/lib/private_display.sh"
work=$(mktemp -d /tmp/kovrel-menu-XXXXXX)
pids=()
trap end_kovrel_session EXIT

cmake --install "$build" --prefix "$work/usr" >/dev/null
# Only the installed entry and the system's own entries; no user's menu files.
export XDG_DATA_DIRS=$work/usr/share:/usr/share XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
    XDG_CACHE_HOME=$work/cache HOME=$work
/usr/lib/jgmenu/jgmenu-apps >"$work/menu.csv"
grep -q '^Kovrel' "$work/menu.csv" || { echo "the menu has no Kovrel entry"; exit 1; }
mkdir -p "$work/config/jgmenu"
cat >"$work/config/jgmenu/jgmenurc" <<'RC'
position_mode = fixed
menu_valign = top
menu_margin_x = 12
menu_margin_y = 12
menu_width = 170
item_height = 30
icon_size = 24
icon_theme = Adwaita
font = Noto Sans 11
color_menu_bg = #f6f5f4 100
color_menu_border = #9a9996 100
menu_border = 1
color_norm_fg = #2e3436 100
color_sel_bg = #3584e4 100
color_sel_fg = #ffffff 100
RC

start_private_display 600x170x24 -wr
jgmenu --simple --csv-file="$work/menu.csv" >"$work/jgmenu.log" 2>&1 &
pids+=($!)
menu=""
for _ in $(seq 100); do
    menu=$(xdotool search --onlyvisible --pid "${pids[1]}" '' 2>/dev/null | head -1 || true)
    [ -n "$menu" ] && break
    sleep 0.05
done
[ -n "$menu" ] || { echo "jgmenu did not open"; cat "$work/jgmenu.log"; exit 1; }
# jgmenu shows only the categories that have entries, in one window, and loads its icons
# after it maps; give it a moment. Then point at "Development" so its submenu opens. Rows
# are 33 pixels apart with this configuration, the first centred at y = 35.
shown=$(grep -o '^\^tag(apps-dir-[A-Za-z]*' "$work/menu.csv" | sed 's/.*apps-dir-//')
row=$(grep -n '^Development$' <<<"$shown" | cut -d: -f1)
sleep 1
xdotool mousemove 80 $((35 + 33 * (row - 1)))
sleep 0.5
mkdir -p "$root/docs"
import -window root "$root/docs/menu-entry.png"
echo "wrote docs/menu-entry.png"
