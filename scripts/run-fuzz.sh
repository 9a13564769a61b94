#!/usr/bin/env bash
# Fuzzes the BMP reader, then the blit geometry, for a bounded time: builds the libFuzzer target with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer (the whole library instrumented) in its own build
# folder, replays every kept regression, then fuzzes from the generated seeds and the kept inputs.
# Any crash or failed check fails the script; the input that caused it is saved in fuzz/regressions/.
#
#   scripts/run-fuzz.sh [SECONDS [EXTRA LIBFUZZER OPTIONS...]]    (default 60 seconds for the BMP reader)
#
# DIB_FUZZ_BLIT_SECONDS (default a third of SECONDS) sets the blit geometry's share; 0 skips it.
# DIB_FUZZ_PNG_SECONDS (default a third of SECONDS) sets the PNG reader's share; 0 skips it;
# DIB_FUZZ_PNG_JOBS (default 1) runs that many PNG fuzzing processes side by side.
#
# Needs clang and its fuzzer runtime (Debian: clang, libclang-rt-14-dev; scripts/install-deps.sh).
set -euo pipefail
seconds="${1:-60}"
shift || true
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${DIB_FUZZ_BUILD_DIR:-$root/build/fuzz}"
regressions="$root/fuzz/regressions"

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

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_FLAGS="$sanitize -fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="$sanitize -fsanitize=fuzzer-no-link" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" \
  -DDIB_BUILD_FUZZ=ON -DDIB_BUILD_TESTS=OFF -DDIB_BUILD_TOOLS=OFF -DDIB_BUILD_BENCH=OFF >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log" >&2; exit 1; }
cmake --build "$build" -j4 --target bmp_fuzzer bmp_fuzz_replay bmp_fuzz_seeds blit_geometry_fuzzer blit_geometry_replay

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
bin="$build/bin"
seeds="$build/seeds"
corpus="$build/corpus"
mkdir -p "$corpus" "$regressions"
"$bin/bmp_fuzz_seeds" "$seeds"

echo "run-fuzz: replaying $regressions"
"$bin/bmp_fuzz_replay" "$regressions"

echo "run-fuzz: fuzzing for $seconds s"
status=0
"$bin/bmp_fuzzer" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
  -artifact_prefix="$regressions/" "$@" "$corpus" "$seeds" "$regressions" || status=$?
if [ "$status" -ne 0 ]; then
  echo "run-fuzz: the fuzzer failed (exit $status); the input is kept in fuzz/regressions/ - commit it" >&2
  exit "$status"
fi
blit_seconds="${DIB_FUZZ_BLIT_SECONDS:-$(( seconds / 3 ))}"
if [ "$blit_seconds" -gt 0 ]; then
  blit_regressions="$root/fuzz/regressions-blit"
  mkdir -p "$build/blit-corpus" "$blit_regressions"
  echo "run-fuzz: replaying $blit_regressions"
  "$bin/blit_geometry_replay" "$blit_regressions"
  echo "run-fuzz: fuzzing the blit geometry for $blit_seconds s"
  "$bin/blit_geometry_fuzzer" -max_total_time="$blit_seconds" -print_final_stats=1 -timeout=10 \
    -artifact_prefix="$blit_regressions/" "$build/blit-corpus" "$blit_regressions" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "run-fuzz: the blit fuzzer failed (exit $status); the input is kept in fuzz/regressions-blit/ - commit it" >&2
    exit "$status"
  fi
fi

# The PNG reader: seeds made in code, finds kept in fuzz/finds/png/.
png_seconds="${DIB_FUZZ_PNG_SECONDS:-$(( seconds / 3 ))}"
if [ "$png_seconds" -gt 0 ]; then
  png_finds="$root/fuzz/finds/png"
  cmake --build "$build" -j4 --target PngFuzzer PngFuzzReplay PngSeeds
  mkdir -p "$build/png-corpus" "$png_finds"
  "$bin/PngSeeds" "$seeds/png"
  echo "run-fuzz: replaying $png_finds"
  "$bin/PngFuzzReplay" "$png_finds"
  png_jobs="${DIB_FUZZ_PNG_JOBS:-1}"
  echo "run-fuzz: fuzzing the PNG reader for $png_seconds s with $png_jobs process(es)"
  parallel=()
  if [ "$png_jobs" -gt 1 ]; then parallel=(-fork="$png_jobs" -ignore_crashes=0); fi
  "$bin/PngFuzzer" -max_total_time="$png_seconds" -print_final_stats=1 -timeout=10 -max_len=65536 \
    -rss_limit_mb=2048 "${parallel[@]}" -artifact_prefix="$png_finds/" "$build/png-corpus" "$seeds/png" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "run-fuzz: the PNG fuzzer failed (exit $status); the input is kept in fuzz/finds/png/ - commit it" >&2
    exit "$status"
  fi
fi
echo "run-fuzz: no crash"
