#!/usr/bin/env bash
# Builds the Debian package: the programs alone, with Debian's hardening and
# optimisation flags (dpkg-buildflags), in a build folder of their own.
# Usage: scripts/package.sh [BUILD_DIR [CMAKE_OPTION...]]   (BUILD_DIR: build-deb/)
# Prints the path of the package it made, which lies in BUILD_DIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-deb}
shift || true

bash "$root/scripts/deps.sh" package >&2

# Every hardening feature, bindnow and PIE included. dpkg-buildflags maps
# source paths relative to the folder it runs in: the source tree.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { (cd "$root" && dpkg-buildflags --get "$1"); }
cppflags=$(flags CPPFLAGS)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQDX_TESTS=OFF -DQDX_BENCH=OFF \
  "-DCMAKE_C_FLAGS=$cppflags $(flags CFLAGS)" \
  "-DCMAKE_CXX_FLAGS=$cppflags $(flags CXXFLAGS)" \
  "-DCMAKE_EXE_LINKER_FLAGS=$(flags LDFLAGS)" \
  "$@" >&2
cmake --build "$build" >&2
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >&2)
ls "$build"/*.deb
