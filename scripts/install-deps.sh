#!/usr/bin/env bash
# Installs the Debian packages the native build, the benchmarks' peers and the fuzzer need beyond
# what the machine ships. Safe to run again: it installs only what is missing.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

pkgs=(cmake g++ clang libgtest-dev libbenchmark-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
      libpng-dev libspng-dev zlib1g-dev pkg-config libpixman-1-dev libstb-dev libclang-rt-14-dev ninja-build
      clang-format
      # The layered-window check of the Windows build: a virtual display with a compositing manager.
      xvfb xcompmgr)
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
