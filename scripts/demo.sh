#!/usr/bin/env bash
# Set-up, build, and the main job: qzw demo, a tour of the library on its default world,
# then the tool's commands one at a time.
#
# The default world lives under the user's data directory; here XDG_DATA_HOME points into
# build/, and the world is made anew on each run, so the demo shows the same output every
# time and leaves the user's own world alone.
set -euo pipefail
cd "$(dirname "$0")/.."

# Set-up, then only what the demo runs: the tool and the resource libraries that
# `qzw world init` copies into the world (the tests and benchmarks are for scripts/test.sh).
# What the set-up and the build print goes to stderr, one line a build step, and into the
# log; stdout is the demo's own.
log=build/demo-build.log
mkdir -p build
{
    bash scripts/setup.sh
    echo "demo: building qzw and its resource libraries in build/ (this output is also in $log)"
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    ninja -C build qzw qzw_lang
} 2>&1 | tee "$log" >&2
qzw=build/qzw
export XDG_DATA_HOME="$PWD/build/demo-data"
unset QZW_WORLD
rm -rf "$XDG_DATA_HOME"

# Each command as one would type it, then what it printed; a non-zero exit status is shown,
# not fatal.
quote() {
    if [[ $1 =~ ^[A-Za-z0-9_./:=@%+-]+$ ]]; then
        printf ' %s' "$1"
    else
        printf " '%s'" "${1//\'/\'\\\'\'}"
    fi
}
run() {
    printf '\n$ qzw'
    for arg in "$@"; do quote "$arg"; done
    printf '\n'
    local status=0
    "$qzw" "$@" || status=$?
    if [ "$status" -ne 0 ]; then echo "(exit status $status)"; fi
}

# The tour: the default world is made on first use, and each step says what it did; the
# About box's picture goes into build/.
run demo --png build/about.png

# Then the commands one at a time.
run --version
run format "%2%s has %1%d files" i:5 s:DISK
run format "%3%s: %1%d of %2%ld" i:7 l:70000 s:Copying
run format "%d items" i:5

run world path
run where global
run get Terminal Emulation
run set Terminal Emulation VT220
run where user
run get Terminal Emulation
run global-get Terminal Emulation
run get Terminal Rows
run get-int Terminal Columns
run set-int Terminal Columns 132
run get-int Terminal Columns
run window set Terminal 10 20 650 500
run window get Terminal

# Search-path lists, and finding and opening files on them.
run paths show PROFILE
run locate PROFILE DEMO.PRF
run open-profile LOCAL.PRF
run open-script LOGIN.SCR
run writable PROFILE
run writable --remote PROFILE
run find-key 'F:\PROFILES\DEMO.PRF' color background
run paths add PROFILE 'C:\NEW'
run set Paths PROFILE 'C:\PROFILES;F:\PROFILES'
run paths add PROFILE 'C:\NEW'
run paths remove PROFILE 'C:\PROFILES'
run paths show PROFILE --raw

# Host names from the world's sockets table, and a string of the German resource library
# found on the LANG_CFG list.
run startup
run host localhost
run host SERVER
run host 10.1.2.3
run host nowhere.demo.lan
run addr 192.168.1.2
run myaddr
run lang QZWDEU.DLL 102
run lang QZWDEU.DLL 104
run lang QZWDEU.DLL 999

# Bad input: one message, exit status 2, nothing written.
run set Terminal 'Key=Value' x
