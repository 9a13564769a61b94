#!/bin/sh
# Runs a Windows program under Wine with the project's prefix (made by scripts/setup-wine.sh).
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-dibmodule}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine-run: no Wine prefix at $WINEPREFIX; run scripts/setup-wine.sh first" >&2
  exit 125
fi
exec wine "$@"
