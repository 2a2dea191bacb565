#!/bin/sh
# Builds the benchmarks (Release, in build-bench/) and prints one table:
# start-up time to the first exposed main window and peak memory of the
# drill against a minimal Qt window program, the drill's idle processor time
# before Start, during a run and on the finished screen, and the generation
# times per problem type (bench_generation's own table follows).
# Run by hand, never by the tests:
#
#   bench/run.sh [start-up runs, default 10] [seconds per idle phase, default 15]
#
# Everything runs on the offscreen platform with the dummy audio driver; when
# Xvfb and openbox are installed, start-up and idle are measured under Xvfb
# (platform xcb) as well.
set -e
# A desktop session runs a D-Bus session bus. Without one (a bare Xvfb), the
# D-Bus library in Qt and in SDL tries to start one at every program start by
# forking the whole process, a cost no pupil's desktop pays: measure inside a
# session bus of our own, as a desktop would have.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
    exec dbus-run-session -- "$0" "$@"
fi
runs=${1:-10}
phase=${2:-15}
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-bench"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHYAKUMASU_BENCH=ON >/dev/null
cmake --build "$build" --target bench_launch bench_startup bench_loaded bench_minimal bench_idle bench_generation \
      -j"$(nproc)" >/dev/null
bin="$build/bench"

work=$(mktemp -d "${TMPDIR:-/tmp}/hyakumasu-bench.XXXXXX")
xpids=""
cleanup() {
    for p in $xpids; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
cp "$top/sounds/good.wav" "$top/sounds/bad.wav" "$top/sounds/End.mid" "$work/"
cd "$work"
export SDL_AUDIODRIVER=dummy

platforms="offscreen"
if command -v Xvfb >/dev/null && command -v openbox >/dev/null; then
    display=""
    for n in 67 68 69 77 78 79; do
        if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
    done
    if [ -n "$display" ]; then
        Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        xpids="$!"
        for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
        DISPLAY=":$display" openbox >/dev/null 2>&1 &
        xpids="$xpids $!"
        sleep 1
        platforms="offscreen xcb"
    fi
fi

# The medians line of one program in bench_launch's output.
medians() { echo "$1" | grep "^$2 median_ms "; }
field() { echo "$1" | awk -v k="$2" '{ for (i = 1; i < NF; i++) if ($i == k) print $(i + 1) }'; }

table="$work/table"
{
    echo "| measure | platform | drill | minimal Qt window | ratio | goal |"
    echo "|---|---|---:|---:|---:|---|"
} >"$table"
idle="$work/idle"
: >"$idle"
for platform in $platforms; do
    if [ "$platform" = xcb ]; then
        export QT_QPA_PLATFORM=xcb DISPLAY=":$display"
    else
        export QT_QPA_PLATFORM=offscreen
    fi
    # The three programs take turns, run by run.
    launches=$("$bin/bench_launch" "$runs" "$bin/bench_startup" "$bin/bench_loaded" "$bin/bench_minimal" 2>/dev/null)
    drill=$(medians "$launches" "$bin/bench_startup")
    loaded=$(medians "$launches" "$bin/bench_loaded")
    minimal=$(medians "$launches" "$bin/bench_minimal")
    awk -v p="$platform" -v n="$runs" \
        -v dt="$(field "$drill" median_ms)" -v mt="$(field "$minimal" median_ms)" \
        -v ds="$(field "$drill" median_shown_kb)" -v ms="$(field "$minimal" median_shown_kb)" \
        -v dl="$(field "$loaded" median_maxrss_kb)" -v ml="$(field "$minimal" median_maxrss_kb)" 'BEGIN {
        goal = p == "xcb" ? "at most 1.5" : ""
        printf "| start-up to first exposed window, median of %d | %s | %.0f ms | %.0f ms | %.2f | %s |\n", n, p, dt, mt, dt / mt, goal
        printf "| peak memory up to the first exposed window (ru_maxrss), median of %d | %s | %.1f MB | %.1f MB | %.2f | %s |\n", n, p, ds / 1024, ms / 1024, ds / ms, goal
        printf "| peak memory once the end music is loaded (ru_maxrss of the process), median of %d | %s | %.1f MB | %.1f MB | %.2f | |\n", n, p, dl / 1024, ml / 1024, dl / ml
    }' >>"$table"
    "$bin/bench_idle" "$phase" 2>/dev/null | awk -v p="$platform" '/^idle/ {
        phase = ""; for (i = 2; i <= NF - 6; i++) phase = phase (i > 2 ? " " : "") $i
        printf "| idle CPU: %s (%s s) | %s | %s %% of a core | | | under 1 %% |\n", phase, $(NF - 5), p, $(NF - 1)
    }' >>"$idle"
done
cat "$idle" >>"$table"

generation="$work/generation"
"$bin/bench_generation" >"$generation" || true
awk '/largest cpu\/wall/ { printf "| generation: largest processor/wall time over the 16 types | (no window) | %s | | | at most 0.200 |\n", $3 }' \
    "$generation" >>"$table"

echo "$(date '+%Y-%m-%d %H:%M') on $(nproc) processors, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo
cat "$table"
echo
echo "Generation per type (bench_generation):"
echo
sed 's/^/    /' "$generation"
