#!/usr/bin/env bash
# Builds window_bench (Release) into build-window-bench, makes its files once
# (a 5 MB line and a 250 MiB container, not kept in the repository), runs each
# step in a fresh process RUNS times and prints the medians. Given a commit,
# also builds that commit's window with this benchmark and runs both in turn,
# so the ratios come from one run.
# Usage: bench/window_bench.sh [BASE-COMMIT]
#        (QDX_BENCH_BUILD_DIR picks another build folder; RUNS, default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QDX_BENCH_BUILD_DIR:-$root/build-window-bench}
base=${1:-}
runs=${RUNS:-5}
export QT_QPA_PLATFORM=offscreen

configure_and_build() {  # source folder, build folder (a configured one is kept as it is)
  [[ -f $2/CMakeCache.txt ]] ||
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQDX_BENCH=ON -DQDX_TESTS=OFF >/dev/null
  cmake --build "$2" -j 2 --target window_bench
}

configure_and_build "$root" "$build/new"
kinds=(new)
if [[ -n $base ]]; then
  # The base commit's sources with today's benchmark beside them.
  rm -rf "$build/base-src" && mkdir -p "$build/base-src"
  git -C "$root" archive "$base" | tar -x -C "$build/base-src"
  cp "$root/bench/window_bench.cpp" "$root/bench/CMakeLists.txt" "$build/base-src/bench/"
  configure_and_build "$build/base-src" "$build/base"
  kinds=(base new)
fi

data=$build/data
if [[ ! -f $data/large.qdx ]]; then
  mkdir -p "$data"
  "$build/new/bench/window_bench" make "$data"
fi

results=$build/results.txt
: >"$results"
for ((run = 1; run <= runs; run++)); do
  for kind in "${kinds[@]}"; do
    for step in "keys $data/line.js" "open $data/large.qdx"; do
      # shellcheck disable=SC2086
      "$build/$kind/bench/window_bench" $step | sed "s/^/$kind /" >>"$results"
    done
  done
done

python3 - "$results" "${kinds[@]}" <<'PY'
import statistics, sys
values, units = {}, {}
for line in open(sys.argv[1]):
    parts = line.split()
    if len(parts) == 4 and parts[1] != "message:":
        kind, name, value, unit = parts
        values.setdefault((kind, name), []).append(float(value))
        units[name] = unit
kinds = sys.argv[2:]
print()
print("| step | " + " | ".join(kinds) + (" | new / base |" if len(kinds) == 2 else " |"))
print("|---" * (len(kinds) + 1 + (len(kinds) == 2)) + "|")
for name in units:
    medians = [statistics.median(values.get((k, name), [float("nan")])) for k in kinds]
    row = f"| {name} | " + " | ".join(f"{m:.1f} {units[name]}" for m in medians)
    if len(kinds) == 2:
        row += f" | {medians[1] / medians[0]:.3f}" if medians[0] else " | -"
    print(row + " |")
PY
