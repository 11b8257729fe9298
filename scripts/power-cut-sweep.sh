#!/usr/bin/env bash
# Power cuts at every exchange (or every STRIDE-th) of a DataSet write, a write of the animation
# area and a firmware update, each with every kind of cut that can make a difference there. The
# device runs in-process in virtual time (no sockets, no waiting); reports the duration.
#   scripts/power-cut-sweep.sh [BUILD_DIR] [STRIDE]
# LOOPBACK=1 runs the real-time check over loopback as well: every row of the moments table and
# the same sweep there (hours at stride 1); it takes the machine-wide network lock.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
stride=${2:-1}
export VORIXNET_DISCOVERY_INTERFACES=127.0.0.1/8
export VORIX_POWER_CUT_STRIDE=$stride
start=$(date +%s)
"$build/tests/maintenance_tests" --gtest_filter='PowerCutSweepInVirtualTime.*'
echo "power-cut sweep in virtual time, stride $stride: $(($(date +%s) - start)) s"
if [ "${LOOPBACK:-0}" = 1 ]; then
    start=$(date +%s)
    VORIX_POWER_CUT_ALL=1 flock /tmp/vorix-network.lock "$build/tests/maintenance_fixedport_tests" \
        --gtest_filter='Moments/PowerCutTable.*:PowerCutSweep.*'
    echo "power-cut sweep over loopback, stride $stride: $(($(date +%s) - start)) s"
fi
