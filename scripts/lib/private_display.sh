# The one way the project starts an X display, for the scripts (sourced) and the C++ tests
# (tests/support/test_display.h runs it). Xvfb picks a free display number itself and
# writes it to fd 3 once it accepts connections, so nothing guesses a number or polls.
# Below it, the start of Kovrel on such a display that the window scripts share.
# Usage: start_private_display WIDTHxHEIGHTxDEPTH [more Xvfb options...]
# Exports DISPLAY and adds the server to the caller's `pids` array so its clean-up ends it.
start_private_display() {
    local fifo number=""
    fifo=$(mktemp -u /tmp/kovrel-display-XXXXXX)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "$1" "${@:2}" -nolisten tcp 3>"$fifo" >/dev/null 2>"$fifo.log" &
    pids+=($!)
    read -r -t 60 number <"$fifo" || true
    rm -f "$fifo"
    if [ -z "$number" ]; then
        echo "Xvfb did not start:" >&2
        cat "$fifo.log" >&2
        rm -f "$fifo.log"
        return 1
    fi
    rm -f "$fifo.log"
    export DISPLAY=:$number
}

# ---- Kovrel on a private display, for the scripts that drive the real window
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Checks the tools, copies the program into a work folder removed on exit, starts a display
# and Kovrel on it with its test dump (platform/wx/test_dump.h) and waits for its window.
# Usage: start_kovrel_session BUILD WIDTHxHEIGHTxDEPTH [more needed tools...]
# BUILD is absolute or below the project's root. Sets root, build, work, dump, kpid, window,
# t0 and t_visible (ms, launch and window shown).
start_kovrel_session() {
    local screen=$2 tool
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    build=$1
    [[ $build = /* ]] || build=$root/$build
    shift 2
    for tool in Xvfb xdotool "$@"; do
        command -v "$tool" >/dev/null || { echo "needs $tool (scripts/deps.sh)"; exit 1; }
    done
    [ -x "$build/bin/Kovrel" ] || { echo "no $build/bin/Kovrel: build first"; exit 1; }
    work=$(mktemp -d /tmp/kovrel-run-XXXXXX)
    pids=()
    trap end_kovrel_session EXIT
    start_private_display "$screen"
    mkdir -p "$work"/{app,run,data,xdg,tmp}
    cp "$build/bin/Kovrel" "$build/bin/zandrel_od.so" "$work/app/"
    dump=$work/dump
    launch_kovrel "$work"
    [ -n "$window" ] || { echo "Kovrel did not start"; exit 1; }
    t_visible=$(now_ms)
}

# Starts $work/app/Kovrel with its folders below DIR (run, data, xdg, tmp) and the test dump
# $dump, and waits for its window. Sets t0 (ms), kpid and window (empty if none showed). The
# program's standard error goes to $KOVREL_STDERR when that is set.
# Usage: launch_kovrel DIR
launch_kovrel() {
    local dir=$1
    t0=$(now_ms)
    (cd "$dir/run" && XDG_DATA_HOME=$dir/data XDG_RUNTIME_DIR=$dir/xdg TMPDIR=$dir/tmp \
        KOVREL_TEST_DUMP=$dump KOVREL_TEST_DUMP_TEXTS=${KOVREL_TEST_DUMP_TEXTS:-} exec "$work/app/Kovrel" >/dev/null 2>${KOVREL_STDERR:-/dev/null}) &
    kpid=$!
    pids+=($kpid)
    window=""
    # Polls finely: the bench times this wait.
    for _ in $(seq 6000); do
        window=$(xdotool search --onlyvisible --pid "$kpid" --name '^Kovrel' 2>/dev/null | head -1 || true)
        [ -n "$window" ] && break
        kill -0 "$kpid" 2>/dev/null || break
        sleep 0.005
    done
}

end_kovrel_session() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}

# Asks for a dump and waits until a newer one is written: the program has handled the events
# sent before. Compares with the file, not a variable, as callers run it in subshells.
dump_number() { [ -s "$dump" ] && head -c 64 "$dump" | sed -n '1s/^dump\t//p'; }
request_dump() {
    local before n
    before=$(dump_number || true)
    kill -USR1 "$kpid"
    for _ in $(seq 6000); do
        n=$(dump_number || true)
        if [ -n "$n" ] && [ "$n" -gt "${before:-0}" ]; then return; fi
        sleep 0.01
    done
    echo "the program stopped answering"; exit 1
}

# Prints a field of a fresh dump: field KIND NAME (e.g. field text 标签13).
field() { request_dump; awk -F'\t' -v k="$1" -v n="$2" '$1 == k && $2 == n { print $3; exit }' "$dump"; }

# Waits until field KIND NAME reads VALUE, polling TRIES times; fails with what it read.
wait_field() {
    for _ in $(seq "$4"); do [ "$(field "$1" "$2")" = "$3" ] && return; sleep 0.1; done
    echo "$2 never read \"$3\" (it reads \"$(field "$1" "$2")\")" >&2; exit 1
}

# Waits until a handler of a click on the control has run; prints its time in ms.
handled_count=0
wait_handled() {
    local line
    # Polls finely (the bench times this wait) for at most 300 s.
    for _ in $(seq 15000); do
        request_dump
        line=$(awk -F'\t' -v c="$1" -v after="$handled_count" \
            '$1 == "handled" && $3 == c && $4 == 0 && $2 > after { print $2 "\t" $5 }' "$dump" | tail -1)
        if [ -n "$line" ]; then handled_count=${line%%$'\t'*}; echo "${line#*$'\t'}"; return; fi
        if grep -q '^open' "$dump"; then echo "a message box opened: $(grep '^open' "$dump")" >&2; exit 1; fi
        sleep 0.02
    done
    echo "timed out" >&2; exit 1
}

# Clicks at a design place (x y) in the main window.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
