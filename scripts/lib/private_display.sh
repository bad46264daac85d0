# Sourced by the scripts that drive the real window: starts Xvfb on a display it picks itself
# (-displayfd), exports DISPLAY, and adds the server to the caller's `pids` array so its
# clean-up ends it.
# Usage: start_private_display WIDTHxHEIGHTxDEPTH
start_private_display() {
    local fifo number=""
    fifo=$(mktemp -u /tmp/kovrel-display-XXXXXX)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    pids+=($!)
    read -r -t 20 number <"$fifo" || true
    rm -f "$fifo"
    [ -n "$number" ] || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=:$number
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.05; done
    echo "Xvfb did not answer on $DISPLAY" >&2
    return 1
}
