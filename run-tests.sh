#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test: once in a
# plain build and once with AddressSanitizer and UndefinedBehaviorSanitizer;
# then the threaded tests (label tsan) under ThreadSanitizer, and every fuzz
# target (clang, libFuzzer) for a minute.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh all
jobs=$(nproc)
for variant in release asan; do
  dir=build/$variant
  # every switch given: run-example.sh configures build/release without
  # tests, and the cache would keep its choice
  opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DBUILD_BENCHMARKS=ON
        -DBUILD_EXAMPLES=ON)
  [ "$variant" = asan ] && opts=(-DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBUILD_TESTING=ON
                                 -DBUILD_BENCHMARKS=OFF -DBUILD_EXAMPLES=ON)
  cmake -S . -B "$dir" "${opts[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== tests ($variant) =="
  # every temporary folder a test makes goes with it: the run's own TMPDIR
  # must be empty again at the end
  scratch=$(mktemp -d)
  (cd "$dir" && TMPDIR=$scratch ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$jobs")
  if [ -n "$(ls -A "$scratch")" ]; then
    echo "the tests left temporary files behind in $scratch:"
    ls -A "$scratch"
    exit 1
  fi
  rmdir "$scratch"
done
# the tests of threads sharing sessions and handles (label tsan), under
# ThreadSanitizer in a build of their own that holds only their programs
dir=build/tsan
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE_THREAD=ON -DBUILD_BENCHMARKS=OFF \
  -DBUILD_EXAMPLES=OFF >/dev/null
cmake --build "$dir" -j "$jobs" --target procedural_stress_test procedural_break_test \
  procedural_reconnect_test client_nonblocking_test
echo "== tests (tsan) =="
(cd "$dir" && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j "$jobs" -L tsan)
# every fuzz target for a minute, side by side, from its seeds and what
# earlier runs found
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON \
  -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF -DBUILD_EXAMPLES=OFF >/dev/null
cmake --build build/fuzz -j "$jobs"
tools/run-fuzzers.sh build/fuzz 60
