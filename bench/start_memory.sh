#!/usr/bin/env bash
# Start-up and memory: the time from the process's start to its first picture over RUNS warm
# starts (median), and the peak resident memory of the menu and of a level's driving scene.
#   bench/start_memory.sh [RUNS] [GAME]     (defaults 10, build/release/haulroad)
# Needs a display (DISPLAY, or xvfb-run).
set -euo pipefail
runs=${1:-10}
game=${2:-build/release/haulroad}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
printf 'store Level 15\nstore DoubleModeCheck 1\nquit\n' |
  "$game" --headless --scene MainMenu --data-dir "$data" --consent ok >/dev/null 2>&1
"$game" --data-dir "$data" --frames 5 >/dev/null 2>&1  # one start to warm the caches
# From the process's start: the time just before it is started, against the wall-clock time the
# game gives for its first frame (its own count starts a little later, once its code runs).
firsts=()
for _ in $(seq "$runs"); do
  started=$(date +%s%3N)
  at=$("$game" --data-dir "$data" --frames 5 2>&1 | sed -n 's/.*first frame presented .*(at \([0-9]*\) ms since 1970).*/\1/p')
  firsts+=("$((at - started))")
done
printf '%s\n' "${firsts[@]}" | sort -n |
  awk '{ a[NR] = $1 } END { printf "first frame: median %d ms over %d starts (%d to %d)\n",
       a[int((NR + 1) / 2)], NR, a[1], a[NR] }'
# Peak resident (the most the process ever held) and the resident memory once settled (after
# 5 s), with how much of it is Mesa's: its libraries' pages (libLLVM, the swrast driver); what the
# driver allocates is in the heap and cannot be told from ours there.
memory() {
  "$game" --scene "$1" --data-dir "$data" >/dev/null 2>&1 &
  local pid=$!
  sleep 5
  local settled mesa peak
  settled=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")
  peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")
  mesa=$(awk '/^[0-9a-f]/ { name = $6 } /^Rss/ && name ~ /libLLVM|dri\// { s += $2 } END { print s + 0 }' \
    "/proc/$pid/smaps")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v s="$1" -v p="$peak" -v r="$settled" -v m="$mesa" 'BEGIN {
    printf "%s: peak resident %.1f MiB, settled %.1f MiB (of which Mesa'"'"'s libraries %.1f MiB)\n",
      s, p / 1024, r / 1024, m / 1024 }'
}
memory MainMenu
memory GamePlay
