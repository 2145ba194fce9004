#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy) over the game's sources, or over the files given.
# Not part of tools/test.sh: it takes several CPU minutes, more than CI's budget allows.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
ensure_packages "${HAULROAD_RUN_PACKAGES[@]}" "${HAULROAD_TEST_PACKAGES[@]}" clang-tidy
cmake --preset ci >/dev/null  # for compile_commands.json
if [ $# -gt 0 ]; then files=("$@"); else mapfile -t files < <(git ls-files 'src/*.cpp'); fi
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p build/ci --quiet
