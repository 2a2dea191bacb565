#!/bin/sh
# The developer's loop: builds what changed in build/ (configuring it first
# when needed) and then runs the tests, never old binaries.
#
#   sh scripts/check.sh                  every test but the acceptance suite
#   sh scripts/check.sh test_records ... only the named test programs: builds
#                                        them and runs their tests
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh" "$@"
if [ $# -eq 0 ]; then
  exec ctest --test-dir "$top/build" -LE acceptance --output-on-failure -j"$(nproc)"
fi
# A program's tests are named after it: NAME, NAME_by_hand, and the cases set
# apart (test_mainwindow_broken_sound_library, test_records_as_root …).
names=$(echo "$*" | tr ' ' '|')
exec ctest --test-dir "$top/build" -R "^($names)(_.*)?\$" --no-tests=error --output-on-failure -j"$(nproc)"
