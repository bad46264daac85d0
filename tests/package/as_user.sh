# Runs as the unprivileged user, read by `bash -s -- SCRATCH` from package_test.sh: starts
# the installed Kovrel through its launcher under a private Xvfb and checks where its files go.
set -euo pipefail
scratch=$1
data=$HOME/.local/share/kovrel
dump=$scratch/dump
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    [ -f "$scratch/kovrel.log" ] && cat "$scratch/kovrel.log"
    exit 1
}
waitFor() {  # waitFor TRIES COMMAND...: every 0.1 s until the command succeeds
    local tries=$1
    shift
    for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
    "$@"
}

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
pids+=($!)
waitFor 100 test -s "$scratch/display" || fail "Xvfb did not start"
export DISPLAY=:$(head -1 "$scratch/display")

# A port nothing listens on: the update check writes its updater, then finds no server.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir "$scratch/start"
cd "$scratch/start"
KOVREL_TEST_DUMP=$dump KOVREL_UPDATE_SERVER=127.0.0.1:$port kovrel </dev/null >"$scratch/kovrel.log" 2>&1 &
pids+=($!)
kovrel=$!
findWindow() { window=$(xdotool search --onlyvisible --pid "$kovrel" --name '^Kovrel' 2>/dev/null | head -1) && [ -n "$window" ]; }
waitFor 200 findWindow || fail "no Kovrel window"
echo "window $window: $(xprop -id "$window" _NET_WM_NAME | cut -d= -f2 | tr -s ' ')"
xdotool windowfocus --sync "$window"
[ -d "$data" ] || fail "the launcher did not create $data"

# 保存配色 writes data.dsn into the folder the launcher started Kovrel in.
xdotool mousemove --window "$window" 310 348 click 1
waitFor 100 test -s "$data/data.dsn" || fail "保存配色 wrote no $data/data.dsn"
echo "data.dsn: $(stat -c %s "$data/data.dsn") bytes in $data"

# 检测升级 (right click in the assembly box, 升级 > 检测升级): the program's folder is read-only,
# so the updater goes to the user's folder.
noServerShown() { grep -q $'^message\t提示信息\t未接通升级服务器' "$dump" 2>/dev/null; }
# The test dump is written again whenever the popup menu opens, closes or moves its highlight.
menuOpen() { grep -q $'^menu\t' "$dump" 2>/dev/null; }
for _ in $(seq 5); do
    xdotool mousemove --window "$window" 550 110 click 3
    waitFor 50 menuOpen || continue
    xdotool key Down Down Down Down Down Right Return
    waitFor 50 noServerShown && break
    xdotool key Escape Escape Escape
done
noServerShown || fail "检测升级 did not run"
[ -x "$data/升级文件/update" ] || fail "the updater is not in $data/升级文件"
echo "companion files in $data: $(cd "$data" && find . -type f | sort | tr '\n' ' ')"

# That updater, started as the update check starts it, installs nothing: the program's
# folder is read-only. Its log lines are echoed to standard error for the test.
KOVREL_MESSAGES_TO_STDERR=1 "$data/升级文件/update" 甲乙丙丁 "http://127.0.0.1:$port/p.zip" 升级包 运行 Kovrel \
    p.zip 说明 >/dev/null 2>"$scratch/updater.log" &
pids+=($!)
refused() { grep -q '程序所在的文件夹不可写入' "$scratch/updater.log"; }
waitFor 100 refused || fail "the updater did not refuse: $(cat "$scratch/updater.log")"
! grep -q '执行下载任务' "$scratch/updater.log" || fail "the updater started a download"
echo "updater: $(head -1 "$scratch/updater.log")"

[ -z "$(ls -A "$scratch/start")" ] || fail "files written into the start folder: $(ls -A "$scratch/start")"

out=$(kovrel-cli asm "mov eax,1|ret")
[ "$out" = "B8 01 00 00 00 C3" ] || fail "kovrel-cli asm printed '$out'"
echo "kovrel-cli asm \"mov eax,1|ret\": $out"

# The Python module as a script uses it: the installed engine, both directions.
out=$(python3 -c 'import kovrel
print(kovrel.engine_path)
print(kovrel.asm("mov eax,1|ret").hex(" "))
print(kovrel.disasm(b"\x55\x8b\xec", base=0x401000)[1])
print(kovrel.asm("push r8|syscall", bits=64).hex(" "))')
expected="/usr/lib/kovrel/zandrel_od.so
b8 01 00 00 00 c3
Command(address=4198401, bytes=b'\x8b\xec', text='MOV EBP,ESP', length=2, error=None, comment=None, target=None)
41 50 0f 05"
[ "$out" = "$expected" ] || fail "python3 -c 'import kovrel; …' printed '$out'"
echo "python3 -c 'import kovrel; …': $(echo "$out" | tr '\n' ' ')"
