#!/usr/bin/env bash
# Draws the PNG sizes of the icon from data/icons/rux.svg (needs rsvg-convert,
# from librsvg2-bin). Run it after changing the SVG and commit the PNGs, so
# that building and installing need no SVG renderer.
set -euo pipefail
icons=$(cd "$(dirname "$0")/../data/icons" && pwd)
for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "$icons/hicolor/${size}x$size/apps"
    rsvg-convert -w "$size" -h "$size" "$icons/rux.svg" -o "$icons/hicolor/${size}x$size/apps/rux.png"
done
