#!/bin/sh
# Configures and builds in build/: the targets named as arguments, or all of
# them (the program and its tests) when none is named. The benchmarks are
# built by bench/run.sh only.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=""
for t in "$@"; do targets="$targets --target $t"; done
cmake --build "$top/build" $targets -j"$(nproc)"
