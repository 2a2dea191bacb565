#!/bin/sh
# Builds the drill and runs every test.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh"
cd "$top/build"
ctest --output-on-failure -j"$(nproc)"

# Second phase: the random session over the whole program and the record-file
# fuzz driver, built with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/). Leak checking stays on; tests/lsan.supp lists what libraries
# below Qt keep until exit. Any report fails the phase. A Debug build compiles
# faster than an optimised one and gives exact lines.
cmake -S "$top" -B "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug -DHYAKUMASU_SANITIZE=ON >/dev/null
cmake --build "$top/build-asan" --target test_monkey fuzz_records -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS="suppressions=$top/tests/lsan.supp" \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$top/build-asan" -R '^(test_monkey|fuzz_records)$' --output-on-failure -j2
