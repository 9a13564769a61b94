#!/usr/bin/env bash
# Fuzzes every target for a bounded time: builds the libFuzzer programs with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer (the whole library instrumented) in their own build folder, writes the
# seeds made in code, and for each target replays its kept finds, then fuzzes from the seeds, its
# corpus and the finds. Any crash or failed check fails the script; the input that caused it is saved
# in fuzz/finds/<name>/.
#
#   scripts/run-fuzz.sh [SECONDS [EXTRA LIBFUZZER OPTIONS...]]    (default 60 seconds in all)
#
# SECONDS is shared out between the targets by their weights below; DIB_FUZZ_<NAME>_SECONDS (for
# example DIB_FUZZ_BLIT_SECONDS) sets one target's time instead, and 0 skips it.
#
# Needs clang and its fuzzer runtime (Debian: clang, libclang-rt-14-dev; scripts/install-deps.sh).
set -euo pipefail

# One line per target: its name (fuzz/<Name>Fuzzer.cpp builds <name>_fuzzer and <name>_replay, its
# seeds are <build>/seeds/<name>/, its finds fuzz/finds/<name>/), its weight in the time, and options
# of its own. The public interface's harness makes bitmaps of at most 64 x 64, so a large allocation
# is the library's and shows as a find.
targets=(
  "bmp 3"
  "blit 1"
  "api 2 -malloc_limit_mb=256 -rss_limit_mb=2048"
  "png 2 -max_len=65536 -rss_limit_mb=2048"
)

seconds="${1:-60}"
shift || true
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${DIB_FUZZ_BUILD_DIR:-$root/build/fuzz}"

cc="${DIB_FUZZ_CC:-}"
cxx="${DIB_FUZZ_CXX:-}"
if [ -z "$cxx" ]; then
  for v in "" -14 -15 -16 -13; do
    if command -v "clang++$v" >/dev/null 2>&1 && command -v "clang$v" >/dev/null 2>&1; then
      cc="clang$v"; cxx="clang++$v"; break
    fi
  done
fi
if [ -z "$cxx" ]; then
  echo "run-fuzz: clang not found (Debian: apt-get install clang libclang-rt-14-dev)" >&2
  exit 1
fi

# The fuzzer runtime ships apart from the compiler on Debian: check it links before configuring.
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
printf '#include <cstdint>\n#include <cstddef>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n' \
  >"$probe/probe.cpp"
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>"$probe/log"; then
  cat "$probe/log" >&2
  echo "run-fuzz: $cxx cannot link a libFuzzer program; install the fuzzer runtime" \
       "(Debian 12: apt-get install libclang-rt-14-dev)" >&2
  exit 1
fi

names=()
total_weight=0
for line in "${targets[@]}"; do
  read -r name weight _ <<<"$line"
  names+=("$name")
  total_weight=$(( total_weight + weight ))
done

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_FLAGS="$sanitize -fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="$sanitize -fsanitize=fuzzer-no-link" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" \
  -DDIB_BUILD_FUZZ=ON -DDIB_BUILD_TESTS=OFF -DDIB_BUILD_TOOLS=OFF -DDIB_BUILD_BENCH=OFF >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log" >&2; exit 1; }
build_targets=(fuzz_seeds)
for name in "${names[@]}"; do build_targets+=("${name}_fuzzer" "${name}_replay"); done
cmake --build "$build" -j4 --target "${build_targets[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
bin="$build/bin"
"$bin/fuzz_seeds" "$build/seeds"

export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp}"
for line in "${targets[@]}"; do
  read -r name weight options <<<"$line"
  read -r -a options <<<"${options:-}"
  override="DIB_FUZZ_$(printf '%s' "$name" | tr '[:lower:]' '[:upper:]')_SECONDS"
  share="${!override:-$(( seconds * weight / total_weight ))}"
  if [ "$share" -le 0 ]; then
    echo "run-fuzz: $name skipped"
    continue
  fi
  # A target's dictionary, when it has one: fuzz/<name>.dict.
  if [ -f "$root/fuzz/$name.dict" ]; then options+=("-dict=$root/fuzz/$name.dict"); fi
  finds="$root/fuzz/finds/$name"
  corpus="$build/corpus/$name"
  mkdir -p "$finds" "$corpus" "$build/seeds/$name"
  echo "run-fuzz: $name: replaying fuzz/finds/$name"
  "$bin/${name}_replay" "$finds"
  echo "run-fuzz: $name: fuzzing for $share s"
  status=0
  "$bin/${name}_fuzzer" -max_total_time="$share" -print_final_stats=1 -timeout=10 "${options[@]}" \
    -artifact_prefix="$finds/" "$@" "$corpus" "$build/seeds/$name" "$finds" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "run-fuzz: the $name fuzzer failed (exit $status); the input is kept in fuzz/finds/$name/ - commit it" >&2
    exit "$status"
  fi
done
echo "run-fuzz: no crash"
