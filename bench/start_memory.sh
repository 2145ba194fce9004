#!/usr/bin/env bash
# Start-up and memory: the time from the process's start to its first picture over RUNS warm
# starts (median), and the peak resident memory of the menu and of a level's driving scene.
#   bench/start_memory.sh [RUNS] [GAME]     (defaults 10, build/release/haulroad)
# Needs a display (DISPLAY, or xvfb-run) and GNU time (/usr/bin/time).
set -euo pipefail
runs=${1:-10}
game=${2:-build/release/haulroad}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
printf 'store Level 15\nstore DoubleModeCheck 1\nquit\n' |
  "$game" --headless --scene MainMenu --data-dir "$data" --consent ok >/dev/null 2>&1
"$game" --data-dir "$data" --frames 5 >/dev/null 2>&1  # one start to warm the caches
firsts=()
for _ in $(seq "$runs"); do
  ms=$("$game" --data-dir "$data" --frames 5 2>&1 | sed -n 's/.*first frame presented \([0-9]*\) ms.*/\1/p')
  firsts+=("$ms")
done
printf '%s\n' "${firsts[@]}" | sort -n |
  awk '{ a[NR] = $1 } END { printf "first frame: median %d ms over %d starts (%d to %d)\n",
       a[int((NR + 1) / 2)], NR, a[1], a[NR] }'
peak() {
  /usr/bin/time -f '%M' "$game" --scene "$1" --data-dir "$data" --frames 300 2>&1 >/dev/null |
    tail -1 | awk -v s="$1" '{ printf "%s: peak resident %.1f MiB\n", s, $1 / 1024 }'
}
peak MainMenu
peak GamePlay
