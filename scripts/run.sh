#!/bin/sh
# Builds the drill and starts it. The sound files are looked up in the working
# folder, so the program runs from sounds/, where the sample sounds are.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh"
cd "$top/sounds"
exec "$top/build/hyakumasu" "$@"
