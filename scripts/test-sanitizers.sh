#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (no benchmarks) and runs every test there. Any report fails
# the test it comes from; the fontconfig leak is suppressed by name.
#   bash scripts/test-sanitizers.sh [jobs]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${1:-$(nproc)}
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# ESOPLATE_RUNTIME_TUNING=OFF: the analysis program's own operator new and
# its static link would hide allocations from the sanitizer.
start=$(date +%s)
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DESOPLATE_BUILD_BENCH=OFF -DESOPLATE_RUNTIME_TUNING=OFF >/dev/null
cmake --build build-asan -j "$jobs"
built=$(date +%s)
cd build-asan
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" --timeout 1200
echo "sanitizer build: $((built - start)) s, tests: $(( $(date +%s) - built )) s"
