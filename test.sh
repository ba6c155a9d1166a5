#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit tests and the
# test-ROM suite). Extra arguments go to ctest, e.g. ./test.sh -L roms
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
cd "${RUX_BUILD_DIR:-$root/build}"
export SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen
source "$root/scripts/sanitizers.sh"
"$root/tests/roms/runrom.sh" missing
ctest --output-on-failure -j "$(nproc)" "$@"
