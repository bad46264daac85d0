#!/bin/sh
# Builds the third real-code corpus: float and vector code (sse/*.c) compiled by the 32-bit
# MinGW compiler with SSE4.2 and SSE float arithmetic, one chunk per code section.
# Usage: make_sse_corpus.sh OUT_FILE
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 OUT_FILE" >&2
    exit 2
fi
out=$1
here=$(cd "$(dirname "$0")" && pwd)
cc=i686-w64-mingw32-gcc
objdump=i686-w64-mingw32-objdump
command -v "$cc" >/dev/null || { echo "$0: $cc missing (gcc-mingw-w64-i686-win32)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
for source in "$here"/sse/*.c; do
    object="$work/$(basename "$source" .c).o"
    "$cc" -O2 -msse4.2 -mfpmath=sse -c "$source" -o "$object"
    echo "$object"
done >"$work/objects"

xargs "$objdump" -h <"$work/objects" >"$work/sections.txt"
mkdir -p "$(dirname "$out")"
python3 "$here/cut_sections.py" "$work/sections.txt" "$out.tmp"
mv "$out.tmp" "$out"
