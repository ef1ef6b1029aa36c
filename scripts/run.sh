#!/usr/bin/env bash
# Installs what qdx needs to build and run, builds the two programs (Release)
# into build-run/ and starts the editor.
# Usage: scripts/run.sh [FILE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-run

# Said first, before minutes of installing and building.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && "${QT_QPA_PLATFORM:-}" != offscreen ]]; then
  echo "run: no display to show the window on." >&2
  echo "run: try 'xvfb-run scripts/run.sh${1:+ $1}', or qdxtool, the converter, which needs none:" >&2
  echo "run:   bash $root/scripts/deps.sh run" >&2
  echo "run:   cmake -S $root -B $build -G Ninja -DQDX_TESTS=OFF -DQDX_BENCH=OFF" >&2
  echo "run:   cmake --build $build --target qdxtool && $build/cli/qdxtool --help" >&2
  exit 1
fi

bash "$root/scripts/deps.sh" run
# The programs only: no tests or benchmarks, so no test toolchain either.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQDX_TESTS=OFF -DQDX_BENCH=OFF >/dev/null
cmake --build "$build" --target qdx qdxtool
exec "$build/app/qdx" "$@"
