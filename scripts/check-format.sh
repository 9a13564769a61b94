#!/usr/bin/env bash
# Checks the tree's style: every tracked C and C++ file formatted by .clang-format, no line over 120
# columns, and one naming rule for source files (PascalCase, a SIMD variant as Name_isa; softgdi's public
# headers are lowercase like the platform headers they stand in for).
#
#   scripts/check-format.sh          check, list what is off, exit 1 if anything is
#   scripts/check-format.sh --fix    reformat in place first
set -euo pipefail
cd "$(dirname "$0")/.."

fmt=""
for v in "" -14 -15 -16; do
  if command -v "clang-format$v" >/dev/null 2>&1; then fmt="clang-format$v"; break; fi
done
if [ -z "$fmt" ]; then
  echo "check-format: clang-format not found (Debian: apt-get install clang-format)" >&2
  exit 1
fi

mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h')
# CMake templates (@VARIABLE@ in place of code) are held to the line limit and the naming rule only.
mapfile -t templates < <(git ls-files -- '*.h.in')
status=0

if [ "${1:-}" = "--fix" ]; then
  "$fmt" -i "${files[@]}"
fi

if ! "$fmt" --dry-run --Werror "${files[@]}" 2>/tmp/check-format.$$; then
  grep -E '^[^ ].*: (error|warning):' /tmp/check-format.$$ | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
  status=1
fi
rm -f /tmp/check-format.$$

if long=$(awk 'length($0) > 120 { print FILENAME ":" FNR ": " length($0) " columns" }' "${files[@]}" "${templates[@]}") && [ -n "$long" ]; then
  echo "$long"
  status=1
fi

for f in "${files[@]}" "${templates[@]}" $(git ls-files -- '*.rc.in' '*.def' '*.def.in'); do
  name="$(basename "$f")"
  case "$f" in
    softgdi/include/softgdi/*) [[ "$name" =~ ^[a-z][a-z0-9]*\.h$ ]] && continue ;;
    *) [[ "$name" =~ ^[A-Z][A-Za-z0-9]*(_[a-z0-9]+)?\.[a-z.]+$ ]] && continue ;;
  esac
  echo "file name off the rule (PascalCase, Name_isa for a SIMD variant): $f"
  status=1
done

[ "$status" -eq 0 ] && echo "check-format: clean (${#files[@]} files)"
exit "$status"
