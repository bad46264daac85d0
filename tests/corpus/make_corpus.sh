#!/bin/sh
# Builds the real-code corpus: the raw bytes of every code section in the 32-bit MinGW
# libstdc++ and libgcc archives, one chunk per section so no command straddles two.
# Usage: make_corpus.sh OUT_FILE
set -eu
. "$(dirname "$0")/corpus_steps.sh"

archives=$(dpkg -L g++-mingw-w64-i686-win32 gcc-mingw-w64-i686-win32 2>/dev/null |
           grep -E '/(libstdc\+\+|libgcc)\.a$' | sort -u || true)
if [ -z "$archives" ]; then
    echo "$0: libstdc++.a / libgcc.a of g++-mingw-w64-i686-win32 not found" >&2
    exit 1
fi
command -v "$objdump" >/dev/null || { echo "$0: $objdump missing (binutils-mingw-w64-i686)" >&2; exit 1; }

cut_archives $archives
