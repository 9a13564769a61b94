#!/usr/bin/env bash
# Installs the Debian packages DibModule's builds need beyond what the machine ships. Safe to run again: it
# installs only what is missing.
#
#   scripts/install-deps.sh            the native build (scripts/native-packages.txt), the compilers, the
#                                      benchmarks' peers (pixman, stb, libspng), the fuzzer's runtime and the MSVC-mode tools
#   scripts/install-deps.sh --native   the native build only (what configuring installs by itself)
#
# Not root: apt-get runs through sudo (sudo -n when DIB_SUDO_NONINTERACTIVE=1, as configuring asks).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
here="$(cd "$(dirname "$0")" && pwd)"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
  if [ "${DIB_SUDO_NONINTERACTIVE:-0}" = 1 ]; then sudo_cmd=(sudo -n); fi
fi

mapfile -t pkgs < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$here/native-packages.txt")
case "${1:-}" in
  --native) ;;
  "")
    pkgs+=(cmake ninja-build g++ clang lld llvm libbenchmark-dev libpixman-1-dev libstb-dev libspng-dev libclang-rt-14-dev
           clang-format python3
           # The layered-window check of the Windows build: a virtual display with a compositing manager.
           xvfb xcompmgr)
    ;;
  *) echo "install-deps: unknown option '$1' (--native)" >&2; exit 2 ;;
esac
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
echo "install-deps: ready"
