#!/usr/bin/env bash
# Shows the layered-window example (examples/layered, a Windows program) under Wine on a virtual display
# with a compositing manager, and reads the screen back: exit 0 when the popup's per-pixel alpha shows,
# 1 when it does not, 77 (skipped) when Xvfb or xcompmgr is missing. Bounded: a minute at most.
#
#   scripts/layered-check.sh PATH/TO/layered-popup.exe
set -euo pipefail
program="$1"
root="$(cd "$(dirname "$0")/.." && pwd)"
command -v Xvfb >/dev/null && command -v xcompmgr >/dev/null || { echo "layered-check: no Xvfb or xcompmgr"; exit 77; }

# A display number nobody holds.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
compositor=""
cleanup() {
  [ -n "$compositor" ] && kill "$compositor" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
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
