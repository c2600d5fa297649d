#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (ASan+UBSan) and runs each for a given time.
#   bash scripts/fuzz.sh [seconds per target, default 60] [target ...]   (targets: names in fuzz/corpus)
# Each run starts from the committed seeds (fuzz/corpus/<target>) and the inputs that once failed
# (fuzz/regressions/<target>); new inputs go to build/fuzz/corpus/<target>, a failing input to
# build/fuzz/artifacts/<target>/. Exits non-zero when any target failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
bash "$root/scripts/install-deps.sh" fuzz

build="$root/build/fuzz"
mkdir -p "$build"
# -O1 with assertions on: quicker to build than -O2 and the usual level for fuzzing.
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g" \
  -DVIREON_BUILD_FUZZ=ON -DVIREON_BUILD_TESTS=OFF -DVIREON_BUILD_BENCH=OFF -DVIREON_BUILD_EXAMPLES=OFF \
  > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target fuzz_targets -j "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
[ -x /usr/lib/llvm-14/bin/llvm-symbolizer ] && export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer

round=120
failed=()
for target in "${targets[@]}"; do
  program="$build/out/fuzz_$target"
  [ -x "$program" ] || { echo "no fuzz target '$target'" >&2; exit 2; }
  work="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$work" "$artifacts"
  inputs=("$root/fuzz/corpus/$target")
  [ -d "$root/fuzz/regressions/$target" ] && inputs+=("$root/fuzz/regressions/$target")
  dict=()
  [ -f "$root/fuzz/dict/$target.dict" ] && dict=(-dict="$root/fuzz/dict/$target.dict")
  echo "=== fuzz $target for ${seconds} s ==="
  # Rounds of at most $round s, each a fresh process on the growing corpus: the simulated world keeps
  # every world it ever loaded, so one long process would grow until it hit the memory limit.
  left=$seconds
  : > "$build/$target.log"
  while [ "$left" -gt 0 ]; do
    now=$(( left < round ? left : round ))
    if ! "$program" -max_total_time="$now" -timeout=20 -rss_limit_mb=2560 -max_len=8192 \
         -print_final_stats=1 -artifact_prefix="$artifacts/" "${dict[@]}" "$work" "${inputs[@]}" \
         >> "$build/$target.log" 2>&1; then
      tail -n 60 "$build/$target.log"
      echo "fuzz $target FAILED; input kept in $artifacts (log: $build/$target.log)"
      failed+=("$target")
      break
    fi
    left=$(( left - now ))
  done
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$build/$target.log" | tail -n 2 || true
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets failed: ${failed[*]}"
  exit 1
fi
echo "fuzz: all ${#targets[@]} target(s) ran ${seconds} s without a failure"
