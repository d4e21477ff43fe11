#!/bin/sh
# Installs the build BUILD_DIR into a temporary prefix, builds the consumer against it with
# find_package and with pkg-config, runs both, and runs the installed qzw.
# Usage: install_test.sh BUILD_DIR CXX [EXTRA_FLAGS]
set -eu
build=$1
cxx=$2
flags=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/qzw-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
expected="consumer 42"

cmake -S "$here" -B "$tmp/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$tmp/cmake" >/dev/null
got=$("$tmp/cmake/consumer")
[ "$got" = "$expected" ] || { echo "find_package consumer printed: $got" >&2; exit 1; }

pc=$(find "$prefix" -name qzwutil.pc)
export PKG_CONFIG_PATH="$(dirname "$pc")"
libdir=$(pkg-config --variable=libdir qzwutil)
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++20 $flags "$here/main.cpp" -o "$tmp/pc-consumer" $(pkg-config --cflags --libs qzwutil) \
  -Wl,-rpath,"$libdir"
got=$("$tmp/pc-consumer")
[ "$got" = "$expected" ] || { echo "pkg-config consumer printed: $got" >&2; exit 1; }

# The installed tool finds its libraries and resource libraries from where it lies.
"$prefix/bin/qzw" world init "$tmp/world" >/dev/null
got=$("$prefix/bin/qzw" --world "$tmp/world" call LSTRNCMPQZW abc abd 3 | head -n 1)
[ "$got" = "result: -1" ] || { echo "installed qzw printed: $got" >&2; exit 1; }
echo "installed into $prefix; both consumers and the installed qzw ran"
