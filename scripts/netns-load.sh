#!/usr/bin/env bash
# Runs a load program against simulated devices in a network namespace of their own, joined to
# this one by a veth pair on 198.18.0.0/24 (the client 198.18.0.1, the devices 198.18.0.2 on),
# so that delivering into the simulator's sockets is charged to the simulator, not the client
# as on loopback. Needs root; touches no existing interface, and removes the namespace and the
# pair however it ends.
#
#   scripts/netns-load.sh [-d DEVICES] [-k ,KEY=VALUE...] BUILD_DIR PROGRAM [ARGS...]
#   e.g. scripts/netns-load.sh build-release load_idle 10
# DEVICES (16) must match what PROGRAM opens; -k adds device keys as the program would
# (load_streaming with plain frames: -k ,app-date=2013011200).
set -euo pipefail

devices=16
keys=""
while getopts "d:k:" option; do
    case $option in
        d) devices=$OPTARG ;;
        k) keys=$OPTARG ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if [[ $# -lt 2 ]]; then
    sed -n '2,11p' "$0" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
program=$2
shift 2
if ((devices < 1 || devices > 200)); then
    echo "netns-load: 1..200 devices" >&2
    exit 2
fi

namespace=vorix-load-$$
client_side=vxl$$c
device_side=vxl$$d
simulator=""
log=$(mktemp)

cleanup() {
    if [[ -n $simulator ]]; then
        kill "$simulator" 2>/dev/null || true
        wait "$simulator" 2>/dev/null || true
        grep -i "sample blocks" "$log" | sed 's/^/  simulator: /' || true
    fi
    ip netns delete "$namespace" 2>/dev/null || true  # takes the pair with it
    ip link delete "$client_side" 2>/dev/null || true
    rm -f "$log"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

ip netns add "$namespace"
ip link add "$client_side" type veth peer name "$device_side" netns "$namespace"
ip address add 198.18.0.1/24 dev "$client_side"
ip link set "$client_side" up
ip netns exec "$namespace" ip link set lo up
arguments=()
for ((i = 0; i < devices; ++i)); do
    address=198.18.0.$((i + 2))
    ip netns exec "$namespace" ip address add "$address/24" dev "$device_side"
    arguments+=(--device "address=$address$keys")
done
ip netns exec "$namespace" ip link set "$device_side" up

ip netns exec "$namespace" "$build/devsim/vorix-devsim" "${arguments[@]}" >"$log" 2>&1 &
simulator=$!
for ((waited = 0; waited < 100; ++waited)); do
    grep -q "Ctrl-C stops" "$log" && break
    if ! kill -0 "$simulator" 2>/dev/null; then
        cat "$log" >&2
        exit 1
    fi
    sleep 0.1
done
grep -q "Ctrl-C stops" "$log" || { cat "$log" >&2; exit 1; }

VORIXNET_DISCOVERY_INTERFACES=198.18.0.1/24 VORIX_LOAD_DEVICES_FROM=198.18.0.2 \
    "$build/bench/$program" "$@"
