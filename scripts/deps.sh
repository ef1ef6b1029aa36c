#!/usr/bin/env bash
# Installs the Debian packages qdx needs. Does nothing when they are there.
# Usage: scripts/deps.sh [run|package|test]
#   run      what building and running qdx and qdxtool need (scripts/run.sh)
#   package  that and what building the Debian package needs (scripts/package.sh)
#   test     all that and what the tests, sanitizer and fuzz runs, benchmarks
#            and the package checks need (scripts/test.sh, CI); the default
# QDX_DEPS_LOCK_TIMEOUT: seconds to wait for another package manager (600).

run_packages=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libdeflate-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libqt6svg6 librsvg2-bin fonts-dejavu-core xdg-utils
)
package_packages=(dpkg-dev file)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth
  pigz hyperfine python3
  desktop-file-utils libxml2-utils shared-mime-info libfile-mimeinfo-perl libglib2.0-bin man-db
  lintian imagemagick xdotool
  # The Windows builds and their tests under Wine (scripts/windows.sh).
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev wine64 googletest
)

# True when a package's dpkg-query ${Status} ("want flag state") says its files
# are in place. Pending or awaited triggers only refresh caches of other
# packages (menus, icons, man pages); the package itself is usable.
status_is_installed() {
  local want flag state
  read -r want flag state <<<"$1"
  [[ $flag == ok && ($state == installed || $state == triggers-pending || $state == triggers-awaited) ]]
}

# True when apt-get's error output ($1) says another package manager holds
# its lock (dpkg's, or the package lists' during an update).
apt_lock_busy() {
  grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock (the administration )?directory' <<<"$1"
}

# Runs apt-get with the given arguments. While another package manager holds
# the lock it says so once and tries again, for QDX_DEPS_LOCK_TIMEOUT seconds.
apt_get_waiting() {
  local timeout=${QDX_DEPS_LOCK_TIMEOUT:-600} poll=${QDX_DEPS_LOCK_POLL:-5}
  local deadline=$((SECONDS + timeout)) waited=0 errors status
  while true; do
    status=0
    # apt-get itself must not wait: this loop does, and says why.
    errors=$("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=0 "$@" 2>&1 >&3) ||
      status=$?
    if ((status == 0)); then
      [[ -z $errors ]] || echo "$errors" >&2
      return 0
    fi
    if ! apt_lock_busy "$errors"; then
      echo "$errors" >&2
      return "$status"
    fi
    if ((SECONDS >= deadline)); then
      echo "deps: another package manager is still busy after ${timeout}s; run this again once it has finished" >&2
      return "$status"
    fi
    if ((waited == 0)); then
      echo "deps: waiting for another package manager to finish…" >&2
      waited=1
    fi
    sleep "$poll"
  done 3>&1
}

main() {
  local set=${1:-test}
  local packages=("${run_packages[@]}")
  case $set in
    run) ;;
    package) packages+=("${package_packages[@]}") ;;
    test) packages+=("${package_packages[@]}" "${test_packages[@]}") ;;
    *) echo "usage: scripts/deps.sh [run|package|test]" >&2; return 2 ;;
  esac

  local missing=() p
  for p in "${packages[@]}"; do
    status_is_installed "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" || missing+=("$p")
  done
  ((${#missing[@]} > 0)) || return 0

  echo "deps: installing ${missing[*]}"
  as_root=()
  if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "deps: need root or sudo to install ${missing[*]}" >&2; return 1; }
    as_root=(sudo)
  fi
  apt_get_waiting update -q
  apt_get_waiting install -y -q --no-install-recommends "${missing[@]}"
}

# Sourced by the tests for its functions; run as a script, it installs.
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  set -euo pipefail
  main "$@"
fi
