#!/usr/bin/env bash
# Sets up, builds and starts VorixNET. Without --hardware, two simulated interfaces start on
# loopback (127.0.0.2 and .3) and discovery is restricted to loopback, so nothing is broadcast
# on real networks; closing the window stops them. With --hardware, discovery uses the
# computer's interfaces (or the Discovery_Interfaces setting of VorixNET.ini).
# Without a display the window runs on a virtual X display (xvfb-run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"
"$root/scripts/build.sh" "$root/build"
bin="$root/build"

start_window() {
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        "$bin/shell/vorixnet" "$@"
    else
        echo "No display found: VorixNET runs on a virtual X display (set DISPLAY to see it)."
        xvfb-run -a "$bin/shell/vorixnet" "$@"
    fi
}

if [ "${1:-}" = "--hardware" ]; then
    shift
    start_window "$@"
    exit
fi

"$bin/devsim/vorix-devsim" --count 2 &
simulator=$!
trap 'kill $simulator 2>/dev/null; wait $simulator 2>/dev/null' EXIT
sleep 0.5
export VORIXNET_DISCOVERY_INTERFACES=127.0.0.1/8
"$bin/vorixctl/vorixctl" list
start_window "$@"
