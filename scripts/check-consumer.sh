#!/usr/bin/env bash
# Installs DibModule to a prefix and builds and runs examples/consumer against it, as another project would:
# natively (through find_package, and through pkg-config), and for each Windows build given (through
# find_package with the MinGW toolchain, run under Wine). The installed headers are also compiled on their
# own with -Wall -Wextra -Werror -pedantic in every C++ standard from C++11 and in C99 and C11.
# A build named <build>-static is the static one (BUILD_SHARED_LIBS=OFF, the library and dibtool only): the
# consumers must then carry no dependency on a DibModule or softgdi shared library.
#
#   scripts/check-consumer.sh [native] [native-static] [win32] [win32-static] [win64] [win64-static]
#                                                            (default: native native-static win32 win64)
#
# The shared builds are configured and built with their presets first (quick when up to date), the static
# ones in build/<build>-static. Everything goes under build/: build/prefix/<build> and build/consumer/<build>.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
builds=("$@")
if [ ${#builds[@]} -eq 0 ]; then builds=(native native-static win32 win64); fi

version="$(sed -n 's/^project(DibModule VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "check-consumer: no version in CMakeLists.txt" >&2; exit 1; }

install_build() {  # build (a preset, or <preset>-static) -> prefix
  local build="$1" prefix="$root/build/prefix/$1" preset="${1%-static}"
  if [ "$build" = "$preset" ]; then
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
  else
    cmake --preset "$preset" -B "build/$build" -DBUILD_SHARED_LIBS=OFF -DDIB_BUILD_TESTS=OFF >/dev/null
    cmake --build "build/$build" -j"${DIB_JOBS:-6}"
  fi
  rm -rf "$prefix"
  cmake --install "build/$build" --prefix "$prefix" >/dev/null
}

no_shared_dibmodule() {  # program...: fails when one needs DibModule's or softgdi's shared library
  local p deps
  for p in "$@"; do
    if [[ "$p" == *.exe ]]; then
      deps="$(objdump -p "$p" | sed -n 's/^[[:space:]]*DLL Name: //p')"
    else
      deps="$(readelf -d "$p" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
    fi
    if grep -qi 'dibmodule\|softgdi' <<<"$deps"; then
      echo "check-consumer: $p of a static build needs a shared library of DibModule: $deps" >&2
      exit 1
    fi
  done
}

expect_files() {  # prefix file...
  local prefix="$1"; shift
  for f in "$@"; do
    [ -e "$prefix/$f" ] || { echo "check-consumer: $prefix/$f was not installed" >&2; exit 1; }
  done
}

run_native() {  # native | native-static
  local build="$1" prefix="$root/build/prefix/$1" out="$root/build/consumer/$1" libs_kind=--libs ext=so
  echo "== check-consumer: $build"
  install_build "$build"
  if [ "$build" = native-static ]; then libs_kind="--libs --static" ext=a; fi
  expect_files "$prefix" include/DibModule/DibModule.h include/DibModule/DibModuleC.h \
    include/DibModule/DibModuleVersion.h include/softgdi/windows.h "lib/libDibModule.$ext" "lib/libsoftgdi.$ext" \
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
  # shellcheck disable=SC2086
  libs="$(pkg-config $libs_kind dibmodule)"
  libdir="$(pkg-config --variable=libdir dibmodule)"
  # shellcheck disable=SC2086
  cc -std=c99 -Wall -Wextra -Werror -pedantic $cflags examples/consumer/ConsumerC.c $libs -Wl,-rpath,"$libdir" \
    -o "$out/consumer_pc"
  (cd "$out" && ./consumer_pc consumer_pc.bmp)
  if [ "$build" = native-static ]; then no_shared_dibmodule "$out/consumer" "$out/consumer_c" "$out/consumer_pc"; fi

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
  echo "check-consumer: $build ok (find_package, pkg-config, headers C++11..C++23, C99, C11)"
}

run_windows() {  # win32 | win64 | win32-static | win64-static
  local build="$1" prefix="$root/build/prefix/$1" out="$root/build/consumer/$1" toolchain
  case "$build" in
    win32*) toolchain="$root/cmake/toolchain-mingw-i686.cmake" ;;
    win64*) toolchain="$root/cmake/toolchain-mingw-x86_64.cmake" ;;
  esac
  echo "== check-consumer: $build"
  install_build "$build"
  if [[ "$build" == *-static ]]; then
    expect_files "$prefix" lib/libDibModule.a bin/dibtool.exe
    [ ! -e "$prefix/bin/DibModule.dll" ] || { echo "check-consumer: a DLL in a static build" >&2; exit 1; }
  else
    expect_files "$prefix" bin/DibModule.dll lib/DibModule.lib lib/DibModule.def lib/msvc/DibModule.lib
  fi
  expect_files "$prefix" bin/dibtool.exe include/DibModule/DibModule.h include/DibModule/DibModuleC.h \
    include/DibModule/DibModuleVersion.h lib/cmake/DibModule/DibModuleConfig.cmake lib/pkgconfig/dibmodule.pc

  rm -rf "$out"
  # The toolchain finds packages only under its own root, so the package folder is named directly.
  cmake -S examples/consumer -B "$out" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DDibModule_DIR="$prefix/lib/cmake/DibModule" >/dev/null
  cmake --build "$out"
  # The programs find DibModule.dll in the prefix's bin folder (Wine's drive Z: is the Unix root).
  local bin="Z:${prefix//\//\\}\\bin"
  (cd "$out" && WINEPATH="$bin" "$root/cmake/wine-run.sh" ./consumer.exe consumer.bmp &&
    WINEPATH="$bin" "$root/cmake/wine-run.sh" ./consumer_c.exe consumer_c.bmp)
  if [[ "$build" == *-static ]]; then no_shared_dibmodule "$out/consumer.exe" "$out/consumer_c.exe"; fi
  echo "check-consumer: $build ok"
}

for b in "${builds[@]}"; do
  case "$b" in
    native | native-static) run_native "$b" ;;
    win32 | win64 | win32-static | win64-static) run_windows "$b" ;;
    *) echo "check-consumer: unknown build '$b' (native, native-static, win32, win64, win32-static, win64-static)" >&2
       exit 2 ;;
  esac
done
echo "check-consumer: all ok"
