#!/usr/bin/env bash
# Sets up, builds and runs every test: scripts/test.sh [DIR] [cmake options...]
# Fixed-port tests (test_fixedport_*) use the devices' ports on loopback and share a ctest
# resource lock, so they never run at the same time; everything else runs in parallel.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"
dir=${1:-"$root/build"}
shift || true
"$root/scripts/build.sh" "$dir" "$@"
# Discovery in tests is restricted to loopback; the namespace test sets its own.
export VORIXNET_DISCOVERY_INTERFACES=127.0.0.1/8
# VORIX_CTEST_EXCLUDE (a ctest -E pattern) leaves tests out, e.g. the long real-time tables in
# the sanitizer stages of CI.
exclude=()
[ -z "${VORIX_CTEST_EXCLUDE:-}" ] || exclude=(-E "$VORIX_CTEST_EXCLUDE")
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" "${exclude[@]}"
