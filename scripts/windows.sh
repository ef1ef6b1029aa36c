#!/usr/bin/env bash
# The Windows leg: builds the codec, the rules and qdxtool for 64-bit and
# 32-bit Windows with mingw-w64, checks that they import only system DLLs and
# that the codec DLL exports its C API under plain names, runs the 64-bit
# tests and a black-box qdxtool run under Wine (its files compared byte for
# byte with the Linux qdxtool's on the same inputs), and makes one ZIP per
# architecture. The 32-bit programs are built but not run: this machine's
# kernel runs no 32-bit code.
# Usage: scripts/windows.sh [LINUX_QDXTOOL]   (default: build/cli/qdxtool)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
linux_qdxtool=${1:-$root/build/cli/qdxtool}
jobs=$(nproc 2>/dev/null || echo 2)
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
[[ -x "$linux_qdxtool" ]] || { echo "windows: no Linux qdxtool at $linux_qdxtool" >&2; exit 1; }

fail() {
  echo "windows: $*" >&2
  exit 1
}

# Only these come with every Windows.
system_dlls='^(KERNEL32|msvcrt|SHELL32|ADVAPI32|USER32|WS2_32|bcrypt)\.dll$'

check_imports() {
  local objdump=$1 file=$2 dll
  for dll in $("$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
    [[ "$dll" =~ $system_dlls ]] || fail "$(basename "$file") needs $dll"
  done
}

check_exports() {
  local objdump=$1 dll=$2 exported name
  exported=$("$objdump" -p "$dll" | sed -n 's/^\s*\[\s*[0-9]*\] \([A-Za-z_][A-Za-z0-9_@]*\)$/\1/p')
  for name in $(grep -v '^\s*;' "$root/codec/qdx_codec.def" | grep -v EXPORTS); do
    grep -qx "$name" <<<"$exported" || fail "$(basename "$dll") does not export $name undecorated"
  done
}

check_zip() {
  local zip=$1 entry listing
  listing=$(unzip -l "$zip")
  local entries=(bin/qdxtool.exe bin/qdx_codec.dll lib/qdx_codec.dll.a include/qdx_unit.h share/doc/qdx/qdxtool.txt)
  [[ -f "$root/LICENSE" ]] && entries+=(LICENSE.txt)
  for entry in "${entries[@]}"; do
    grep -q "/$entry\$" <<<"$listing" || fail "$(basename "$zip") lacks $entry"
  done
}

build() {
  local arch=$1 dir=$root/build-windows-$1
  local objdump=$arch-w64-mingw32-objdump
  echo "== Windows $arch: build"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQDX_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch-w64-mingw32.cmake" >/dev/null
  cmake --build "$dir" -j "$jobs"
  check_imports "$objdump" "$dir/cli/qdxtool.exe"
  check_imports "$objdump" "$dir/codec/qdx_codec.dll"
  check_exports "$objdump" "$dir/codec/qdx_codec.dll"
  (cd "$dir" && cpack -G ZIP -B "$dir/package" >/dev/null)
  local zip
  zip=$(ls "$dir"/package/qdx-*-windows-"$arch".zip)
  check_zip "$zip"
  echo "   $zip"
}

# Runs the same qdxtool commands in $1 with the program $2 (and any runner
# before it), recording each exit status, standard output and error, with
# separators written as "/" and line ends as "\n" (standard error is text
# on Windows) so that both systems' records compare.
session() {
  local folder=$1
  shift
  local record=$folder/../$(basename "$folder").record
  run() {
    local status=0
    (cd "$folder" && "$@" >>"$record.out" 2>>"$record.err") || status=$?
    echo "$* -> $status" >>"$record"
  }
  cd "$folder"
  : >"$record"
  run "$@" pack 'plain page.htm' 'café ünïcode.htm' x.js noext
  run "$@" pack 'plain page.htm'                       # the output exists: refused, kept
  run "$@" pack -f 'plain page.htm'
  run "$@" pack -r -o packed tree
  run "$@" unpack -o unpacked 'plain page.qdx' 'café ünïcode.qdx' x.jsz noext.z
  run "$@" unpack -r -o 'tree again' packed
  run "$@" probe 'plain page.qdx' x.js
  run "$@" test 'plain page.qdx' 'café ünïcode.qdx' x.js
  run "$@" info 'café ünïcode.qdx'
  cd - >/dev/null
}

blackbox() {
  local exe=$1 work
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  mkdir -p "$work/input/tree/sub folder/é" && cd "$work/input"
  printf '<html>plain page</html>\n' >'plain page.htm'
  head -c 70000 /dev/zero | tr '\0' 'a' >'café ünïcode.htm'
  printf 'var x = 1;\r\n' >x.js
  : >noext
  printf 'deep\n' >'tree/sub folder/é/ß page.html'
  printf 'top\n' >tree/top.txt
  cd - >/dev/null
  cp -a "$work/input" "$work/linux" && cp -a "$work/input" "$work/windows"

  session "$work/linux" "$linux_qdxtool"
  LC_ALL=C.UTF-8 session "$work/windows" "$wine" "$exe"
  sed -i "s|^$linux_qdxtool ||" "$work/linux.record"
  sed -i "s|^$wine $exe ||" "$work/windows.record"
  local stream
  for stream in out err; do
    tr '\\' '/' <"$work/windows.record.$stream" | tr -d '\r' >"$work/slashes"
    mv "$work/slashes" "$work/windows.record.$stream"
  done

  diff -r "$work/linux" "$work/windows" || fail "qdxtool.exe wrote other files than the Linux qdxtool"
  diff "$work/linux.record" "$work/windows.record" || fail "qdxtool.exe exited otherwise than the Linux qdxtool"
  diff "$work/linux.record.out" "$work/windows.record.out" || fail "qdxtool.exe printed otherwise than the Linux qdxtool"
  diff "$work/linux.record.err" "$work/windows.record.err" || fail "qdxtool.exe reported otherwise than the Linux qdxtool"
  [[ $(grep -c ' -> 0$' "$work/linux.record") -ge 7 ]] || fail "the black-box run itself failed: $(cat "$work/linux.record")"
  echo "   black-box run: $(wc -l <"$work/linux.record") commands, same files, statuses, output and messages"
}

build x86_64
build i686

echo "== Windows x86_64: tests under Wine"
export WINEPREFIX=$root/build-windows-x86_64/wine WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and Wine would ask to fetch them.
export WINEDLLOVERRIDES="mscoree,mshtml="
[[ -d "$WINEPREFIX" ]] || "$wine" wineboot -i >/dev/null 2>&1
for tests in codec/codec_tests rules/rules_tests; do
  "$wine" "$root/build-windows-x86_64/tests/$tests.exe" --gtest_brief=1 || fail "$tests.exe failed"
done
blackbox "$root/build-windows-x86_64/cli/qdxtool.exe"
echo "== Windows leg passed"
