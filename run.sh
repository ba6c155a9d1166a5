#!/usr/bin/env bash
# Installs what is missing, builds, and runs the emulator on ROM.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
build=${RUX_BUILD_DIR:-$root/build}
if [ -x "$build/rux" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
    exec "$build/rux" "$@"
fi
# Without a desktop (or without the desktop program) run the ROM headless.
if [ $# -eq 0 ]; then
    echo "usage: ./run.sh ROM (no display found: the ROM runs without a window)" >&2
    exit 2
fi
echo "no display found: running $1 for 10 emulated seconds without a window"
status=0
"$build/rux-headless" --bench --serial "$@" || status=$?
echo "rux-headless finished with exit status $status"
exit $status
