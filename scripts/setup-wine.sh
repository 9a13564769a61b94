#!/usr/bin/env bash
# Installs what the Windows workflows (test-win32, test-win64) need on Debian:
# the i386 architecture, Wine (32- and 64-bit), the MinGW-w64 posix C/C++ cross compilers, LLVM's
# clang-cl, lld-link and llvm-dlltool (the MSVC import library and scripts/check-msvc.sh),
# and a prepared Wine prefix. Safe to run again: it does nothing when everything is present.
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive
export WINEDEBUG=-all
: "${WINEPREFIX:=$HOME/.wine-dibmodule}"
export WINEPREFIX

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

need_pkgs=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "setup-wine: adding the i386 architecture"
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  "${sudo_cmd[@]}" apt-get update -q
fi

for p in wine wine32:i386 wine64 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix \
         g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix googletest llvm lld clang; do
  have_pkg "$p" || need_pkgs+=("$p")
done

if [ ${#need_pkgs[@]} -gt 0 ]; then
  echo "setup-wine: installing ${need_pkgs[*]}"
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${need_pkgs[@]}"
fi

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "setup-wine: preparing the Wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi
echo "setup-wine: ready (WINEPREFIX=$WINEPREFIX)"
