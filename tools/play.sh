#!/usr/bin/env bash
# Builds the game and starts it. Arguments go to the game (see `build/haulroad --help`).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
ensure_packages "${HAULROAD_RUN_PACKAGES[@]}"
cmake --preset default >/dev/null
cmake --build --preset default --target haulroad
exec build/haulroad "$@"
