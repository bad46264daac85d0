#!/usr/bin/env bash
# The launcher starts ../lib/kovrel/Kovrel from its own folder: in the per-user data folder
# when started without a terminal, in the current folder when started from one.
# Usage: launcher_test.sh LAUNCHER
set -euo pipefail
launcher=$1
work=$(mktemp -d /tmp/kovrel-launcher-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/usr/bin" "$work/usr/lib/kovrel" "$work/home" "$work/here"
cp "$launcher" "$work/usr/bin/kovrel"
ln -s "$work/usr/bin/kovrel" "$work/link-to-kovrel"  # found through a link, too
# A stand-in program that reports the folder it runs in and its arguments.
printf '#!/bin/sh\necho "$PWD $*"\n' >"$work/usr/lib/kovrel/Kovrel"
chmod +x "$work/usr/bin/kovrel" "$work/usr/lib/kovrel/Kovrel"

failures=0
check() {  # check NAME EXPECTED ACTUAL
    if [ "$2" = "$3" ]; then echo "ok   $1"; else echo "FAIL $1: expected '$2', got '$3'"; failures=$((failures + 1)); fi
}
run() {  # run XDG_DATA_HOME LAUNCHER [ARGS]: without a terminal, from $work/here
    (cd "$work/here" && env -u XDG_DATA_HOME HOME="$work/home" ${1:+XDG_DATA_HOME="$1"} "${@:2}" </dev/null)
}

# case                          expected                                        actual
check "no terminal, no XDG"     "$work/home/.local/share/kovrel "               "$(run "" "$work/usr/bin/kovrel")"
check "no terminal, XDG set"    "$work/xdg/kovrel "                             "$(run "$work/xdg" "$work/usr/bin/kovrel")"
check "relative XDG ignored"    "$work/home/.local/share/kovrel "               "$(run "rel/xdg" "$work/usr/bin/kovrel")"
check "through a link"          "$work/home/.local/share/kovrel a b"            "$(run "" "$work/link-to-kovrel" a b)"
check "folder created"          "yes"                                           "$([ -d "$work/xdg/kovrel" ] && echo yes)"
# script(1) gives the launcher a terminal as standard input.
terminal=$(cd "$work/here" && HOME="$work/home" script -qec "$work/usr/bin/kovrel" /dev/null </dev/null | tr -d '\r')
check "terminal keeps the folder" "$work/here "                                 "$terminal"
check "nothing in the start folder" ""                                          "$(ls -A "$work/here")"
exit $((failures > 0))
