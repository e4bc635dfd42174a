#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: the Tcl script
# examples/main.tcl, which loads the extension into a plain tclsh and works
# against the embedded default database of the bundled client library.
# Arguments: [connect-string [user [password]]].  The C++ example program
# (build/release/examples/example) is built as well.  The tests and
# benchmarks are not configured: what they need is installed by run-tests.sh,
# which configures the same build folder with them.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh main
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DBUILD_BENCHMARKS=OFF -DBUILD_EXAMPLES=ON >/dev/null
cmake --build build/release -j "$(nproc)" --target quorvan clntsh example
LD_LIBRARY_PATH="$PWD/build/release/client${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
  tclsh8.6 examples/main.tcl build/release/libquorvan.so "$@"
