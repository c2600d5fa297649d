#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks what landed there, and builds and runs an
# outside program against it, once through the CMake package and once through pkg-config.
#   install_test.sh <build dir> <consumer source dir> <C++ compiler>
set -euo pipefail
build=$1 consumer=$2 cxx=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
libdir=$(dirname "$(find "$prefix" -name 'libvireon_core.so' -print -quit)")
[ -n "$libdir" ] || { echo "libvireon_core.so not installed"; exit 1; }
for file in libvireon_core.so libtarvex2_genicam.so libmurmelkit.so pkgconfig/vireon.pc pkgconfig/tarvex2_genicam.pc \
            cmake/Vireon/VireonConfig.cmake cmake/Vireon/VireonConfigVersion.cmake; do
  [ -e "$libdir/$file" ] || { echo "missing $libdir/$file"; exit 1; }
done
# The version links: name -> soname -> real file.
[ "$(readlink "$libdir/libvireon_core.so")" = libvireon_core.so.1 ] || { echo "bad link libvireon_core.so"; exit 1; }
[ -L "$libdir/libvireon_core.so.1" ] && [ -f "$libdir/$(readlink "$libdir/libvireon_core.so.1")" ] \
  || { echo "bad link libvireon_core.so.1"; exit 1; }
[ -f "$prefix/include/vireon/vireon.h" ] || { echo "public headers missing"; exit 1; }
# The stand-in's control header, which the README offers for unplugging and replugging cameras:
# installed, usable on its own, and its functions found in the installed stand-in.
[ -f "$prefix/include/tarvex2/sim.h" ] || { echo "tarvex2/sim.h not installed"; exit 1; }
"$cxx" -std=c++17 -I"$prefix/include" -o "$work/sim_user" "$consumer/sim_user.cpp" -L"$libdir" -ltarvex2_genicam \
  -Wl,-rpath,"$libdir"
"$work/sim_user" || { echo "tarvex2/sim.h program failed"; exit 1; }

echo "--- CMake package"
cmake -S "$consumer" -B "$work/cmake-build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" > "$work/configure.log" || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/cmake-build"
"$work/cmake-build/vireon_consumer" "$work/cmake.log"
"$work/cmake-build/vireon_sim_consumer"
"$work/cmake-build/tarvex2_sim_user"

echo "--- pkg-config"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046
"$cxx" -std=c++17 -o "$work/pc-consumer" "$consumer/main.cpp" $(pkg-config --cflags --libs vireon)
LD_LIBRARY_PATH="$(pkg-config --variable=libdir vireon)" "$work/pc-consumer" "$work/pc.log"
# A program that also drives the simulated world links its library too, as the README's line does.
# shellcheck disable=SC2046
"$cxx" -std=c++17 -o "$work/pc-sim-consumer" "$consumer/sim_main.cpp" \
  $(pkg-config --cflags --libs vireon tarvex2_genicam) -Wl,-rpath,"$(pkg-config --variable=libdir vireon)"
"$work/pc-sim-consumer"
# shellcheck disable=SC2046
"$cxx" -std=c++17 -o "$work/pc-sim-user" "$consumer/sim_user.cpp" $(pkg-config --cflags --libs tarvex2_genicam) \
  -Wl,-rpath,"$(pkg-config --variable=libdir tarvex2_genicam)"
"$work/pc-sim-user"
echo "install test passed"
