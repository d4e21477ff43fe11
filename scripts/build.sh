#!/usr/bin/env bash
# Configures and builds into build/ (or $QZW_BUILD_DIR), warnings as errors. Extra arguments
# go to cmake (-DQZW_WERROR=OFF to build with warnings left as warnings).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
dir=${QZW_BUILD_DIR:-build}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZW_WERROR=ON "$@" >/dev/null
ninja -C "$dir"
