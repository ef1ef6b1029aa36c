#!/usr/bin/env bash
# The installed bash completion offers qdxtool's commands, exactly the options
# each command takes (asked of the installed qdxtool itself), folders after
# -o, and files elsewhere.
# Usage: completion_test.sh STAGE PREFIX
source "$(dirname "$0")/common.sh"
stage=$1 prefix=$2
root=$stage$prefix
qdxtool=$root/bin/qdxtool

source "$root/share/bash-completion/completions/qdxtool"
[[ $(complete -p qdxtool) == *"-F _qdxtool"* ]] || fail "the completion does not register for qdxtool"

# What the completion offers for a command line whose words are split as
# bash splits them ("--output=d" is "--output" "=" "d"); a trailing blank
# starts a new, empty word. Sorted, on one line.
offered() {
    local line=$1
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _qdxtool
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' '
}

cd "$scratch" || exit 1
mkdir site
touch page.htm page.qdx ./-odd.htm

# command line | what it offers
while IFS='|' read -r line expected; do
    line=${line%"${line##*[! ]}"}
    [[ $line == *'<blank>' ]] && line="${line%<blank>} "
    expected=$(tr ' ' '\n' <<<"$expected" | sed '/^$/d' | LC_ALL=C sort | paste -sd ' ')
    got=$(offered "$line")
    [[ $got == "$expected" ]] || fail "'$line': offered '$got', expected '$expected'"
done <<'TABLE'
qdxtool <blank>              | pack unpack probe info test cat -h --help -V --version
qdxtool un                   | unpack
qdxtool pack --              | --stdout --output --recursive --force --keep --jobs --quiet --verbose --help --version
qdxtool info --j             | --jobs --json
qdxtool cat -                | -h --help -V --version
qdxtool test -                | -r --recursive -j --jobs -h --help -V --version
qdxtool pack -o <blank>      | site
qdxtool unpack --output =    | site
qdxtool unpack --output = si | site
qdxtool unpack pa            | page.htm page.qdx
qdxtool pack -- -            | -odd.htm
qdxtool frob <blank>         |
TABLE

# Offered exactly when accepted: every option of the help, for every command,
# is tried on the program (exit status 2 means refused).
while read -r command; do
    options_offered=" $(offered "qdxtool $command -") "
    while read -r option value; do
        arguments=("$command" "$option")
        case $value in
            DIR) arguments+=("$scratch/out") ;;
            ?*) arguments+=(1) ;;
        esac
        "$qdxtool" "${arguments[@]}" "$scratch/missing" >/dev/null 2>&1
        status=$?
        if [[ $status != 2 && $options_offered != *" $option "* ]]; then
            fail "$command takes $option, but the completion does not offer it"
        elif [[ $status == 2 && $options_offered == *" $option "* ]]; then
            fail "the completion offers $option for $command, which refuses it"
        fi
    done < <(help_options "$qdxtool")
done < <(help_commands "$qdxtool")

finish
