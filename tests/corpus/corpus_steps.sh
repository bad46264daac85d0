# The steps the corpus scripts share (sourced by make_corpus.sh, make_mingw64_corpus.sh and
# make_sse_corpus.sh): the argument check, a work folder removed on exit, and cutting the code
# sections of listed objects, or of archives' members, into the corpus file.
if [ $# -ne 1 ]; then
    echo "usage: $0 OUT_FILE" >&2
    exit 2
fi
out=$1
here=$(cd "$(dirname "$0")" && pwd)
# The 64-bit scripts set objdump before sourcing this.
objdump=${objdump:-i686-w64-mingw32-objdump}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# Reads the object paths in $work/objects; one objdump run lists the sections of all of them
# (file offset and size of each).
cut_listed_objects() {
    xargs "$objdump" -h <"$work/objects" >"$work/sections.txt"
    mkdir -p "$(dirname "$out")"
    python3 "$here/cut_sections.py" "$work/sections.txt" "$out.tmp"
    mv "$out.tmp" "$out"
}

# The code sections of every member of the archives given, in archive order; each archive gets
# its own folder so equal member names don't clash.
cut_archives() {
    : >"$work/objects"
    n=0
    for archive in "$@"; do
        n=$((n + 1))
        mkdir "$work/$n"
        (cd "$work/$n" && ar x "$archive")
        ar t "$archive" | while read -r member; do
            [ -f "$work/$n/$member" ] && echo "$work/$n/$member"
        done >>"$work/objects"
    done
    cut_listed_objects
}
