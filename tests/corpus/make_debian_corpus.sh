#!/bin/sh
# Builds the second real-code corpus: the code sections of two i386 Debian libraries
# (libcrypto.so.3 from libssl3:i386, libgmp.so.10 from libgmp10:i386), one chunk per section.
# The packages are fetched once with apt-get download and kept in CACHE_DIR.
# Usage: make_debian_corpus.sh OUT_FILE CACHE_DIR
set -eu

if [ $# -ne 2 ]; then
    echo "usage: $0 OUT_FILE CACHE_DIR" >&2
    exit 2
fi
out=$1
cache=$2
here=$(cd "$(dirname "$0")" && pwd)
packages="libssl3:i386 libgmp10:i386"
libraries="libcrypto.so.3 libgmp.so.10"

mkdir -p "$cache"
for p in $packages; do
    name=${p%%:*}
    if ! ls "$cache/${name}_"*_i386.deb >/dev/null 2>&1; then
        if ! (cd "$cache" && apt-get download "$p"); then
            echo "$0: cannot download $p; scripts/deps.sh adds the i386 architecture and updates the lists" >&2
            exit 1
        fi
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
for deb in "$cache"/*_i386.deb; do dpkg-deb -x "$deb" "$work/root"; done

: >"$work/objects"
for lib in $libraries; do
    found=$(find "$work/root" -name "$lib" | head -n 1)
    [ -n "$found" ] || { echo "$0: $lib not in the packages" >&2; exit 1; }
    readlink -f "$found" >>"$work/objects"
done

xargs objdump -h <"$work/objects" >"$work/sections.txt"
mkdir -p "$(dirname "$out")"
python3 "$here/cut_sections.py" "$work/sections.txt" "$out.tmp"
mv "$out.tmp" "$out"
