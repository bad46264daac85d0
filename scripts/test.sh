#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the release build, the Debian
# package (built, checked, and as root installed, run and removed), the
# AddressSanitizer + UndefinedBehaviorSanitizer build, the engine's ThreadSanitizer test, and a
# short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

# The window tests need a display; CI has none.
if [ -z "${DISPLAY:-}" ]; then
    pids=()
    trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
    source scripts/lib/private_display.sh
    start_private_display 1280x1024x24
fi

echo "== release build"
bash scripts/build.sh release
ctest --test-dir build --output-on-failure --no-tests=error -j2

echo "== Debian package"
bash tests/package/package_test.sh build

echo "== sanitizer build"
bash scripts/build.sh sanitize
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure --no-tests=error -j2 -LE e2e

# Only the engine's concurrency test, built alone: it shows that overlapping calls share no state.
echo "== thread sanitizer build"
bash scripts/build.sh tsan
ctest --test-dir build-tsan --output-on-failure --no-tests=error -R '^engine_reentrancy_test$'

echo "== fuzz targets"
bash scripts/build.sh fuzz
bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
