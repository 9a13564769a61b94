#!/usr/bin/env bash
# Shows the layered-window example (examples/layered, a Windows program) under Wine on a virtual display
# with a compositing manager, and reads the screen back: exit 0 when the popup's per-pixel alpha shows,
# 1 when it does not, 77 (skipped) when Xvfb or xcompmgr is missing. Bounded: a minute at most.
#
#   scripts/layered-check.sh PATH/TO/layered-popup.exe
#
# Wine's desktop belongs to the Wine server of a prefix, and one started for programs without a display has
# none to put windows on: the check runs under a server of its own, in a prefix that shares the project
# prefix's drive_c and copies its registry.
set -euo pipefail
program="$1"
root="$(cd "$(dirname "$0")/.." && pwd)"
command -v Xvfb >/dev/null && command -v xcompmgr >/dev/null || { echo "layered-check: no Xvfb or xcompmgr"; exit 77; }
shared="${WINEPREFIX:-$HOME/.wine-dibmodule}"
[ -f "$shared/system.reg" ] || { echo "layered-check: no Wine prefix at $shared"; exit 77; }
prefix="$(mktemp -d)"
cp "$shared"/*.reg "$shared/.update-timestamp" "$prefix/"
cp -a "$shared/dosdevices" "$prefix/"
ln -s "$shared/drive_c" "$prefix/drive_c"
export WINEPREFIX="$prefix"

# A display number nobody holds.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
compositor=""
cleanup() {
  wineserver -k 2>/dev/null || true  # this prefix's own server only
  [ -n "$compositor" ] && kill "$compositor" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
DISPLAY=":$display" xcompmgr >/dev/null 2>&1 &
compositor=$!
sleep 1
# The first window of a new display can race the compositor's start: try a few times.
status=1
for _ in 1 2 3; do
  if DISPLAY=":$display" timeout 20 sh "$root/cmake/wine-run.sh" "$program" --check; then status=0; break; fi
  sleep 1
done
exit $status
