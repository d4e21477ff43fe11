#!/usr/bin/env bash
# Set-up, build and every test, the text, runtime and platform tests also on each narrower
# path of the block scans (QZW_CPU_PATH). With --sanitize: the same under ASan+UBSan
# (clang), in build-asan/, with the fuzz targets replaying their seed corpora (the
# searches' target on each path). With --tsan: every test under ThreadSanitizer (clang), in
# build-tsan/.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
if [ "${1:-}" = "--tsan" ]; then
  bash scripts/setup.sh
  tsan=-fsanitize=thread
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DQZW_BENCH=OFF -DQZW_WERROR=ON \
    "-DCMAKE_C_FLAGS=$tsan" "-DCMAKE_CXX_FLAGS=$tsan" \
    "-DCMAKE_EXE_LINKER_FLAGS=$tsan" "-DCMAKE_SHARED_LINKER_FLAGS=$tsan" >/dev/null
  # Everything the tests run: the test program, the tool and the resource compiler. The
  # fuzz targets are not tests and are left to the sanitized build.
  ninja -C build-tsan qzw_tests qzw qzwrc
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  (cd build-tsan && ctest --output-on-failure -j "$jobs")
elif [ "${1:-}" = "--sanitize" ]; then
  QZW_BUILD_DIR=build-asan bash scripts/build.sh -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DQZW_SANITIZE=ON -DQZW_BENCH=OFF
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  (cd build-asan && ctest --output-on-failure -j "$jobs")
  for f in build-asan/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    name=${f##*/fuzz_}
    work=build-asan/fuzz-work/$name
    mkdir -p "$work"
    dirs=("$work")
    [ -d "fuzz/corpus/$name" ] && dirs+=("fuzz/corpus/$name")
    # A target's dictionary, if it has one: the tokens its mutations splice in.
    dict=()
    [ -f "fuzz/$name.dict" ] && dict=("-dict=fuzz/$name.dict")
    # The searches' target on each path of the host processor's block scans.
    paths=("")
    [ "$name" = dbcs_search ] && paths=("" sse2 plain)
    for path in "${paths[@]}"; do
      echo "fuzz: $name for 10 s${path:+ on the $path path}"
      if ! QZW_CPU_PATH=$path "$f" -max_total_time=10 "${dict[@]}" "${dirs[@]}" >"$work.log" 2>&1; then
        tail -60 "$work.log"
        echo "fuzz: $name failed (log: $work.log)" >&2
        exit 1
      fi
      tail -1 "$work.log"
    done
  done
else
  bash scripts/build.sh
  (cd build && ctest --output-on-failure -j "$jobs")
  # The kernel, settings and runtime tests once more with every cache of host answers off.
  suites=$(grep -hoE '^TEST(_F|_P)?\([A-Za-z0-9_]+' tests/win16/kernel/*.cpp tests/settings/*.cpp \
    tests/runtime/*.cpp | sed 's/.*(//' | sort -u | paste -sd'|')
  (cd build && QZW_HOST_CACHES=off ctest --output-on-failure -j "$jobs" -R "(^|/)($suites)\.")
  # The text, runtime and platform tests on the narrower paths of the host processor's
  # scans, which the widest path the machine has would leave untested.
  suites=$(grep -hoE '^TEST(_F|_P)?\([A-Za-z0-9_]+' tests/text/*.cpp tests/runtime/*.cpp \
    tests/platform/*.cpp | sed 's/.*(//' | sort -u | paste -sd'|')
  for path in sse2 plain; do
    (cd build && QZW_CPU_PATH=$path ctest --output-on-failure -j "$jobs" -R "(^|/)($suites)\.")
  done
fi
