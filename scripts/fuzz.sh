#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time on a copy of its
# seed corpus: scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
dir="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORIX_FUZZ=ON -DVORIX_TESTS=OFF -DVORIX_BENCH=OFF >/dev/null
ninja -C "$dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in "$dir"/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="$work/${name#fuzz_}"
    mkdir -p "$corpus"
    cp -r "$root/fuzz/corpus/${name#fuzz_}/." "$corpus/" 2>/dev/null || true
    echo "== $name: ${seconds}s"
    "$target" -max_total_time="$seconds" -print_final_stats=0 "$corpus" 2>"$work/$name.log" ||
        { tail -n 40 "$work/$name.log"; exit 1; }
    grep -E '^Done|^#[0-9]+.*DONE' "$work/$name.log" | tail -n 1 || true
done
