#!/usr/bin/env bash
# Set-up, build, and the main job: the qzw tool on the built-in default machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
qzw=build/qzw
set -x
"$qzw" --version
"$qzw" format "%2%s has %1%d files" i:5 s:DISK
"$qzw" format "%3%s: %1%d of %2%ld" i:7 l:70000 s:Copying
"$qzw" format "%2%-8s|%1%#lx|" l:48879 s:left
"$qzw" format "%d items" i:5
