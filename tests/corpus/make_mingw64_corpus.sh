#!/bin/sh
# Builds the 64-bit MinGW corpus: the raw bytes of every code section in the x86_64-w64-mingw32
# runtime archives (libstdc++, libgcc, libmingwex), one chunk per section.
# Usage: make_mingw64_corpus.sh OUT_FILE
set -eu
objdump=x86_64-w64-mingw32-objdump
. "$(dirname "$0")/corpus_steps.sh"

archives=$( (dpkg -L g++-mingw-w64-x86-64-win32 gcc-mingw-w64-x86-64-win32 mingw-w64-x86-64-dev 2>/dev/null || true) |
           grep -E '/(libstdc\+\+|libgcc|libmingwex)\.a$' | sort -u || true)
if [ "$(echo "$archives" | grep -c .)" -ne 3 ]; then
    echo "$0: libstdc++.a, libgcc.a and libmingwex.a of the x86_64-w64-mingw32 runtime not found" >&2
    echo "$0: scripts/deps.sh installs g++-mingw-w64-x86-64-win32 and mingw-w64-x86-64-dev" >&2
    exit 1
fi
command -v "$objdump" >/dev/null || { echo "$0: $objdump missing (binutils-mingw-w64-x86-64)" >&2; exit 1; }

cut_archives $archives
