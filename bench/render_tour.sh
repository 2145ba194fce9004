#!/usr/bin/env bash
# Frame times of the driving scene along a repeatable tour: the autopilot drives a level (by
# default level 15 with two trailers, the busiest views) from its start, the same way every run.
# Prints --bench (uncapped: each frame's work) and --bench-capped (at the 60 fps cap: the
# intervals a player sees), pinned to two cores and on all cores, each with the game's own CPU
# time per frame and the main thread's GL and swap times; then, pinned, where the time goes
# (--bench-passes: each pass's GPU time and pixels shaded).
#   bench/render_tour.sh [LEVEL] [MODE] [FRAMES] [GAME]   (defaults 15 1 1800 build/release/haulroad)
# Needs a display (DISPLAY, or run it under xvfb-run -s "-screen 0 1280x720x24").
set -euo pipefail
level=${1:-15}
mode=${2:-1}
frames=${3:-1800}
game=${4:-build/release/haulroad}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
printf 'store Level %s\nstore DoubleModeCheck %s\nquit\n' "$level" "$mode" |
  "$game" --headless --scene MainMenu --data-dir "$data" --consent ok >/dev/null 2>&1
run() {
  SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$@" --scene GamePlay --data-dir "$data" --autopilot \
    --size 1280x720 --frames "$frames" 2>&1 | grep -E '^bench: ([0-9]|game|main)' || true
}
last=$(($(nproc) - 1))
for cpus in 0,1 "0-$last"; do
  echo "cores $cpus, uncapped:"
  run taskset -c "$cpus" "$game" --bench
  echo "cores $cpus, at the cap:"
  run taskset -c "$cpus" "$game" --bench-capped
done
echo "cores 0,1, each pass finished on its own:"
passes=$(SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} taskset -c 0,1 "$game" --bench-passes \
  --scene GamePlay --data-dir "$data" --autopilot --size 1280x720 --frames "$frames" 2>&1 |
  grep '^bench: gpu' || true)
echo "$passes"
# A loaded host stretches every pass alike; each pass's median as a share of the UI pass's (whose
# work is the same in every run of a tour) compares runs taken at different times.
echo "$passes" | awk '{ line = $0; sub(/^bench: gpu /, "", line)
    if (split(line, part, / +median +/) < 2) next
    name[++n] = part[1]; ms[n] = part[2] + 0; if (part[1] == "ui") ui = ms[n] }
  END { if (!(ui > 0)) exit
    out = "bench: gpu medians as a share of the UI pass:"
    for (i = 1; i <= n; ++i) if (name[i] != "ui" && ms[i] > 0)
      out = out sprintf(" %s %.2f", name[i], ms[i] / ui)
    print out }'
