#!/usr/bin/env bash
# Runs the same seeded battery of public calls (tools/platform-compare) on the native build (softgdi) and
# on the 32-bit Windows build under Wine, and compares the two line by line.
#
#   scripts/platform-compare.sh [CASES [SEED]]      (default 6000 cases, seed 13)
#
# Prints, per operation, how many cases differ and the first few of them with both results and the call;
# lines the program marks skip(<rule>) (inputs that reach a documented fault of Wine) are counted apart
# and not compared, as are result fields marked `~` (glyph shading). A case that crashes either build is
# a difference, set aside or not. Exits 1 on any difference outside the set-asides, 2 when a build or a run fails.
#
# DIB_COMPARE_BUILD=0 uses the programs already built in build/native and build/win32;
# DIB_COMPARE_KEEP=DIR keeps the two outputs (native.txt, win32.txt) in DIR.
set -euo pipefail
cases="${1:-6000}"
seed="${2:-13}"
root="$(cd "$(dirname "$0")/.." && pwd)"
native="$root/build/native/bin/platform-compare"
win32="$root/build/win32/bin/platform-compare.exe"

if [ "${DIB_COMPARE_BUILD:-1}" != 0 ]; then
  for preset in native win32; do
    (cd "$root" && cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" --target platform-compare \
      >/dev/null) || { echo "platform-compare: the $preset build failed" >&2; exit 2; }
  done
fi
for program in "$native" "$win32"; do
  [ -x "$program" ] || [ -f "$program" ] || { echo "platform-compare: $program is missing" >&2; exit 2; }
done

work="${DIB_COMPARE_KEEP:-}"
if [ -z "$work" ]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"

# Runs one build over every case; after a case that ends the program (it prints `crash` first when it
# can), goes on with the next one, so one fault does not hide the cases after it.
run_all() {
  local out="$1"
  shift
  : >"$out"
  local first=0 restarts=0 last
  while [ "$first" -lt "$cases" ]; do
    "$@" --cases "$cases" --first "$first" --seed "$seed" >>"$out" 2>/dev/null || true
    last="$(tail -n 1 "$out" | cut -d' ' -f1)"
    [ -n "$last" ] || last=$(( first - 1 ))
    if [ "$last" -lt "$first" ]; then
      # Nothing printed for this case: it ended the program without a word.
      echo "$first ? crash | (the program ended without a report)" >>"$out"
      last="$first"
    fi
    first=$(( last + 1 ))
    restarts=$(( restarts + 1 ))
    if [ "$restarts" -gt 500 ]; then
      echo "platform-compare: more than 500 restarts of $1; giving up" >&2
      return 1
    fi
  done
}

start=$(date +%s)
run_all "$work/native.txt" "$native" &
native_pid=$!
run_all "$work/win32.txt" "$root/cmake/wine-run.sh" "$win32" &
win32_pid=$!
status=0
wait "$native_pid" || status=2
wait "$win32_pid" || status=2
[ "$status" -eq 0 ] || exit "$status"

awk -v cases="$cases" -v seconds="$(( $(date +%s) - start ))" '
  # The compared part of a line: the results before " | ", without the fields marked "~".
  function compared(line,    head, n, i, f, out) {
    head = line
    sub(/ \| .*/, "", head)
    n = split(head, f, " ")
    out = ""
    for (i = 1; i <= n; ++i) if (substr(f[i], 1, 1) != "~") out = out (out == "" ? "" : " ") f[i]
    return out
  }
  function call(line) { return index(line, " | ") ? substr(line, index(line, " | ") + 3) : "" }
  FNR == 1 { side++ }
  {
    if (side == 1) native[$1] = $0; else win32[$1] = $0
  }
  END {
    for (k = 0; k < cases; ++k) {
      a = (k in native) ? native[k] : k " ? missing"
      b = (k in win32) ? win32[k] : k " ? missing"
      split(a, fa, " "); split(b, fb, " ")
      op = fa[2] != "?" ? fa[2] : fb[2]
      total[op]++
      # A crash counts whatever the rule: no input may end the calling program.
      crashed = compared(a) ~ / crash( |$)/ || compared(b) ~ / crash( |$)/
      if (!crashed && (a ~ / skip\(/ || b ~ / skip\(/)) {
        rule = a ~ / skip\(/ ? a : b
        sub(/.* skip\(/, "", rule); sub(/\).*/, "", rule)
        skipped[op]++; rules[rule]++; allSkipped++
        continue
      }
      ca = compared(a); cb = compared(b)
      if (ca == cb && !crashed) continue
      differ[op]++; allDiffer++
      if (crashed) crashes[op]++
      # The first few of each operation, and every crash among the first dozen.
      if (differ[op] <= 4 || (crashed && crashes[op] <= 12)) {
        shown[op] = shown[op] sprintf("    case %s: %s\n      native: %s\n      win32:  %s\n", k,
                                      call(a) != "" ? call(a) : call(b), substr(ca, length(k " " op " ") + 1),
                                      substr(cb, length(k " " op " ") + 1))
      }
    }
    printf "platform-compare: %d cases in %d s; %d set aside by rule", cases, seconds, allSkipped
    sep = " ("
    for (r in rules) { printf "%s%s %d", sep, r, rules[r]; sep = ", " }
    printf "%s; %d differ\n", allSkipped ? ")" : "", allDiffer
    for (op in total) {
      if (!(op in differ)) continue
      printf "  %s: %d of %d differ (%d crash; %d set aside)\n%s", op, differ[op], total[op], crashes[op] + 0,
             skipped[op] + 0, shown[op]
    }
    exit allDiffer ? 1 : 0
  }
' "$work/native.txt" "$work/win32.txt"
