#!/usr/bin/env bash
# Installs the build into a fresh throw-away root, as a packager would.
# Usage: install.sh BUILD_DIR STAGE PREFIX
set -euo pipefail
build=$1 stage=$2 prefix=$3
rm -rf "$stage"
DESTDIR=$stage cmake --install "$build" --prefix "$prefix"
