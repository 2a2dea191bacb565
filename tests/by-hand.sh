#!/bin/sh
# Runs a test program as a developer may run it by hand: from a folder that
# holds a file, with a sheet folder "date" holding a file beside the program,
# with no drive A: folder and no runtime folder named, and with a temporary
# folder (TMPDIR) of its own. Fails unless these folders and their files are
# left as they were.
#   by-hand.sh <test program> [argument...]
# With no argument the program lists its test functions and runs the first.
set -e
program=$1; shift
root=$(mktemp -d "${TMPDIR:-/tmp}/hyakumasu-by-hand.XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir "$root/here" "$root/program" "$root/program/date" "$root/tmp"
cp "$program" "$root/program/"
copy="$root/program/$(basename "$program")"
echo "a file of the developer's" > "$root/here/notes.txt"
echo "a pupil's sheet" > "$root/program/date/sheet.txt"
state() {
  (cd "$root" && find here program tmp ! -path tmp -printf '%p %y %m %s %T@\n' -type f -exec md5sum {} + \
     | LC_ALL=C sort)
}
before=$(state)
export TMPDIR="$root/tmp"
unset XDG_RUNTIME_DIR
if [ $# -eq 0 ]; then
  first=$(cd "$root/here" && "$copy" -functions 2>/dev/null | head -n 1 | sed 's/()$//')
  [ -n "$first" ] || { echo "by-hand: $program lists no test function"; exit 1; }
  set -- "$first"
fi
status=0
(cd "$root/here" && unset HYAKUMASU_DRIVE_A HM_TEST_ROOT && "$copy" "$@") || status=$?
after=$(state)
if [ "$before" != "$after" ]; then
  echo "by-hand: $(basename "$program") $* changed the folders it was run from and beside:"
  echo "$before" > "$root/before"; echo "$after" > "$root/after"
  diff "$root/before" "$root/after" || true
  exit 1
fi
echo "by-hand: $(basename "$program") $* left its folders as they were"
exit $status
