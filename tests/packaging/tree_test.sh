#!/usr/bin/env bash
# The installed tree holds every file of the programs, their desktop
# integration and documentation, in the places desktops and man look, and
# nothing outside the prefix.
# Usage: tree_test.sh STAGE PREFIX GUI(0|1) VERSION
source "$(dirname "$0")/common.sh"
stage=$1 prefix=$2 gui=$3 version=$4
root=$stage$prefix

while read -r file; do
    [[ -f $root/$file ]] || fail "not installed: $prefix/$file"
done < <(expected_files "$gui")

if [[ $gui == 0 ]]; then
    while read -r file; do
        [[ ! -e $root/$file ]] || fail "installed without the window: $prefix/$file"
    done < <(window_files)
fi

for program in qdxtool $([[ $gui == 1 ]] && echo qdx); do
    [[ -x $root/bin/$program ]] || fail "$prefix/bin/$program is not executable"
done
[[ $("$root/bin/qdxtool" --version) == *"$version"* ]] || fail "the installed qdxtool does not run"

# qdx answers --help and --version by itself, with no display to start on.
if [[ $gui == 1 ]]; then
    while read -r option expected; do
        answer=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/bin/qdx" "$option" </dev/null 2>"$scratch/err")
        status=$?
        [[ $status == 0 && $answer == "$expected"* ]] ||
            fail "qdx $option without a display: status $status, '$answer', $(cat "$scratch/err")"
    done <<LIST
--help Usage: qdx [FILE]
--version qdx $version
LIST
fi

# Every argument is a file name, even one Qt takes as its own option; the
# installed copy keeps its settings in the user's folder, never beside itself.
if [[ $gui == 1 ]]; then
    printf '<p>x</p>\r\n' >"$scratch/-reverse"
    (cd "$scratch" && exec env XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
        QT_QPA_PLATFORM=offscreen "$root/bin/qdx" -reverse </dev/null >/dev/null 2>&1) &
    window=$!
    sleep 3 # the window opens the file on its first show
    kill -TERM "$window" && wait "$window"
    grep -qx "0=-reverse" "$scratch/config/qdx/qdx.ini" 2>/dev/null ||
        fail "qdx -reverse did not open the file -reverse: $(cat "$scratch/config/qdx/qdx.ini" 2>&1)"
    [[ ! -e $root/bin/qdx.ini ]] || fail "the installed qdx wrote its settings beside itself"
fi

if [[ $gui == 1 ]]; then
    for size in "${icon_sizes[@]}"; do
        picture=$root/share/icons/hicolor/${size}x${size}/apps/qdx.png
        [[ $(file -b "$picture") == "PNG image data, $size x $size,"* ]] ||
            fail "$picture is not a $size x $size PNG: $(file -b "$picture")"
    done
fi

# Every picture the user guide shows comes along with it.
docs=$root/share/doc/qdx
while read -r picture; do
    [[ -f $docs/$picture ]] || fail "the guide shows $picture, which is not installed"
done < <(grep -o '](user-guide/[^)]*)' "$docs/USER-GUIDE.md" 2>/dev/null | sed 's/^](//; s/)$//')

outside=$(cd "$stage" && find . -mindepth 1 \( -type f -o -type l \) | grep -v "^\.$prefix/")
[[ -z $outside ]] || fail "installed outside $prefix: $outside"

finish
