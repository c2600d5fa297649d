#!/usr/bin/env bash
# How much of the locking clang's thread-safety analysis checks: each lock acquisition in camera/,
# discovery/, core/ and feature/ is made, one at a time, to lock nothing, and its translation unit
# is compiled with the project's clang flags (-Wthread-safety -Wthread-safety-beta as errors). A
# mutant that still builds is a lock the analysis cannot see; one whose line says why with a
# comment "// lock unseen: <why>" is counted as explained. The lock types' own code (core/Locks.h,
# core/lifecycle/OwnedMutex.h, core/lifecycle/ProcessEnd.h) is set apart. Not part of CI: run it
# when locks change.
#   bash scripts/lock-mutants.sh [jobs, default 4]
# Builds vireon_core with clang-14 in build/clang first (LOCK_MUTANTS_BUILD names another build).
# Prints each mutant that builds (file:line) and the score per directory; exits non-zero when a
# mutant builds without a reason on its line, or a mutation itself is broken.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-4}
build=${LOCK_MUTANTS_BUILD:-$root/build/clang}

if [ ! -f "$build/compile_commands.json" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVIREON_BUILD_TESTS=OFF -DVIREON_BUILD_BENCH=OFF -DVIREON_BUILD_EXAMPLES=OFF > /dev/null
fi
# The unmutated code must build clean; the build's dependency log says which units read a header.
cmake --build "$build" --target vireon_core_objects -j "$jobs" > /dev/null

results=$(mktemp)
trap 'rm -f "$results"' EXIT
python3 "$root/scripts/lock_mutants.py" list "$build" |
  xargs -P "$jobs" -n 1 python3 "$root/scripts/lock_mutants.py" run "$build" > "$results"

grep -E '^(survived|explained|broken)|stale' "$results" | sort -k2 -V || true
echo
awk '
  { split($2, path, "/"); dir = path[1] "/"; total[dir]++; all++ }
  $1 == "killed"    { killed[dir]++; k++ }
  $1 == "explained" { explained[dir]++; e++ }
  $1 == "survived"  { survived[dir]++; s++ }
  $1 == "broken"    { broken[dir]++; b++ }
  END {
    n = split("camera/ discovery/ core/ feature/", order, " ")
    for (i = 1; i <= n; i++) {
      d = order[i]
      if (total[d])
        printf "%-11s %3d of %3d fail the build (%5.1f %%), %d explained, %d unexplained%s\n", d,
               killed[d], total[d], 100 * killed[d] / total[d], explained[d], survived[d],
               broken[d] ? sprintf(", %d broken", broken[d]) : ""
    }
    printf "%-11s %3d of %3d fail the build (%5.1f %%), %d explained, %d unexplained%s\n", "all",
           k, all, 100 * k / all, e, s, b ? sprintf(", %d broken", b) : ""
    exit (s + b > 0)
  }' "$results"
