#!/usr/bin/env bash
# Sets up, builds and starts VorixNET's tools. Without --hardware, three simulated interfaces
# start on loopback (127.0.0.2..4) and discovery is restricted to loopback, so nothing is
# broadcast on real networks. With --hardware, discovery uses the computer's interfaces (or
# the Discovery_Interfaces setting).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"
"$root/scripts/build.sh" "$root/build"
bin="$root/build"

if [ "${1:-}" = "--hardware" ]; then
    exec "$bin/vorixctl/vorixctl" list
fi

"$bin/devsim/vorix-devsim" --count 3 &
simulator=$!
trap 'kill $simulator 2>/dev/null; wait $simulator 2>/dev/null' EXIT
sleep 0.5
export VORIXNET_DISCOVERY_INTERFACES=127.0.0.1/8
"$bin/vorixctl/vorixctl" list
