#!/usr/bin/env bash
# The installed MIME package makes desktops recognise a container by its
# header whatever its name, and by its name (*.qdx, *.jsz, *.dlz, *.*_z).
# Checked in a database of its own beside a copy of the system's types, so
# that HTML, text and the rest compete as they do on a desktop.
# Usage: mime_test.sh STAGE PREFIX
source "$(dirname "$0")/common.sh"
stage=$1 prefix=$2
root=$stage$prefix
package=$root/share/mime/packages/qdx.xml

xmllint --noout "$package" || fail "xmllint rejects $package"

data=$scratch/share

# Runs a command in a desktop-neutral session that sees only the test's types.
isolated() {
    (
        unset DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION
        export XDG_DATA_DIRS=$data XDG_DATA_HOME=$scratch/data-home
        "$@"
    )
}

mkdir -p "$data/mime/packages" "$scratch/data-home"
cp "$package" /usr/share/mime/packages/freedesktop.org.xml "$data/mime/packages/"
# Without fsync: the database is thrown away after the test.
report=$(PKGSYSTEM_ENABLE_FSYNC=0 isolated update-mime-database "$data/mime" 2>&1) ||
    fail "update-mime-database rejects the package"
[[ -z $report ]] || fail "update-mime-database: $report"

# name, what it holds, and the type a desktop must see. The containers are
# made by the installed qdxtool; the header wins over names that say HTML or
# nothing, and the names alone mark plain files as containers.
cases() {
    cat <<'TABLE'
firmware.bin7  container  application/x-qdx
index.htm      container  application/x-qdx
index          container  application/x-qdx
page.qdx       container  application/x-qdx
notes.jsz      text       application/x-qdx
menu.dlz       text       application/x-qdx
photo.gif_z    text       application/x-qdx
notes.cfg9     text       text/plain
status.htm     html       text/html
TABLE
}
files=$scratch/files
mkdir -p "$files"
printf '<html><head><title>Status</title></head><body>up</body></html>\r\n' >"$scratch/status.htm"
"$root/bin/qdxtool" pack -q -o "$scratch" "$scratch/status.htm" || fail "qdxtool pack failed"
while read -r name content type; do
    case $content in
        container) cp "$scratch/status.qdx" "$files/$name" ;;
        text) printf 'plain text\n' >"$files/$name" ;;
        html) cp "$scratch/status.htm" "$files/$name" ;;
    esac
done < <(cases)

check_reader() {
    local reader=$1 name content type seen
    shift
    while read -r name content type; do
        seen=$(isolated "$@" "$files/$name" 2>&1)
        [[ $seen == "$type" ]] || fail "$reader: $name ($content) is '$seen', not $type"
    done < <(cases)
}

# xdg-mime, as the desktop-neutral tools see it, and GLib, as most file
# managers do.
check_reader xdg-mime xdg-mime query filetype
gio_type() { gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }
check_reader gio gio_type

finish
