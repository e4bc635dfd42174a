#!/usr/bin/env bash
# The libraries as a user's own build takes them: installs this build into a
# temporary prefix, then builds tests/consumer/query.cpp with
# find_package(brindel), with pkg-config, and in a project that takes the
# source tree in with add_subdirectory; each program logs on to a fresh
# ocilite database and reads a row back.  That program is the README's
# example.
#   run.sh <source folder> <build folder> <lib folder name> <cmake> <c++ compiler>
set -euo pipefail
src=$1 build=$2 libdir=$3 cmake=$4 cxx=$5
here=$src/tests/consumer
work=$(mktemp -d "${TMPDIR:-/tmp}/brindel-consumer-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

# check <name> <program> <folder of libclntsh.so>
check() {
  local out
  out=$(OCILITE_DIR="$work/home" LD_LIBRARY_PATH="$3" "$2" "$work/$1.db")
  if [ "$out" != "1 hello" ]; then
    echo "$1: expected '1 hello', got '$out'"
    exit 1
  fi
  echo "$1: ok"
}

# The README shows this program as its example: the two must not drift apart.
if ! awk '/^### Example/ {e = 1} e && /^```cpp/ {c = 1; next} c && /^```/ {exit} c' \
    "$src/README.md" | diff - "$here/query.cpp"; then
  echo "README: the example differs from tests/consumer/query.cpp"
  exit 1
fi

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

"$cmake" -S "$here/find_package" -B "$work/find_package" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
"$cmake" --build "$work/find_package" >/dev/null
check find_package "$work/find_package/query" "$prefix/$libdir"

flags=$(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs brindel)
# shellcheck disable=SC2086 # the flags are words
"$cxx" -std=c++17 -o "$work/pkg-config-query" "$here/query.cpp" $flags
check pkg-config "$work/pkg-config-query" "$prefix/$libdir"

"$cmake" -S "$here/subproject" -B "$work/subproject" -DCMAKE_CXX_COMPILER="$cxx" \
  -DBRINDEL_SOURCE_DIR="$src" >/dev/null
"$cmake" --build "$work/subproject" -j 4 >/dev/null
check add_subdirectory "$work/subproject/bin/query" "$work/subproject/bin"
# Trace lines name sources relative to the project's own folder, also when
# it is a sub-project: no absolute source path is left in the library.
if grep -q -a -F "$src/src/" "$work/subproject/bin/libbrindel.so"; then
  echo "add_subdirectory: libbrindel.so holds absolute source paths"
  exit 1
fi
