#!/bin/sh
# Builds the third real-code corpus: float and vector code (sse/*.c) compiled by the 32-bit
# MinGW compiler with SSE4.2 and SSE float arithmetic, one chunk per code section.
# Usage: make_sse_corpus.sh OUT_FILE
set -eu
. "$(dirname "$0")/corpus_steps.sh"
cc=i686-w64-mingw32-gcc
command -v "$cc" >/dev/null || { echo "$0: $cc missing (gcc-mingw-w64-i686-win32)" >&2; exit 1; }
for source in "$here"/sse/*.c; do
    object="$work/$(basename "$source" .c).o"
    "$cc" -O2 -msse4.2 -mfpmath=sse -c "$source" -o "$object"
    echo "$object"
done >"$work/objects"
cut_listed_objects
