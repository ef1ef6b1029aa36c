#!/usr/bin/env bash
# The menu entry is valid, starts the installed qdx with the chosen file,
# shows the installed icon, and makes qdx the program a desktop offers for
# containers.
# Usage: desktop_test.sh STAGE PREFIX
source "$(dirname "$0")/common.sh"
stage=$1 prefix=$2
root=$stage$prefix
entry=$root/share/applications/qdx.desktop

report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate rejects the entry"
[[ -z $report ]] || fail "desktop-file-validate: $report"

value() { sed -n "s/^$1=//p" "$entry"; }
[[ $(value Exec) == "$prefix/bin/qdx %f" ]] || fail "Exec does not start $prefix/bin/qdx with one file: $(value Exec)"
[[ $(value TryExec) == "$prefix/bin/qdx" ]] || fail "TryExec is not $prefix/bin/qdx: $(value TryExec)"
[[ -x $stage$(value TryExec) ]] || fail "the entry's program is not installed: $(value TryExec)"
icon=$(value Icon)
[[ -f $root/share/icons/hicolor/scalable/apps/$icon.svg && -f $root/share/icons/hicolor/48x48/apps/$icon.png ]] ||
    fail "no icon named '$icon' is installed"

# Every type the MIME package defines is one the entry opens, and so are the
# plain pages qdx edits.
types=$(xmllint --xpath '//*[local-name()="mime-type"]/@type' "$root/share/mime/packages/qdx.xml" |
    sed 's/ *type="\([^"]*\)"/\1\n/g' | sed '/^$/d')
[[ -n $types ]] || fail "the MIME package defines no type"
for type in $types text/html text/plain; do
    [[ ";$(value MimeType)" == *";$type;"* ]] || fail "the entry does not open $type"
done

# What a file manager offers first for a container: the entry, found through
# the desktop database of the installed folder alone.
cp -r "$root/share/applications" "$scratch/applications"
update-desktop-database "$scratch/applications" || fail "update-desktop-database failed"
mkdir -p "$scratch/config" "$scratch/data-home"
for type in $types; do
    default=$(env -u DISPLAY -u WAYLAND_DISPLAY XDG_CURRENT_DESKTOP= DESKTOP_SESSION= \
        XDG_DATA_DIRS="$scratch" XDG_DATA_HOME="$scratch/data-home" \
        XDG_CONFIG_HOME="$scratch/config" XDG_CONFIG_DIRS="$scratch/config" \
        xdg-mime query default "$type")
    [[ $default == qdx.desktop ]] || fail "the default program for $type is '$default', not qdx.desktop"
done

finish
