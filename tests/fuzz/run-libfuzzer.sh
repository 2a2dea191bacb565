#!/bin/sh
# Runs the libFuzzer build of the fuzz target for a fixed number of inputs
# from a fixed seed, starting from the corpus folder; the inputs it finds
# go into a scratch folder that is removed afterwards.
#   run-libfuzzer.sh <fuzz target> <corpus folder> <runs>
set -e
scratch=$(mktemp -d "${TMPDIR:-/tmp}/fuzz_records.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$1" -seed=1 -runs="$3" -max_len=8192 -dict="$(dirname "$0")/records.dict" -print_final_stats=1 "$scratch" "$2"
