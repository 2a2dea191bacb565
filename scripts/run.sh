#!/bin/sh
# Builds the drill and starts it. The sound files are looked up in the working
# folder, so the program runs from sounds/, where the sample sounds are.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh" hyakumasu
# The program needs a sound device and stops at start-up without one. On a
# machine that has none (a server, a container) run it without sound.
if [ -z "${SDL_AUDIODRIVER:-}" ] \
   && ! grep -q '^ *[0-9]' /proc/asound/cards 2>/dev/null \
   && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ] \
   && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/pipewire-0" ]; then
  echo "run.sh: no sound device found; starting without sound (SDL_AUDIODRIVER=dummy)" >&2
  export SDL_AUDIODRIVER=dummy
fi
cd "$top/sounds"
exec "$top/build/hyakumasu" "$@"
