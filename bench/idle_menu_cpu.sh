#!/usr/bin/env bash
# The idle main menu's CPU use: starts the windowed game on the menu, leaves it untouched for a
# while and prints the process's CPU time over that while as a share of one core.
#   bench/idle_menu_cpu.sh [SECONDS] [GAME] [garage]   (default 30 s, build/release/haulroad)
# With `garage` it first opens the garage (a click on its button, with xdotool), whose 3D view is
# drawn every frame, and measures that instead.
# Needs a display (DISPLAY, or run it under xvfb-run).
set -euo pipefail
seconds=${1:-30}
game=${2:-build/release/haulroad}
what=${3:-menu}
data=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$data"' EXIT
# Consent given and stored, so the menu comes up without the form.
"$game" --headless --scene MainMenu --data-dir "$data" --consent ok <<<"quit" >/dev/null 2>&1
SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$game" --scene MainMenu --data-dir "$data" \
  >/dev/null 2>&1 &
pid=$!
sleep 3  # start-up, the first pictures and the banners' arrival are not idle
if [ "$what" = garage ]; then
  # The Garage button's centre, (240, 945) of the 1920x1080 layout, in the 1280x720 window.
  window=$(xdotool search --sync --pid "$pid" --name "Haul Road" | head -n 1)
  xdotool mousemove --window "$window" 160 630 click 1
  sleep 2
fi
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
  -v what="$what" 'BEGIN { printf "idle %s: %.2f%% of one core over %d s\n", what, 100 * t / hz / s, s }'
