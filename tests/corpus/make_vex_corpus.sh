#!/bin/sh
# Builds the VEX corpus: the vector, bit-manipulation and crypto code of vex/*.c compiled by
# the MinGW compiler of the given width with AVX2, FMA, F16C, BMI1/2, ADX, AES-NI, PCLMULQDQ
# and SHA, and the crypto file once more without AVX (the legacy AES-NI and PCLMULQDQ forms),
# one chunk per code section. Each file is compiled at -O2 and at -O3.
# Usage: make_vex_corpus.sh OUT_FILE 32|64
set -eu
bits=${2:-}
case $bits in
    32) cc=i686-w64-mingw32-gcc objdump=i686-w64-mingw32-objdump package=gcc-mingw-w64-i686-win32 ;;
    64) cc=x86_64-w64-mingw32-gcc objdump=x86_64-w64-mingw32-objdump package=gcc-mingw-w64-x86-64-win32 ;;
    *) echo "usage: $0 OUT_FILE 32|64" >&2; exit 2 ;;
esac
set -- "$1"
. "$(dirname "$0")/corpus_steps.sh"
command -v "$cc" >/dev/null || { echo "$0: $cc missing ($package)" >&2; exit 1; }
vex="-mavx2 -mfma -mbmi -mbmi2 -mlzcnt -mpopcnt -mf16c -maes -mpclmul -msha -madx"
# -O2 as written, -O3 for the loops the compiler vectorises itself.
for level in -O2 -O3; do
    for source in "$here"/vex/*.c; do
        object="$work/$(basename "$source" .c)$level.o"
        # shellcheck disable=SC2086
        "$cc" $level $vex -c "$source" -o "$object"
        echo "$object"
    done
done >"$work/objects"
"$cc" -O2 -msse4.1 -maes -mpclmul -msha -c "$here/vex/crypto_kernels.c" -o "$work/crypto_legacy.o"
echo "$work/crypto_legacy.o" >>"$work/objects"
cut_listed_objects
