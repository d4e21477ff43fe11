#!/usr/bin/env bash
# Draws the README's pictures with the tool just built, in a fresh default world:
#   docs/about.png    the About box
#   docs/credits.png  the credits, an animated PNG of 61 frames (80 ms each)
# The test DocsPictures checks that the files are what these commands draw; run this after
# a change to what the box looks like. Builds into build/ (or $QZW_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${QZW_BUILD_DIR:-build}
ninja -C "$dir" qzw qzw_lang >/dev/null
home=$(mktemp -d "${TMPDIR:-/tmp}/qzw-docs.XXXXXX")
trap 'rm -rf "$home"' EXIT
qzw() { env -u QZW_WORLD XDG_DATA_HOME="$home" "$dir/qzw" "$@" >/dev/null; }
qzw about 'HCOM="Demo Suite, v5.02" COPY="Sample Works"' --png docs/about.png
qzw about 'Demo Suite' --keys alt+J,alt+D,alt+M --ticks 60 --animation docs/credits.png
git --no-pager diff --stat -- docs
