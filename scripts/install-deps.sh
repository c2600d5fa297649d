#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the demo need.
# Extra groups on request: "clang" (clang++-14, which the public-header test compiles with), "fuzz"
# (clang with libFuzzer and the sanitizer runtimes, llvm-symbolizer), "docs" (doxygen).
set -euo pipefail
packages=(g++ cmake ninja-build pkg-config
  libboost-dev libboost-thread-dev libboost-regex-dev libboost-filesystem-dev libboost-system-dev libboost-chrono-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev googletest libbenchmark-dev)
for group in "$@"; do
  case "$group" in
    clang) packages+=(clang-14) ;;
    fuzz) packages+=(clang-14 libclang-rt-14-dev llvm-14) ;;
    docs) packages+=(doxygen) ;;
    *) echo "install-deps.sh: unknown group '$group' (clang, fuzz, docs)" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
