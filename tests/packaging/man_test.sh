#!/usr/bin/env bash
# man renders the installed pages without a warning, and the qdxtool page
# describes every command and option the program lists in its help.
# Usage: man_test.sh STAGE PREFIX GUI(0|1)
source "$(dirname "$0")/common.sh"
stage=$1 prefix=$2 gui=$3
root=$stage$prefix

pages=(qdxtool)
[[ $gui == 1 ]] && pages+=(qdx)
for page in "${pages[@]}"; do
    file=$root/share/man/man1/$page.1.gz
    # w: every warning groff has ("all" leaves some out).
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$file" 2>"$scratch/warnings") ||
        fail "man can't render $file"
    [[ ! -s $scratch/warnings ]] || fail "man warns about $page(1): $(cat "$scratch/warnings")"
    grep -q "^ *$page - " <<<"$text" || fail "$page(1) has no NAME line for $page"
    th=$(zcat "$file" | grep -m1 '^\.TH ')
    [[ $th =~ ^\.TH\ [A-Z]+\ 1\ \"[0-9]{4}-[0-9]{2}-[0-9]{2}\"\  ]] || fail "$page(1) has no date: $th"
    echo "$text" >"$scratch/$page.txt"
done

mentions() { grep -qE -- "(^|[^a-z-])$2([^a-z-]|\$)" "$scratch/$1.txt"; }
while read -r command; do
    mentions qdxtool "$command" || fail "qdxtool(1) does not describe the command $command"
done < <(help_commands "$root/bin/qdxtool")
while read -r option value; do
    mentions qdxtool "$option" || fail "qdxtool(1) does not describe the option $option"
done < <(help_options "$root/bin/qdxtool")

finish
