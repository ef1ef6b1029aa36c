#!/usr/bin/env bash
# The Debian package as scripts/package.sh builds it passes lintian: no error,
# no warning, and every hardening feature (lintian reports the missing ones
# only as information, so those fail here too).
# Usage: lintian_test.sh SOURCE_DIR OUT_DIR GUI(0|1)
source "$(dirname "$0")/common.sh"
source_dir=$1 out=$2 gui=$3

rm -rf "$out"
if ! deb=$(bash "$source_dir/scripts/package.sh" "$out" "-DQDX_GUI=$([[ $gui == 1 ]] && echo ON || echo OFF)" \
    2>"$scratch/build.log"); then
    tail -n 40 "$scratch/build.log" >&2
    fail "scripts/package.sh could not build the package"
    finish
fi
[[ -f $deb ]] || { fail "scripts/package.sh named no package: '$deb'"; finish; }

lintian --info --display-info --fail-on error,warning "$deb" >"$scratch/lintian" 2>&1 ||
    fail "lintian rejects $(basename "$deb"):"$'\n'"$(cat "$scratch/lintian")"
hardening=$(grep -E '^[EWI]: .*hardening-no-' "$scratch/lintian")
[[ -z $hardening ]] || fail "the programs lack hardening:"$'\n'"$hardening"
cat "$scratch/lintian"

finish
