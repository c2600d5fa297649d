#!/usr/bin/env bash
# Compiles public_header_use.cpp as an application would, with -Wall -Wextra -Wpedantic -Werror in
# C++17 and C++20: with clang++-14 (its C++20 warnings differ from g++'s) and with the build's compiler.
# Given the library, it also builds string_comparison.cpp against it with the same flags and runs it.
#   compile_public_headers.sh <include dir> <C++ compiler of the build> [<vireon_core shared library>]
# Exits 77 (skipped) when clang++-14 is not installed: `bash scripts/install-deps.sh clang` installs it.
set -euo pipefail
include=$1 cxx=$2 library=${3:-}
here=$(dirname "$0")
flags=(-Wall -Wextra -Wpedantic -Werror -I"$include")
programs=$(mktemp -d)
trap 'rm -rf "$programs"' EXIT
failed=0
compile() {
  local compiler=$1 standard=$2
  if "$compiler" "-std=$standard" "${flags[@]}" -fsyntax-only "$here/public_header_use.cpp"; then
    echo "ok: $compiler -std=$standard"
  else
    echo "FAILED: $compiler -std=$standard"
    failed=1
  fi
  [ -n "$library" ] || return 0
  local program=$programs/string_comparison
  if "$compiler" "-std=$standard" "${flags[@]}" "$here/string_comparison.cpp" -o "$program" "$library" \
       "-Wl,-rpath,$(dirname "$library")" && "$program"; then
    echo "ok: string comparison, $compiler -std=$standard"
  else
    echo "FAILED: string comparison, $compiler -std=$standard"
    failed=1
  fi
}
for standard in c++17 c++20; do
  compile "$cxx" "$standard"
done
if ! command -v clang++-14 > /dev/null; then
  echo "SKIPPED: clang++-14 is not installed (bash scripts/install-deps.sh clang)"
  [ "$failed" = 0 ] && exit 77
  exit 1
fi
for standard in c++17 c++20; do
  compile clang++-14 "$standard"
done
exit "$failed"
