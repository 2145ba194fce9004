#!/usr/bin/env bash
# Builds everything and runs every test: the formatting check, the tests under AddressSanitizer
# and UndefinedBehaviorSanitizer with warnings as errors, and a short run of the benchmarks so
# they keep working (their figures are read by people, not checked here).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
ensure_packages "${HAULROAD_RUN_PACKAGES[@]}" "${HAULROAD_TEST_PACKAGES[@]}"
jobs=$(nproc)

echo "== format"
git ls-files -z '*.cpp' '*.hpp' | xargs -0 -r clang-format --dry-run --Werror

# One build serves for everything: the sanitizers catch memory and undefined-behaviour faults in
# every test, and warnings are errors. It is unoptimised because that builds several times faster
# than an optimised sanitizer build, and a unity build (sources compiled in batches) because most
# of the compile time is the same template code instantiated file after file; benchmark figures
# come from the release preset instead. The `ci` preset builds file by file, which catches a file
# that only compiles inside a batch.
echo "== build and test under AddressSanitizer + UndefinedBehaviorSanitizer (warnings are errors)"
cmake --preset asan-ubsan >/dev/null
cmake --build --preset asan-ubsan -j "$jobs"
# The windowed smoke tests draw with Mesa under a virtual X display; without xvfb-run they fall
# back to SDL's offscreen driver, and skip with a message where no display can be had at all.
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
with_display=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  with_display=(xvfb-run -a -s "-screen 0 1280x720x24")
fi
"${with_display[@]}" ctest --preset asan-ubsan -j "$jobs"

# The ad network reports rewards on its own thread: its tests, the reward hand-off stress test
# among them, run once more under ThreadSanitizer. Only that executable is built here.
echo "== ad tests under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target hr_ads_tests
build/tsan/tests/ads/hr_ads_tests

echo "== benchmarks (smoke run)"
build/asan-ubsan/bench/hr_bench --benchmark_min_time=0.01 >/dev/null
