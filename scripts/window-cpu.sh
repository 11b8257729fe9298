#!/usr/bin/env bash
# CPU of each thread of the window program, offscreen, with three simulated devices on loopback
# and the Firmware page shown, over a quiet stretch; the window thread is the process's first.
# Uses the devices' fixed ports: run it under the machine-wide lock.
#
#   flock /tmp/vorix-network.lock scripts/window-cpu.sh BUILD_DIR [SECONDS=20]
set -uo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-20}
home=$(mktemp -d)
simulator=""
window=""
cleanup() {
    [[ -n $window ]] && { kill "$window" 2>/dev/null; wait "$window" 2>/dev/null; }
    [[ -n $simulator ]] && { kill "$simulator" 2>/dev/null; wait "$simulator" 2>/dev/null; }
    rm -rf "$home"
}
trap cleanup EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config QT_QPA_PLATFORM=offscreen
export VORIXNET_DISCOVERY_INTERFACES=127.0.0.1/8
"$build/devsim/vorix-devsim" --device address=127.0.0.2 --device address=127.0.0.3 \
    --device address=127.0.0.4 >"$home/devsim.log" 2>&1 &
simulator=$!
sleep 0.5
cd "$home" || exit 1
"$build/shell/app/vorixnet" -DEFAULT_TAB Firmware >"$home/window.log" 2>&1 &
window=$!
sleep 5  # start-up, discovery and the opens
if ! kill -0 "$window" 2>/dev/null; then
    echo "vorixnet ended:" >&2
    cat "$home/window.log" >&2
    exit 1
fi
# Per thread: id, name, nanoseconds on the CPU, voluntary context switches (wakes).
snapshot() {
    for task in /proc/"$window"/task/*; do
        echo "$(basename "$task") $(tr ' ' _ <"$task/comm") $(cut -d' ' -f1 "$task/schedstat")" \
            "$(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status")"
    done | sort
}
snapshot >"$home/before"
start=$(date +%s%N)
sleep "$seconds"
snapshot >"$home/after"
wall=$(($(date +%s%N) - start))
echo "threads of vorixnet over $((wall / 1000000)) ms (load $(cut -d' ' -f1 /proc/loadavg)):"
join "$home/before" "$home/after" | awk -v wall="$wall" -v first="$window" '{
    printf "  %-8s %-16s %6.3f%% of one core, %5.1f wakes/s%s\n", $1, $2, 100 * ($6 - $3) / wall,
        ($7 - $4) / (wall / 1e9), $1 == first ? "  (window thread)" : ""
}'
