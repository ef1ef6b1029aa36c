#!/usr/bin/env bash
# Installs what qdx needs, builds it (Release) into build/ and starts the editor.
# Usage: scripts/run.sh [FILE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && "${QT_QPA_PLATFORM:-}" != offscreen ]]; then
  echo "run: no display to show the window on." >&2
  echo "run: try 'xvfb-run $root/build/app/qdx ${1:-}', or the converter: $root/build/cli/qdxtool --help" >&2
  exit 1
fi
exec "$root/build/app/qdx" "$@"
