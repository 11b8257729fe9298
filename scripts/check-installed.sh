#!/usr/bin/env bash
# After the package is installed: every program starts from its installed path. The windows run
# on Qt's off-screen platform; discovery stays on loopback.
set -euo pipefail
export VORIXNET_DISCOVERY_INTERFACES=127.0.0.1/8
for program in vorixnet vorixctl vorix-devsim Rekindo; do
    path=$(command -v "$program")
    case "$path" in /usr/bin/*) ;; *) echo "$program is not installed in /usr/bin ($path)"; exit 1 ;; esac
    "$path" --version
done
man -w vorixctl >/dev/null
# The window runs until it is stopped: still running after three seconds counts as started.
status=0
QT_QPA_PLATFORM=offscreen timeout 3 vorixnet -DEFAULT_TAB Firmware >/dev/null 2>&1 || status=$?
[ "$status" -eq 124 ] || { echo "vorixnet ended early with status $status"; exit 1; }
# Rekindo waits five seconds, starts the editor beside it (absent here) and ends by itself.
QT_QPA_PLATFORM=offscreen timeout 15 Rekindo
# The simulator and vorixctl find each other on loopback.
vorix-devsim --device address=127.0.0.2,name=Installed >/dev/null &
simulator=$!
trap 'kill $simulator 2>/dev/null || true' EXIT
sleep 1
vorixctl list | grep -q Installed
echo "installed programs start"
