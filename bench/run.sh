#!/usr/bin/env bash
# Builds codec_bench (Release) into build-bench, runs it with repetitions in
# random order and prints, per page size, the codec's time over the floor's
# (zlib used directly), from the medians of wall and CPU time.
# Usage: bench/run.sh [google-benchmark options]
#        (QDX_BENCH_BUILD_DIR picks another build folder; QDX_BENCH_REPETITIONS, default 15)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QDX_BENCH_BUILD_DIR:-$root/build-bench}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQDX_BENCH=ON -DQDX_GUI=OFF -DQDX_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target codec_bench

results="$build/codec_bench.json"
"$build/bench/codec_bench" --benchmark_repetitions="${QDX_BENCH_REPETITIONS:-15}" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out="$results" --benchmark_out_format=json "$@"

python3 - "$results" <<'PY'
import json, sys
medians = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median" and not b.get("error_occurred"):
        name, size = b["run_name"].split("/")
        medians[(name, int(size))] = b
print()
print("| direction | page | codec wall | zlib wall | wall ratio | codec CPU | zlib CPU | CPU ratio |")
print("|---|---:|---:|---:|---:|---:|---:|---:|")
for direction, codecName, floorName in (("pack", "PackCodec", "PackZlib"), ("unpack", "UnpackCodec", "UnpackZlib"),
                                        ("unpack, one pass", "UnpackOnePass", "UnpackZlib")):
    for size in sorted({s for (name, s) in medians if name != "UnpackChunks"}):
        codec, floor = medians.get((codecName, size)), medians.get((floorName, size))
        if not codec or not floor:
            print(f"| {direction} | {size // 1024} KiB | missing | | | | | |")
            continue
        unit = codec["time_unit"]
        print(f"| {direction} | {size // 1024} KiB "
              f"| {codec['real_time']:.0f} {unit} | {floor['real_time']:.0f} {unit} "
              f"| {codec['real_time'] / floor['real_time']:.3f} "
              f"| {codec['cpu_time']:.0f} {unit} | {floor['cpu_time']:.0f} {unit} "
              f"| {codec['cpu_time'] / floor['cpu_time']:.3f} |")
tiny, wide = medians.get(("UnpackChunks", 1)), medians.get(("UnpackChunks", 65535))
if tiny and wide:
    print()
    print("| 64 MiB stream, callback | size field 1 (17-byte chunks) | size field 65535 (65551) | ratio |")
    print("|---|---:|---:|---:|")
    for kind, key in (("wall", "real_time"), ("CPU", "cpu_time")):
        print(f"| {kind} | {tiny[key]:.0f} {tiny['time_unit']} | {wide[key]:.0f} {wide['time_unit']} "
              f"| {tiny[key] / wide[key]:.3f} |")
PY
