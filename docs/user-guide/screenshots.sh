#!/usr/bin/env bash
# Retakes the user guide's screenshots of the real window, under Xvfb, into
# this folder. Usage: docs/user-guide/screenshots.sh [BUILD_DIR]
# (default: build). Needs xvfb-run, xdotool and ImageMagick (scripts/deps.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)

if [[ -z ${QDX_SCREENSHOT_DISPLAY:-} ]]; then
    exec env QDX_SCREENSHOT_DISPLAY=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build"
fi

# The pages live where the status line shows a short path. The program runs
# from a copy, so that its settings file (beside it) starts empty every time.
site=/tmp/router
rm -rf "$site"
trap 'rm -rf "$site"' EXIT
mkdir -p "$site/plain/js" "$site/web" "$site/bin" "$site/home"
cp "$build/app/qdx" "$site/bin/qdx"
export HOME=$site/home XDG_CONFIG_HOME=$site/home/.config XDG_RUNTIME_DIR=$site/home
unset XDG_CURRENT_DESKTOP

crlf() { sed 's/$/\r/' >"$1"; }
crlf "$site/plain/status.htm" <<'PAGE'
<html>
<head>
<title>Router status</title>
<link rel="stylesheet" href="style.css">
<script src="js/status.js"></script>
</head>
<body onload="refresh()">
<h1>Status</h1>
<table class="status">
<tr><td>Firmware</td><td id="fw">2.1.7</td></tr>
<tr><td>Uptime</td><td id="uptime">-</td></tr>
<tr><td>WAN address</td><td id="wan">-</td></tr>
<tr><td>Clients</td><td id="clients">-</td></tr>
</table>
<p><a href="network.htm">Network</a> | <a href="admin.htm">Administration</a></p>
</body>
</html>
PAGE
crlf "$site/plain/admin.htm" <<'PAGE'
<html><head><title>Administration</title></head>
<body><h1>Administration</h1>
<form action="/apply.cgi" method="post">Password: <input type="password" name="pw"></form>
</body></html>
PAGE
crlf "$site/plain/network.htm" <<'PAGE'
<html><head><title>Network</title></head>
<body><h1>Network</h1><p>DHCP range: <input name="first"> to <input name="last"></p></body></html>
PAGE
crlf "$site/plain/js/status.js" <<'PAGE'
function refresh() { setTimeout(refresh, 5000); }
PAGE
"$build/cli/qdxtool" pack -q -r -o "$site/web" "$site/plain"

qdx_pid=
start_qdx() {
    "$site/bin/qdx" "$@" 2>/dev/null &
    qdx_pid=$!
    xdotool search --sync --onlyvisible --name '^qdx ' >/dev/null
    sleep 1
}
stop_qdx() {
    kill "$qdx_pid" 2>/dev/null || true
    wait "$qdx_pid" 2>/dev/null || true
}
# The screen, cut to what is drawn on it (the desktop behind is black).
shot() {
    sleep 0.7
    import -window root "$site/screen.png"
    convert "$site/screen.png" -bordercolor black -border 1 -trim +repage "$here/$1.png"
    echo "screenshots: $here/$1.png"
}
click() { xdotool mousemove "$1" "$2" click 1; sleep 0.5; }
hover() { xdotool mousemove "$1" "$2"; sleep 0.7; }
keys() { xdotool key --delay 80 "$@"; sleep 0.5; }
type_text() { xdotool type --delay 20 "$1"; sleep 0.3; }

# A container opened into the editor.
start_qdx "$site/web/status.qdx"
shot document
# The batch commands in the File menu.
click 20 8
hover 77 120
shot batch-menu
stop_qdx

# A To QDX run into a new folder: the files, the folder (confirmed), the log.
start_qdx
click 20 8
hover 77 120
click 250 141
keys ctrl+a
type_text "$site/plain"
keys Return
type_text '"admin.htm" "network.htm" "status.htm"'
keys Return
sleep 1
keys ctrl+a
type_text "$site/packed"
keys Return
sleep 1
keys Return
shot batch-log
stop_qdx

# Find, started on a word of the page.
start_qdx "$site/web/status.qdx"
keys ctrl+f
sleep 1
keys ctrl+a
type_text 'Uptime'
keys Return
shot find
stop_qdx
