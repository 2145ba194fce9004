#!/usr/bin/env bash
# Builds everything and runs every test: the tests with warnings as errors, the formatting
# check, the tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and a short run
# of the benchmarks so they keep working (their figures are read by people, not checked here).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
ensure_packages "${HAULROAD_RUN_PACKAGES[@]}" "${HAULROAD_TEST_PACKAGES[@]}"
jobs=$(nproc)

echo "== format"
git ls-files -z '*.cpp' '*.hpp' | xargs -0 -r clang-format --dry-run --Werror

echo "== build and test (warnings are errors)"
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"

echo "== benchmarks (smoke run)"
build/ci/bench/hr_bench --benchmark_min_time=0.01 >/dev/null

echo "== build and test under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan-ubsan >/dev/null
cmake --build --preset asan-ubsan -j "$jobs"
ctest --preset asan-ubsan -j "$jobs"
