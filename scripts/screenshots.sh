#!/usr/bin/env bash
# Regenerates the pictures of the window in docs/screenshots from the window tests (Qt's
# off-screen platform, simulated interfaces on loopback): scripts/screenshots.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-"$root/build"}
"$root/scripts/build.sh" "$dir" >/dev/null
mkdir -p "$root/docs/screenshots"
export VORIXNET_DISCOVERY_INTERFACES=127.0.0.1/8
VORIX_SCREENSHOT_DIR="$root/docs/screenshots" QT_QPA_PLATFORM=offscreen \
    "$dir/tests/shell_window_fixedport_tests" --gtest_brief=1
ls "$root/docs/screenshots"
