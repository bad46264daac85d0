#!/usr/bin/env bash
# Installs the Debian packages Kovrel needs to build, run and test, when missing.
set -euo pipefail
packages=(
    build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libwxgtk3.2-dev zlib1g-dev libcurl4-openssl-dev libzip-dev libpugixml-dev nlohmann-json3-dev
    nasm libcapstone-dev libzydis-dev
    g++-mingw-w64-i686-win32 binutils-mingw-w64-i686
    g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
    xvfb xdotool x11-utils xclip imagemagick fonts-noto-cjk
    python3 python3-pyftpdlib bc
    librsvg2-bin lintian desktop-file-utils appstream jgmenu
    python3-dev python3-pytest python3-capstone python3-pwntools
)
# The second test corpus is cut from i386 Debian libraries (apt-get download at build time); the
# amd64 corpora likewise (libgmp10, libxml2, libpng16-16, libgcrypt20, libdav1d6). The VEX corpora
# are compiled from tests/corpus/vex at build time by the two MinGW compilers above.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo dpkg --add-architecture i386
    $sudo apt-get update -qq
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
