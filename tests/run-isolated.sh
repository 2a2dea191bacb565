#!/bin/sh
# Runs one test program with a fresh program folder (holding a copy of the
# program so that "beside the program" means that folder), a fresh working
# folder holding the sample sounds, and a fresh drive A: folder.
set -e
test_bin="$1"; shift
root=$(mktemp -d "${TMPDIR:-/tmp}/hyakumasu-test.XXXXXX")
trap 'chmod -R u+w "$root" 2>/dev/null; rm -rf "$root"' EXIT
mkdir -p "$root/program" "$root/work" "$root/floppy"
cp "$test_bin" "$root/program/"
here=$(cd "$(dirname "$0")/.." && pwd)
cp "$here/sounds/good.wav" "$here/sounds/bad.wav" "$here/sounds/End.mid" "$root/work/"
cd "$root/work"
HYAKUMASU_DRIVE_A="$root/floppy" "$root/program/$(basename "$test_bin")" "$@"
