#!/usr/bin/env bash
# Builds the decoder's fuzz target with clang, writes a fresh seed corpus and
# fuzzes for SECONDS seconds. Exits non-zero on any finding: a crash, a
# sanitizer report, a failed check, a leak, a timeout or running out of memory.
# The input behind a finding lands in fuzz/artifacts/; inputs that reach new
# code are kept in fuzz/corpus/ for later runs.
# Usage: fuzz/run.sh SECONDS      (QDX_FUZZ_BUILD_DIR picks another build folder)
set -euo pipefail
seconds=${1:?usage: fuzz/run.sh SECONDS}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QDX_FUZZ_BUILD_DIR:-$root/build-fuzz}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQDX_FUZZ=ON -DQDX_GUI=OFF -DQDX_TESTS=OFF -DQDX_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target decode_fuzz make_fuzz_seeds

# A folder per run, so runs sharing the build folder don't trip over each other.
run=$(mktemp -d "$build/fuzz-run.XXXXXX")
trap 'rm -rf "$run"' EXIT
mkdir -p "$run/seeds" "$run/tmp" "$root/fuzz/corpus" "$root/fuzz/artifacts"
"$build/fuzz/make_fuzz_seeds" "$run/seeds"

status=0
TMPDIR="$run/tmp" \
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/fuzz/decode_fuzz" -max_len=70000 -timeout=10 -max_total_time="$seconds" \
    -print_final_stats=1 -artifact_prefix="$root/fuzz/artifacts/" \
    "$root/fuzz/corpus" "$run/seeds" || status=$?
if ((status != 0)); then
  echo "fuzz: finding (exit $status); the input is in $root/fuzz/artifacts/" >&2
  exit "$status"
fi
echo "fuzz: no findings in $seconds seconds"
