#!/usr/bin/env bash
# Installs, configures, builds and runs every test: a normal build, again under
# AddressSanitizer + UndefinedBehaviorSanitizer, and the threaded suites under ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# clang: the public headers are also compiled with it, as applications built with clang do.
bash "$root/scripts/install-deps.sh" clang
jobs=$(nproc)
common=(-G Ninja -DVIREON_WERROR=ON)

run_pass() {
  local name=$1 target=$2; shift 2
  local build="$root/build/test-$name"
  echo "=== $name build ==="
  mkdir -p "$build"
  cmake -S "$root" -B "$build" "${common[@]}" "$@" > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
  cmake --build "$build" --target "$target" -j "$jobs"
  echo "=== $name tests ==="
  local label=()
  [ "$target" = threaded_tests ] && label=(-L threaded)
  ctest --test-dir "$build" -j "$jobs" --output-on-failure "${label[@]}"
}

run_pass normal all -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_pass asan all -DCMAKE_BUILD_TYPE=Debug -DVIREON_SANITIZE=address -DVIREON_BUILD_BENCH=OFF -DVIREON_BUILD_EXAMPLES=OFF
run_pass tsan threaded_tests -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIREON_SANITIZE=thread -DVIREON_BUILD_BENCH=OFF -DVIREON_BUILD_EXAMPLES=OFF
