#!/usr/bin/env bash
# CPU time of `rux-headless --bench --frames 6000` on each game (every frame
# drawn, every sample made), two builds side by side: the runs alternate
# (before, after, before, ...) so that a busy machine weighs on both alike.
# Prints the median of five runs per build and game, in CPU seconds of the
# run itself as --bench reports it (start-up and the state timing left out),
# and the ratio.
#   bench/compare.sh BEFORE_BINARY AFTER_BINARY [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
before=$(realpath "$1")
after=$(realpath "$2")
runs=${3:-5}
games=${RUX_GAMES:-$root/../shared/games}
frames=${RUX_BENCH_FRAMES:-6000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$games"/*.gb* "$work"/
cd "$work"

cputime() {
    "$1" --bench --frames "$frames" "$2" | sed -n 's/.* frames in \([0-9.]*\) s of CPU time.*/\1/p'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-12s %9s %9s %7s\n' game before after speedup
for game in *.gb*; do
    : >"$work/a"
    : >"$work/b"
    for ((run = 0; run < runs; run++)); do
        cputime "$before" "$game" >>"$work/a"
        cputime "$after" "$game" >>"$work/b"
    done
    a=$(median <"$work/a")
    b=$(median <"$work/b")
    printf '%-12s %8.3fs %8.3fs %6.2fx\n' "$game" "$a" "$b" "$(echo "$a / $b" | bc -l)"
done
