#!/usr/bin/env bash
# Regenerates the ```console examples of README.md from what the tool prints (after a change
# that alters its output), then shows the change. Builds into build/ (or $QZW_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${QZW_BUILD_DIR:-build}
ninja -C "$dir" qzw_tests qzw qzw_lang >/dev/null
QZW_README_REWRITE="$PWD/README.md" "$dir/tests/qzw_tests" \
  --gtest_filter=ReadmeExamples.EveryConsoleBlockPrintsWhatItShows >/dev/null
git --no-pager diff --stat -- README.md
