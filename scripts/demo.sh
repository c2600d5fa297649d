#!/usr/bin/env bash
# Installs, configures, builds and runs the demo on the simulated default camera world.
# Exits non-zero when the demo received no image. The build runs CMAKE_BUILD_PARALLEL_LEVEL jobs at
# once (default: one per core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build="$root/build/demo"
mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVIREON_BUILD_TESTS=OFF -DVIREON_BUILD_BENCH=OFF > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target vireon_demo -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
"$build/out/vireon_demo" "$@"
