#!/usr/bin/env bash
# Builds the Debian packages (kovrel and the Python module's python3-kovrel) from a release
# build and checks them: lintian, the menu entry and the AppStream metadata. As root it then
# installs both with apt-get, runs the installed Kovrel, kovrel-cli and the module as a newly
# created unprivileged user (as_user.sh), removes them and checks that nothing of them is left
# outside that user's folders.
# Usage: tests/package/package_test.sh [build folder, default build]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build=$root/$build

# Set when this script runs itself again under sudo for the install: the package is built.
if [ -z "${KOVREL_PACKAGE_BUILT:-}" ]; then
    rm -f "$build"/kovrel_*_amd64.deb "$build"/python3-kovrel_*_amd64.deb
    (cd "$build" && cpack -G DEB >/dev/null)
fi
debs=("$build"/kovrel_*_amd64.deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "FAIL: cpack made no kovrel_<version>_amd64.deb"; exit 1; }
debs=("$build"/python3-kovrel_*_amd64.deb)
pydeb=${debs[0]}
[ -f "$pydeb" ] || { echo "FAIL: cpack made no python3-kovrel_<version>_amd64.deb"; exit 1; }
packages=(kovrel python3-kovrel)
if [ -z "${KOVREL_PACKAGE_BUILT:-}" ]; then
    echo "built $(basename "$deb") and $(basename "$pydeb")"
    lintian --fail-on error "$deb" "$pydeb" 2> >(grep -v 'root privileges' >&2)
    desktop-file-validate "$root/packaging/org.kovrel.Kovrel.desktop"
    appstreamcli validate --no-net "$root/packaging/org.kovrel.Kovrel.metainfo.xml" >/dev/null
    echo "lintian, desktop-file-validate and appstreamcli validate pass"
fi

# The install test is part of the test: without root it fails rather than passing untested.
if [ "$(id -u)" != 0 ]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
        echo "installing the package needs root: going on under sudo"
        exec sudo -n env KOVREL_PACKAGE_BUILT=1 bash "$0" "$build"
    fi
    echo "FAIL: installing the package needs root; run this test as root or as a user with sudo" >&2
    exit 1
fi
for p in "${packages[@]}"; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        echo "FAIL: a $p package is installed already; not replacing it"
        exit 1
    fi
done

user=kovrel-test-$$
scratch=$(mktemp -d /tmp/kovrel-package-XXXXXX)
installed=0
cleanup() {
    [ "$installed" = 1 ] && DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq "${packages[@]}" >/dev/null 2>&1
    id "$user" >/dev/null 2>&1 && userdel -r "$user" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

for attempt in $(seq 30); do  # another apt-get may hold the lock for a while
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" "$pydeb" >"$scratch/apt.log" 2>&1 && break
    grep -q "Could not get lock\|lock-frontend" "$scratch/apt.log" || { cat "$scratch/apt.log"; exit 1; }
    sleep 2
done
installed=1
dpkg -L "${packages[@]}" >"$scratch/files"
echo "installed: $(grep -c . "$scratch/files") paths"
pymodule=/usr/lib/python3/dist-packages/kovrel
grep -qx "$pymodule/__init__.py" "$scratch/files" || { echo "FAIL: python3-kovrel has no $pymodule"; exit 1; }

useradd --create-home --shell /bin/bash "$user"
home=$(getent passwd "$user" | cut -d: -f6)
chown "$user:" "$scratch"
runuser -u "$user" -- env -i HOME="$home" USER="$user" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    bash -s -- "$scratch" <"$root/tests/package/as_user.sh"

# Nothing was written among the installed files.
find /usr/lib/kovrel | sort >"$scratch/after"
grep '^/usr/lib/kovrel' "$scratch/files" | sort | diff - "$scratch/after" ||
    { echo "FAIL: files appeared in /usr/lib/kovrel"; exit 1; }

# Root's scripts import the module too: the byte code it finds or writes goes with the package.
/usr/bin/python3 -c 'import kovrel' || { echo "FAIL: root cannot import kovrel"; exit 1; }
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq "${packages[@]}" >/dev/null
installed=0
left=()
while read -r path; do
    [ -d "$path" ] && ! [ -L "$path" ] && continue  # shared folders such as /usr/bin stay
    [ -e "$path" ] || [ -L "$path" ] && left+=("$path")
done <"$scratch/files"
[ -e /usr/lib/kovrel ] && left+=(/usr/lib/kovrel)
[ -e "$pymodule" ] && left+=("$pymodule")
# Without a postrm script or conffiles dpkg keeps no record of the packages either.
for path in /var/lib/dpkg/info/kovrel.* /var/lib/dpkg/info/python3-kovrel.*; do [ -e "$path" ] && left+=("$path"); done
# Whatever the user's Kovrel wrote lies in the user's home (or the test's own scratch folder);
# a mail spool belongs to the account, not to Kovrel.
while read -r path; do left+=("$path"); done < <(find / -xdev \( -path /proc -o -path "$home" -o -path "$scratch" \
    -o -path "/var/mail/$user" -o -path "/var/spool/mail/$user" \) -prune -o -user "$user" -print)
if ((${#left[@]})); then
    printf 'FAIL: left after apt-get remove: %s\n' "${left[@]}"
    exit 1
fi
echo "PASS: removed; nothing of it is left outside $home"
