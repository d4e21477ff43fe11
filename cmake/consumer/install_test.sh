#!/bin/sh
# Installs the build BUILD_DIR into a temporary prefix, checks what it holds, builds the
# consumers (C++ and C) against it with find_package and with pkg-config, runs them, and
# runs the installed qzw.
# Usage: install_test.sh BUILD_DIR CXX CC VERSION [EXTRA_FLAGS]
set -eu
build=$1
cxx=$2
cc=$3
version=$4
flags=${5:-}
# The libraries are C++. Built with clang's sanitizers, they need the sanitizers' C++
# runtime, which clang links only into C++ programs: the C programs ask for it.
ldflags=
case "$flags" in
  *-fsanitize=*)
    case "$("$cc" --version 2>/dev/null)" in
      *clang*) ldflags="-fsanitize-link-c++-runtime -lstdc++" ;;
    esac ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/qzw-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
expected="consumer 42"

# The libraries carry the major and minor version in their SONAMEs; the test hooks'
# header is the project's own and not installed.
soversion=$(echo "$version" | cut -d. -f1,2)
for lib in qzwutil win16; do
  file=$(find "$prefix" -name "lib$lib.so.$version")
  [ -n "$file" ] || { echo "lib$lib.so.$version is not installed" >&2; exit 1; }
  soname=$(objdump -p "$file" | awk '$1 == "SONAME" { print $2 }')
  [ "$soname" = "lib$lib.so.$soversion" ] || { echo "lib$lib: SONAME '$soname'" >&2; exit 1; }
done
if [ -e "$prefix/include/win16/testing.h" ]; then
  echo "win16/testing.h is installed" >&2
  exit 1
fi

# The consumers boot a world that the installed tool makes, and must say nothing on stderr:
# a platform call made before the world is booted would say so there.
"$prefix/bin/qzw" world init "$tmp/world" >/dev/null
run() {
  got=$("$@" "$tmp/world" 2>"$tmp/stderr") || { cat "$tmp/stderr" >&2; echo "$1 failed" >&2; exit 1; }
  if [ -s "$tmp/stderr" ]; then
    echo "$1 wrote on stderr:" >&2
    cat "$tmp/stderr" >&2
    exit 1
  fi
  [ "$got" = "$expected" ] || { echo "$1 printed: $got" >&2; exit 1; }
}

cmake -S "$here" -B "$tmp/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$tmp/cmake" >/dev/null
run "$tmp/cmake/consumer"
run "$tmp/cmake/c_consumer"

pc=$(find "$prefix" -name qzwutil.pc)
export PKG_CONFIG_PATH="$(dirname "$pc")"
libdir=$(pkg-config --variable=libdir qzwutil)
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++20 $flags "$here/main.cpp" -o "$tmp/pc-consumer" $(pkg-config --cflags --libs qzwutil) \
  -Wl,-rpath,"$libdir"
run "$tmp/pc-consumer"
# The C program: the headers must compile as C, without warnings.
# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 -Wall -Wextra -pedantic -Werror $flags "$here/main.c" -o "$tmp/pc-c-consumer" \
  $(pkg-config --cflags --libs qzwutil) $ldflags -Wl,-rpath,"$libdir"
run "$tmp/pc-c-consumer"

# The installed tool finds its libraries and resource libraries from where it lies.
got=$("$prefix/bin/qzw" --world "$tmp/world" call LSTRNCMPQZW abc abd 3 | head -n 1)
[ "$got" = "result: -1" ] || { echo "installed qzw printed: $got" >&2; exit 1; }
# ... and its live window: without a display, the plugin itself answers that DISPLAY is not
# set (a tool that did not find it would say that the live window is not installed). The
# plugin, loaded from the installed plugin directory, brings no second copy of the platform:
# the process loads neither of the installed libraries.
status=0
env -u DISPLAY LD_DEBUG=files "$prefix/bin/qzw" --world "$tmp/world" about Demo --window \
  2>"$tmp/stderr" || status=$?
if [ "$status" != 2 ] || ! grep -q "DISPLAY is not set" "$tmp/stderr" ||
  ! grep -q "file=$prefix/.*/qzw_live_window.so" "$tmp/stderr" ||
  grep -q "libwin16\|libqzwutil" "$tmp/stderr"; then
  echo "installed qzw about --window (exit $status):" >&2
  cat "$tmp/stderr" >&2
  exit 1
fi
echo "installed into $prefix; the consumers, the installed qzw and its live window ran"
