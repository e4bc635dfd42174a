#!/usr/bin/env bash
# The libraries as a user's own build takes them: installs this build into a
# temporary prefix, then builds the README's example programs
# (tests/consumer/query.cpp, bind.cpp) with find_package(brindel), with
# pkg-config, and in a project that takes the source tree in with
# add_subdirectory; each program runs twice on an ocilite database and must
# print what the README shows.  Every installed header compiles alone with
# the flags of either package; the libraries carry the names a program and
# Tcl load them by.  Then a plain tclsh finds the installed extension with
# `package require` and with `load`, in place and with the tree moved.
#   run.sh <source folder> <build folder> <lib folder name> <cmake> <c++ compiler>
#          <version> <tclsh>
set -euo pipefail
src=$1 build=$2 libdir=$3 cmake=$4 cxx=$5 version=$6 tclsh=$7
here=$src/tests/consumer
work=$(mktemp -d "${TMPDIR:-/tmp}/brindel-consumer-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
mkdir "$work/no-client"
programs="query bind"
major=${version%%.*}

# readme <program> code|output
# The README's copy of tests/consumer/<program>.cpp (the first C++ block
# after the text that names the file "(`tests/consumer/<program>.cpp`"), or
# the output it shows below it: the indented lines after the one that runs
# the program.
readme() {
  awk -v named="(\`tests/consumer/$1.cpp\`" -v part="$2" '
    state == 0 { if (index($0, named)) state = 1; next }
    state == 1 { if (/^```cpp/) state = 2; next }
    state == 2 && /^```/ { state = 3; next }
    state == 2 { if (part == "code") print; next }
    /^    / { if (ran && part == "output") print substr($0, 5); ran = 1; next }
    ran || /./ { exit }
  ' "$src/README.md"
}

# check <way> <program> <its file> <folder of libclntsh.so>
# The program prints what the README shows, also when it runs a second time
# on the same database.
check() {
  local out run expected
  expected=$(readme "$2" output)
  for run in 1 2; do
    out=$(OCILITE_DIR="$work/home" LD_LIBRARY_PATH="$4" "$3" "$work/$1-$2.db")
    if [ "$out" != "$expected" ]; then
      printf '%s, %s, run %s: expected\n%s\ngot\n%s\n' "$1" "$2" $run "$expected" "$out"
      exit 1
    fi
  done
  echo "$1: $2 ok"
}

# no_bare_headers <name> <compiler words>...
# The headers are reached as <brindel/Name.h> only: no folder on the include
# path offers their common names bare, where a user's own might be meant.
no_bare_headers() {
  local name=$1 w dir next_is_dir=0 dirs=0
  shift
  for w in "$@"; do
    dir=""
    if [ $next_is_dir = 1 ]; then dir=$w; next_is_dir=0
    elif [ "$w" = -isystem ]; then next_is_dir=1
    elif [ "${w#-I}" != "$w" ]; then dir=${w#-I}
    fi
    [ -n "$dir" ] || continue
    dirs=$((dirs + 1))
    if [ -e "$dir/Statement.h" ]; then
      echo "$name: the include path offers the headers bare: $dir"
      exit 1
    fi
  done
  # The package's own folder is always among them: none means the words
  # were not found, and the check above saw nothing.
  if [ $dirs = 0 ]; then
    echo "$name: no include folder among the compiler's words"
    exit 1
  fi
}

# the compiler words of query.cpp in a CMake build folder
cmake_flags() {
  grep -o '"command": "[^"]*query.cpp[^"]*"' "$1/compile_commands.json"
}

# dynamic <SONAME|NEEDED> <file>: the names of that kind in the file's
# dynamic section
dynamic() {
  readelf -d "$2" | sed -n "s/.*($1).*\[\(.*\)\]/\1/p"
}

# needs_soname <way> <program>: the program records libbrindel by its SONAME
needs_soname() {
  local needed
  needed=$(dynamic NEEDED "$2" | grep libbrindel || true)
  if [ "$needed" != "libbrindel.so.$major" ]; then
    echo "$1: the program needs '$needed', not libbrindel.so.$major"
    exit 1
  fi
}

# The README shows these programs: they must not drift apart.
for p in $programs; do
  if ! readme "$p" code | diff - "$here/$p.cpp"; then
    echo "README: the example differs from tests/consumer/$p.cpp"
    exit 1
  fi
done

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
lib=$prefix/$libdir

# A program records libbrindel's SONAME, which names its major version; the
# plain name is the linker's, a link to it.  The extension keeps the plain
# name that `load` and the package index open, and the client the one every
# library opens.
for name in "libbrindel.so libbrindel.so.$major" "libquorvan.so libquorvan.so" \
            "libclntsh.so libclntsh.so"; do
  # shellcheck disable=SC2086 # two words
  set -- $name
  if [ "$(dynamic SONAME "$lib/$1")" != "$2" ]; then
    echo "installed $1: SONAME '$(dynamic SONAME "$lib/$1")', expected '$2'"
    exit 1
  fi
done
real=$(readlink -f "$lib/libbrindel.so.$major")
if [ ! -L "$lib/libbrindel.so" ] || [ ! -L "$lib/libbrindel.so.$major" ] ||
   [ "$(readlink -f "$lib/libbrindel.so")" != "$real" ] ||
   ! [[ ${real##*/} =~ ^libbrindel\.so\.$major\.[0-9]+\.[0-9]+$ ]]; then
  echo "installed: libbrindel.so and libbrindel.so.$major must be links to libbrindel.so.$major.<minor>.<patch>"
  ls -l "$lib"/libbrindel*
  exit 1
fi
if dynamic NEEDED "$lib/libquorvan.so" | grep -q libbrindel; then
  echo "installed libquorvan.so needs libbrindel: it carries its own copy"
  exit 1
fi

"$cmake" -S "$here/find_package" -B "$work/find_package" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
"$cmake" --build "$work/find_package" >/dev/null
# shellcheck disable=SC2046 # the flags are words
no_bare_headers find_package $(cmake_flags "$work/find_package")
for p in $programs; do
  needs_soname find_package "$work/find_package/$p"
  check find_package "$p" "$work/find_package/$p" "$lib"
  # Without a client library the program says why (the installed
  # libbrindel.so.1 is found through the program's own run path).
  status=0
  out=$(LD_LIBRARY_PATH="$work/no-client" "$work/find_package/$p" "$work/x.db" 2>&1) || status=$?
  why="cannot load the Oracle client library: libclntsh.so: cannot open shared object file: No such file or directory"
  if [ "$status" != 2 ] || [ "$out" != "$why" ]; then
    echo "$p without a client library: expected status 2 and '$why', got $status and '$out'"
    exit 1
  fi
done

flags=$(PKG_CONFIG_PATH="$lib/pkgconfig" pkg-config --cflags --libs brindel)
# shellcheck disable=SC2086 # the flags are words
no_bare_headers pkg-config $flags
for p in $programs; do
  # shellcheck disable=SC2086
  "$cxx" -std=c++17 -o "$work/pkg-config-$p" "$here/$p.cpp" $flags
  needs_soname pkg-config "$work/pkg-config-$p"
  check pkg-config "$p" "$work/pkg-config-$p" "$lib"
done

# Every installed header compiles alone, as a program includes it, with
# warnings on: with the pkg-config flags and with the CMake package's target.
# Together they compile as well.
headers=$(cd "$prefix/include" && ls brindel/*.h && echo oci.h)
for h in $headers; do
  echo "#include <$h>" > "$work/header.cpp"
  # shellcheck disable=SC2086
  "$cxx" -std=c++17 -Wall -Wextra -Werror -fsyntax-only "$work/header.cpp" $flags ||
    { echo "pkg-config: <$h> does not compile alone"; exit 1; }
  echo "#include <$h>"
done > "$work/headers.cpp"
# shellcheck disable=SC2086
"$cxx" -std=c++17 -Wall -Wextra -Werror -fsyntax-only "$work/headers.cpp" $flags
"$cmake" -S "$here/headers" -B "$work/headers" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" -DHEADERS="${headers//$'\n'/;}" >/dev/null
"$cmake" --build "$work/headers" -j 4 >/dev/null ||
  { echo "brindel::brindel: an installed header does not compile alone"; exit 1; }
echo "headers: ok"

"$cmake" -S "$here/subproject" -B "$work/subproject" -DCMAKE_CXX_COMPILER="$cxx" \
  -DBRINDEL_SOURCE_DIR="$src" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
"$cmake" --build "$work/subproject" -j 4 >/dev/null
# shellcheck disable=SC2046
no_bare_headers add_subdirectory $(cmake_flags "$work/subproject")
for p in $programs; do
  check add_subdirectory "$p" "$work/subproject/bin/$p" "$work/subproject/bin"
done
# Trace lines name sources relative to the project's own folder, also when
# it is a sub-project: no absolute source path is left in the library.
if grep -q -a -F "$src/src/" "$work/subproject/bin/libbrindel.so"; then
  echo "add_subdirectory: libbrindel.so holds absolute source paths"
  exit 1
fi

# tcl <where> <how>: package.tcl on the installed extension
tcl() {
  local out expected
  expected=$(printf '%s\n1 hello' "$([ "$2" = load ] && echo loaded || echo "quorvan $version")")
  out=$(cd "$work" && OCILITE_DIR="$work/home" LD_LIBRARY_PATH="$lib" \
        "$tclsh" "$here/package.tcl" "$lib" "$work/tcl-$1-$2.db" "$2")
  if [ "$out" != "$expected" ]; then
    echo "$2 quorvan ($1): expected '$expected', got '$out'"
    exit 1
  fi
  echo "$2 quorvan ($1): ok"
}
tcl installed package
tcl installed load
# The tree names no folder of its own: moved as a whole, it still works.
mv "$prefix" "$work/moved"
lib=$work/moved/$libdir
tcl moved package
tcl moved load
