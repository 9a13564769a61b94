#!/usr/bin/env bash
# Proves that a fresh Debian 12 machine runs the README's two commands with nothing before them: a clean root
# made with debootstrap holding only what such a machine ships (CMake, Ninja, g++, clang, FreeType, fontconfig,
# GoogleTest, Google Benchmark, libpng, zlib), a clean clone of the commit under test in it, and in a chroot
#   cmake --workflow --preset demo && cmake --workflow --preset test
# Configuring installs the rest (scripts/install-deps.sh --native) itself, since the chroot runs as root.
#
#   sudo scripts/check-fresh-root.sh [REPOSITORY [COMMIT]]     (default: this clone and its HEAD)
#
# Needs root, debootstrap and the Debian mirror apt uses (DIB_DEBIAN_MIRROR to choose another).
# DIB_FRESH_ROOT (default /work/fresh-root) holds base/, the pristine root, made once and reused, and run/,
# a copy of it made anew for every run.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
repo="${1:-$here}"
commit="${2:-HEAD}"
top="${DIB_FRESH_ROOT:-/work/fresh-root}"
# The mirror this machine's own apt uses (the first main archive of its sources), unless one is given.
machine_mirror() {
  { grep -h '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null || true
    grep -h '^deb ' /etc/apt/sources.list 2>/dev/null || true; } | awk '{print $2}' | grep -v -- '-security' |
    head -n 1 || true
}
mirror="${DIB_DEBIAN_MIRROR:-$(machine_mirror)}"
[ -n "$mirror" ] || { echo "check-fresh-root: no Debian mirror in apt's sources; set DIB_DEBIAN_MIRROR" >&2; exit 2; }
base="$top/base" run="$top/run"
shipped=cmake,ninja-build,g++,clang,libfreetype-dev,libfontconfig-dev,libgtest-dev,libbenchmark-dev,libpng-dev
shipped+=,zlib1g-dev

[ "$(id -u)" -eq 0 ] || { echo "check-fresh-root: run as root (debootstrap and chroot)" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "check-fresh-root: apt-get install debootstrap" >&2; exit 2; }
sha="$(git -C "$repo" rev-parse --verify "$commit^{commit}")"

mkdir -p "$top"
if [ ! -f "$base/.dib-fresh-root-complete" ]; then
  echo "== check-fresh-root: making the Debian 12 root $base"
  rm -rf "$base.tmp"
  debootstrap --variant=minbase --include="$shipped" bookworm "$base.tmp" "$mirror"
  touch "$base.tmp/.dib-fresh-root-complete"
  rm -rf "$base"
  mv "$base.tmp" "$base"
fi

mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT

echo "== check-fresh-root: a copy of the root in $run, with a clean clone of $sha in /src"
if [ -d "$run" ]; then
  for m in proc sys dev/pts dev; do umount -l "$run/$m" 2>/dev/null || true; done
  rm -rf --one-file-system "$run"
fi
cp -a "$base" "$run"
git clone --quiet --no-hardlinks "$repo" "$run/src"
git -C "$run/src" checkout --quiet --detach "$sha"
cp /etc/resolv.conf "$run/etc/resolv.conf"
for m in proc sys dev dev/pts; do
  mount --bind "/$m" "$run/$m"
  mounted+=("$run/$m")
done

# The root must lack what the build installs for itself, or the run would prove nothing.
if chroot "$run" dpkg-query -W -f='${Status}' libdeflate-dev 2>/dev/null | grep -q 'install ok installed'; then
  echo "check-fresh-root: $base already has the build's own packages; remove it to make it anew" >&2
  exit 1
fi

echo "== check-fresh-root: the README's two commands in the chroot"
chroot "$run" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 TERM=dumb bash -c 'set -e; cd /src; cmake --workflow --preset demo; cmake --workflow --preset test'
echo "check-fresh-root: ok ($sha on a fresh Debian 12 root)"
