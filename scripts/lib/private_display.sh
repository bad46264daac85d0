# The one way the project starts an X display, for the scripts (sourced) and the C++ tests
# (tests/support/test_display.h runs it). Xvfb picks a free display number itself and
# writes it to fd 3 once it accepts connections, so nothing guesses a number or polls.
# Usage: start_private_display WIDTHxHEIGHTxDEPTH
# Exports DISPLAY and adds the server to the caller's `pids` array so its clean-up ends it.
start_private_display() {
    local fifo number=""
    fifo=$(mktemp -u /tmp/kovrel-display-XXXXXX)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$fifo" >/dev/null 2>"$fifo.log" &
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
