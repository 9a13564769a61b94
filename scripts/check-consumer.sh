#!/usr/bin/env bash
# Installs DibModule to a prefix and builds and runs examples/consumer against it, as another project would:
# natively (through find_package, and through pkg-config), and for each Windows build given (through
# find_package with the MinGW toolchain, run under Wine). The installed headers are also compiled on their
# own with -Wall -Wextra -Werror -pedantic in every C++ standard from C++11 and in C99 and C11.
#
#   scripts/check-consumer.sh [native] [win32] [win64]     (default: all three)
#
# Each build is configured and built with its preset first (quick when it is up to date). Everything goes
# under build/: build/prefix/<build> and build/consumer/<build>.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
builds=("$@")
if [ ${#builds[@]} -eq 0 ]; then builds=(native win32 win64); fi

version="$(sed -n 's/^project(DibModule VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "check-consumer: no version in CMakeLists.txt" >&2; exit 1; }

install_build() {  # preset -> prefix
  local preset="$1" prefix="$root/build/prefix/$1"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  rm -rf "$prefix"
  cmake --install "build/$preset" --prefix "$prefix" >/dev/null
}

expect_files() {  # prefix file...
  local prefix="$1"; shift
  for f in "$@"; do
    [ -e "$prefix/$f" ] || { echo "check-consumer: $prefix/$f was not installed" >&2; exit 1; }
  done
}

run_native() {
  local prefix="$root/build/prefix/native" out="$root/build/consumer/native"
  echo "== check-consumer: native"
  install_build native
  expect_files "$prefix" include/DibModule/DibModule.h include/DibModule/DibModuleC.h \
    include/DibModule/DibModuleVersion.h include/softgdi/windows.h lib/libDibModule.so lib/libsoftgdi.so \
    lib/cmake/DibModule/DibModuleConfig.cmake lib/cmake/DibModule/DibModuleConfigVersion.cmake \
    lib/pkgconfig/dibmodule.pc bin/dibtool
  [ "$("$prefix/bin/dibtool" --version)" = "dibtool $version (DibModule library $version)" ]

  rm -rf "$out"
  cmake -S examples/consumer -B "$out" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$out"
  (cd "$out" && ./consumer consumer.bmp && ./consumer_c consumer_c.bmp)

  # pkg-config: the C program compiled and linked by hand with what dibmodule.pc gives.
  export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
  [ "$(pkg-config --modversion dibmodule)" = "$version" ]
  local cflags libs libdir
  cflags="$(pkg-config --cflags dibmodule)"
  libs="$(pkg-config --libs dibmodule)"
  libdir="$(pkg-config --variable=libdir dibmodule)"
  # shellcheck disable=SC2086
  cc -std=c99 -Wall -Wextra -Werror -pedantic $cflags examples/consumer/ConsumerC.c $libs -Wl,-rpath,"$libdir" \
    -o "$out/consumer_pc"
  (cd "$out" && ./consumer_pc consumer_pc.bmp)

  # The installed headers by themselves, included as ordinary (not system) headers.
  local probe="$out/headers"
  mkdir -p "$probe"
  printf '#include <DibModule.h>\n#include <DibModuleC.h>\nint main() { return 0; }\n' >"$probe/Headers.cpp"
  printf '#include <DibModuleC.h>\nint main(void) { return 0; }\n' >"$probe/Headers.c"
  for std in c++11 c++14 c++17 c++20 c++23; do
    # shellcheck disable=SC2086
    c++ -std="$std" -Wall -Wextra -Werror -pedantic -fsyntax-only $cflags "$probe/Headers.cpp"
  done
  for std in c99 c11; do
    # shellcheck disable=SC2086
    cc -std="$std" -Wall -Wextra -Werror -pedantic -fsyntax-only $cflags "$probe/Headers.c"
  done
  echo "check-consumer: native ok (find_package, pkg-config, headers C++11..C++23, C99, C11)"
}

run_windows() {  # win32 | win64
  local preset="$1" prefix="$root/build/prefix/$1" out="$root/build/consumer/$1" toolchain
  case "$preset" in
    win32) toolchain="$root/cmake/toolchain-mingw-i686.cmake" ;;
    win64) toolchain="$root/cmake/toolchain-mingw-x86_64.cmake" ;;
  esac
  echo "== check-consumer: $preset"
  install_build "$preset"
  expect_files "$prefix" bin/DibModule.dll lib/DibModule.lib lib/DibModule.def bin/dibtool.exe \
    include/DibModule/DibModule.h include/DibModule/DibModuleC.h include/DibModule/DibModuleVersion.h \
    lib/cmake/DibModule/DibModuleConfig.cmake lib/pkgconfig/dibmodule.pc

  rm -rf "$out"
  # The toolchain finds packages only under its own root, so the package folder is named directly.
  cmake -S examples/consumer -B "$out" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DDibModule_DIR="$prefix/lib/cmake/DibModule" >/dev/null
  cmake --build "$out"
  # The programs find DibModule.dll in the prefix's bin folder (Wine's drive Z: is the Unix root).
  local bin="Z:${prefix//\//\\}\\bin"
  (cd "$out" && WINEPATH="$bin" "$root/cmake/wine-run.sh" ./consumer.exe consumer.bmp &&
    WINEPATH="$bin" "$root/cmake/wine-run.sh" ./consumer_c.exe consumer_c.bmp)
  echo "check-consumer: $preset ok"
}

for b in "${builds[@]}"; do
  case "$b" in
    native) run_native ;;
    win32 | win64) run_windows "$b" ;;
    *) echo "check-consumer: unknown build '$b' (native, win32, win64)" >&2; exit 2 ;;
  esac
done
echo "check-consumer: all ok"
