# Shared by the packaging tests: what an install holds, and how a test fails.
set -uo pipefail

failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Ends the test: a nonzero status when any check failed.
finish() {
    if ((failures > 0)); then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}

# The sizes the window's icon is drawn in, beside the scalable drawing.
icon_sizes=(16 22 24 32 48 64 128 256)

# The files an install puts below its prefix, one a line. $1: 1 with the window.
expected_files() {
    cat <<'LIST'
bin/qdxtool
share/man/man1/qdxtool.1.gz
share/bash-completion/completions/qdxtool
share/mime/packages/qdx.xml
share/doc/qdx/README.md
share/doc/qdx/USER-GUIDE.md
share/doc/qdx/copyright
share/doc/qdx/changelog.gz
LIST
    if [[ $1 == 1 ]]; then
        cat <<'LIST'
bin/qdx
share/man/man1/qdx.1.gz
share/applications/qdx.desktop
share/icons/hicolor/scalable/apps/qdx.svg
share/qdx/README
LIST
        for size in "${icon_sizes[@]}"; do
            echo "share/icons/hicolor/${size}x${size}/apps/qdx.png"
        done
    fi
}

# The files only the window brings.
window_files() {
    comm -13 <(expected_files 0 | sort) <(expected_files 1 | sort)
}

# A scratch folder removed when the test ends.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The commands `qdxtool --help` lists, one a line. $1: the program.
help_commands() {
    "$1" --help | sed -n '/^Commands:/,/^$/p' | sed -n 's/^  \([a-z][a-z]*\) .*/\1/p'
}

# The options `qdxtool --help` lists, one a line, each with the name of its
# value if it takes one ("-o DIR", "--output DIR", "--json").
help_options() {
    "$1" --help | sed -n '/^Options:/,/^$/p' | grep -E '^ +-' | sed -E 's/^ +//; s/  .*//' |
        awk '{ value = ""
               if (match($0, / [A-Z]+$/)) { value = substr($0, RSTART); $0 = substr($0, 1, RSTART - 1) }
               n = split($0, names, ", ")
               for (i = 1; i <= n; i++) print names[i] value }'
}
