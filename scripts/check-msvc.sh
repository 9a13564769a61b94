#!/usr/bin/env bash
# A C program built as an MSVC toolchain builds it, against the 32-bit DLL: tests/msvc/MsvcConsumer.c is
# compiled by clang-cl in MSVC mode (target i686-pc-windows-msvc, the public headers included before anything
# else) and linked by lld-link with /SAFESEH against lib/msvc/DibModule.lib, the import library made from
# DibModule.def; then it runs under Wine. Also shown: the MinGW import library (lib/DibModule.lib) is refused
# under /SAFESEH, which is why the MSVC one exists.
#
# There is no MSVC SDK or C runtime here: windows.h comes from MinGW-w64's headers (with _X86_ and the inline
# helper macro they expect of a GNU compiler, which MSVC's own headers would not need), kernel32.lib is made from
# tests/msvc/Kernel32.def, and the program links no C runtime (/NODEFAULTLIB, its own entry point).
#
#   scripts/check-msvc.sh        (configures and builds the win32 preset first; quick when up to date)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
out="$root/build/msvc"

pick() {  # the first of the named programs that exists
  local p
  for p in "$@"; do command -v "$p" >/dev/null && { echo "$p"; return; }; done
  echo "check-msvc: none of $* found; run scripts/setup-wine.sh" >&2
  exit 2
}
clang_cl=("$(pick clang-cl clang-cl-14 clang-cl-15 clang-cl-16)")
lld_link="$(pick lld-link lld-link-14 lld-link-15 lld-link-16)"
dlltool="$(pick llvm-dlltool llvm-dlltool-14 llvm-dlltool-15 llvm-dlltool-16)"

cmake --preset win32 >/dev/null
cmake --build --preset win32 --target DibModule DibModule_msvc_lib
build="$root/build/win32"
[ -f "$build/lib/msvc/DibModule.lib" ] || { echo "check-msvc: $build/lib/msvc/DibModule.lib was not made" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
cp "$build/bin/DibModule.dll" "$out/"
"$dlltool" -m i386 -k -d tests/msvc/Kernel32.def -l "$out/kernel32.lib"

# clang-cl takes a path that starts with / for an option: the source comes after --.
"${clang_cl[@]}" --target=i686-pc-windows-msvc /nologo /c /O1 /GS- /Zl /W4 /WX /D_X86_ /DWIN32_LEAN_AND_MEAN \
  "/D__MINGW_INTRIN_INLINE=static __inline__ __attribute__((__always_inline__))" \
  -imsvc /usr/i686-w64-mingw32/include -I"$root/DibModule/include" -I"$build/generated/include" \
  "/Fo$out/MsvcConsumer.obj" -- "$root/tests/msvc/MsvcConsumer.c"

link=("$lld_link" /nologo /machine:x86 /safeseh /subsystem:console /entry:Start /nodefaultlib)
"${link[@]}" "/out:$out/msvc_consumer.exe" "$out/MsvcConsumer.obj" "$build/lib/msvc/DibModule.lib" \
  "$out/kernel32.lib"
if "${link[@]}" "/out:$out/mingw_import.exe" "$out/MsvcConsumer.obj" "$build/lib/DibModule.lib" \
  "$out/kernel32.lib" >"$out/mingw_import.log" 2>&1; then
  echo "check-msvc: note: the MinGW import library now links with /SAFESEH too"
else
  echo "check-msvc: the MinGW import library is refused under /SAFESEH, as expected:"
  head -1 "$out/mingw_import.log"
fi

(cd "$out" && "$root/cmake/wine-run.sh" ./msvc_consumer.exe)
echo "check-msvc: ok (clang-cl i686-pc-windows-msvc, lld-link /SAFESEH, lib/msvc/DibModule.lib, run under Wine)"
