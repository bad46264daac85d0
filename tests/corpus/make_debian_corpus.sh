#!/bin/sh
# Builds a real-code corpus from Debian libraries, one chunk per code section. i386 (the
# default): libcrypto.so.3 from libssl3, libgmp.so.10 from libgmp10. amd64: libgmp.so.10,
# libxml2.so.2 and libpng16.so.16, code a compiler made beside GMP's hand-written loops.
# amd64-vector: libgcrypt.so.20 and libdav1d.so.6, hand-written AES-NI, PCLMULQDQ, SHA, AVX2
# and AVX-512 code.
# The packages are fetched once with apt-get download and kept in CACHE_DIR.
# Usage: make_debian_corpus.sh OUT_FILE CACHE_DIR [i386|amd64|amd64-vector]
set -eu

if [ $# -ne 2 ] && [ $# -ne 3 ]; then
    echo "usage: $0 OUT_FILE CACHE_DIR [i386|amd64|amd64-vector]" >&2
    exit 2
fi
out=$1
cache=$2
arch=${3:-i386}
here=$(cd "$(dirname "$0")" && pwd)
case $arch in
    i386)
        packages="libssl3:i386 libgmp10:i386"
        libraries="libcrypto.so.3 libgmp.so.10" ;;
    amd64)
        packages="libgmp10:amd64 libxml2:amd64 libpng16-16:amd64"
        libraries="libgmp.so.10 libxml2.so.2 libpng16.so.16" ;;
    amd64-vector)
        arch=amd64
        packages="libgcrypt20:amd64 libdav1d6:amd64"
        libraries="libgcrypt.so.20 libdav1d.so.6" ;;
    *)
        echo "$0: no package list for $arch" >&2
        exit 2 ;;
esac

mkdir -p "$cache"
for p in $packages; do
    name=${p%%:*}
    if ! ls "$cache/${name}_"*_"$arch".deb >/dev/null 2>&1; then
        if ! (cd "$cache" && apt-get download "$p"); then
            echo "$0: cannot download $p; scripts/deps.sh adds the i386 architecture and updates the lists" >&2
            exit 1
        fi
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
for deb in "$cache"/*_"$arch".deb; do dpkg-deb -x "$deb" "$work/root"; done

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
