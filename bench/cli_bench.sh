#!/usr/bin/env bash
# qdxtool pack/unpack against pigz -z and Python's zlib module on the same tree
# of 2,000 HTML-like pages (1 to 60 KiB, the same every run).
#
#   bench/cli_bench.sh            builds qdxtool (Release) and prints markdown tables
#   BUILD_DIR=... RUNS=... PAGES=...  override the build folder, runs per command, page count
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-cli-bench}
runs=${RUNS:-10}
pages=${PAGES:-2000}

for tool in pigz hyperfine python3 cmake; do
  command -v "$tool" >/dev/null || { echo "cli_bench: $tool is missing (run scripts/deps.sh)" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQDX_GUI=OFF -DQDX_TESTS=OFF -DQDX_BENCH=OFF >/dev/null
cmake --build "$build" --target qdxtool >/dev/null
qdxtool=$build/cli/qdxtool

data=$build/cli-bench-data
rm -rf "$data"
mkdir -p "$data"
python3 "$root/bench/make_pages.py" "$data/pages" "$pages"
# Inputs for the unpack runs, made once by each tool.
"$qdxtool" pack -q -r -o "$data/qdx" "$data/pages"
python3 "$root/bench/zlib_peer.py" pack "$data/pages" "$data/zz"
peer="python3 $root/bench/zlib_peer.py"
files_in() { echo "find $1 -type f -name '$2' -print0 | xargs -0"; }

echo "pages: $(find "$data/pages" -type f | wc -l) files, $(du -sh --apparent-size "$data/pages" | cut -f1)" \
     "($(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'))"

hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$build/cli_bench_pack.json" \
  -n 'qdxtool pack -j 1' --prepare "rm -rf $data/out" "$qdxtool pack -q -r -j 1 -o $data/out $data/pages" \
  -n 'qdxtool pack -j 2' --prepare "rm -rf $data/out" "$qdxtool pack -q -r -j 2 -o $data/out $data/pages" \
  -n 'pigz -z -k -p 1' --prepare "find $data/pages -name '*.zz' -delete" "$(files_in "$data/pages" '*.htm') pigz -z -k -p 1" \
  -n 'pigz -z -k (2 threads)' --prepare "find $data/pages -name '*.zz' -delete" "$(files_in "$data/pages" '*.htm') pigz -z -k -p 2" \
  -n 'python zlib' --prepare "rm -rf $data/out" "$peer pack $data/pages $data/out"

hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$build/cli_bench_unpack.json" \
  -n 'qdxtool unpack -j 1' --prepare "rm -rf $data/out" "$qdxtool unpack -q -r -j 1 -o $data/out $data/qdx" \
  -n 'qdxtool unpack -j 2' --prepare "rm -rf $data/out" "$qdxtool unpack -q -r -j 2 -o $data/out $data/qdx" \
  -n 'pigz -d -z -k' --prepare "find $data/zz -type f ! -name '*.zz' -delete" "$(files_in "$data/zz" '*.zz') pigz -d -k" \
  -n 'python zlib' --prepare "rm -rf $data/out" "$peer unpack $data/zz $data/out"

find "$data/pages" -name '*.zz' -delete
echo
# Wall time is what a user waits; CPU time (user + system) stays comparable
# when other work shares the machine.
python3 - "$build/cli_bench_pack.json" "$build/cli_bench_unpack.json" <<'PY'
import json, sys
for title, path in zip(("pack", "unpack"), sys.argv[1:]):
    results = json.load(open(path))["results"]
    fastest = min(r["user"] + r["system"] for r in results)
    print("\n### %s\n" % title)
    print("| command | wall mean [s] | wall min [s] | CPU user+sys [s] | CPU relative |")
    print("|:---|---:|---:|---:|---:|")
    for r in results:
        cpu = r["user"] + r["system"]
        print("| `%s` | %.3f ± %.3f | %.3f | %.3f | %.2f |" % (
            r["command"], r["mean"], r["stddev"] or 0.0, r["min"], cpu, cpu / fastest))
PY
