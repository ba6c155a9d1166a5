#!/usr/bin/env bash
# Speed of the whole emulator on the free games: picture drawn every frame,
# sound synthesised into a sink that discards it. Prints the median of three
# runs of 60 emulated seconds per game, in times real time (user CPU time).
#   bench/games.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
headless=${1:-$root/build}/rux-headless
games=${RUX_GAMES:-$root/../shared/games}
# The games run from copies: nothing a run writes beside them reaches the
# shared folder.
copies=$(mktemp -d)
trap 'rm -rf "$copies"' EXIT
cp "$games"/*.gb "$games"/*.gbc "$copies"/ 2>/dev/null || true
for game in "$copies"/*.gb "$copies"/*.gbc; do
    [ -f "$game" ] || continue
    speeds=$(for run in 1 2 3; do
        "$headless" --bench --seconds 60 "$game" | sed -n 's/.*, \([0-9.]*\) times real time/\1/p'
    done | sort -n)
    median=$(echo "$speeds" | sed -n 2p)
    printf '%-12s %8.1fx real time  (runs: %s)\n' "$(basename "$game")" "$median" "$(echo $speeds)"
done
