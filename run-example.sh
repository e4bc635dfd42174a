#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: the Tcl script
# examples/main.tcl, which loads the extension into a plain tclsh and works
# against the embedded default database of the bundled client library.
# Arguments: [connect-string [user [password]]].  The C++ example program
# (build/release/examples/example) is built as well.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh main
# A new build folder is configured without the tests and benchmarks: what
# they need is installed by run-tests.sh, which configures them in the same
# folder; a folder that has them keeps them.
opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_EXAMPLES=ON)
[ -f build/release/CMakeCache.txt ] || opts+=(-DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF)
cmake -S . -B build/release "${opts[@]}" >/dev/null
cmake --build build/release -j "$(nproc)" --target quorvan clntsh example
LD_LIBRARY_PATH="$PWD/build/release/client${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
  tclsh8.6 examples/main.tcl build/release/libquorvan.so "$@"
