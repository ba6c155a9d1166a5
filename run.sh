#!/usr/bin/env bash
# Installs what is missing, builds, and runs the emulator on ROM.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
build=${RUX_BUILD_DIR:-$root/build}
if [ -x "$build/rux" ]; then
    exec "$build/rux" "$@"
fi
# Until the desktop program exists, run the ROM without a window.
if [ $# -eq 0 ]; then
    echo "usage: ./run.sh ROM" >&2
    exit 2
fi
echo "running $1 for 10 emulated seconds without a window"
"$build/rux-headless" --bench --serial "$@"
status=$?
echo "rux-headless finished with exit status $status"
exit $status
