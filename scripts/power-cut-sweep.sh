#!/usr/bin/env bash
# Power cuts at every exchange (or every STRIDE-th) of a DataSet write and a firmware update,
# each with every kind of cut, plus every row of the moments table; reports the duration.
#   scripts/power-cut-sweep.sh [BUILD_DIR] [STRIDE]
# Uses the devices' fixed ports: it takes the machine-wide network lock.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
stride=${2:-1}
export VORIXNET_DISCOVERY_INTERFACES=127.0.0.1/8
export VORIX_POWER_CUT_ALL=1
export VORIX_POWER_CUT_STRIDE=$stride
start=$(date +%s)
flock /tmp/vorix-network.lock "$build/tests/maintenance_fixedport_tests" \
    --gtest_filter='Moments/PowerCutTable.*:PowerCutSweep.*'
echo "power-cut sweep, stride $stride: $(( $(date +%s) - start )) s"
