#!/usr/bin/env bash
# Installs what qdx needs, builds it and runs every test: the normal build,
# the non-GUI tests under AddressSanitizer + UndefinedBehaviorSanitizer, and a
# short fuzz run of the decoder, and the Windows builds with their tests under
# Wine (scripts/windows.sh). Fails when any of them fails, and when either
# build warns (warnings are errors there).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

bash "$root/scripts/deps.sh" test

echo "== build and test"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQDX_WERROR=ON
cmake --build "$root/build" -j "$jobs"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

echo "== sanitizers (non-GUI tests)"
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQDX_GUI=OFF -DQDX_BENCH=OFF -DQDX_SANITIZE=ON -DQDX_WERROR=ON
cmake --build "$root/build-asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"

echo "== fuzz smoke"
bash "$root/fuzz/run.sh" "${QDX_FUZZ_SECONDS:-30}"

echo "== Windows (cross-built, run under Wine)"
bash "$root/scripts/windows.sh" "$root/build/cli/qdxtool"

echo "== all tests passed"
