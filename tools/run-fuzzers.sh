#!/usr/bin/env bash
# Runs every fuzz target of a FUZZ build side by side, each for the given
# seconds, from its seeds and what earlier runs found (<build>/corpus/<name>);
# a finding is written as <build>/findings/<name>-crash-<hash> (pass that file
# alone to the program to replay it).  Fails when a target failed.
#
#   tools/run-fuzzers.sh <build-folder> [seconds]
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-60}
mkdir -p "$build/findings"
pids=() names=()
while IFS=$'\t' read -r name program seeds; do
  [ -n "$name" ] || continue
  mkdir -p "$build/corpus/$name"
  LD_LIBRARY_PATH="$build/client${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    "$program" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$name-" "$build/corpus/$name" $seeds \
    >"$build/$name.log" 2>&1 &
  pids+=($!) names+=("$name")
done <"$build/fuzz-targets"
status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then result=ok; else result=FAILED; status=1; fi
  echo "== fuzz ${names[$i]} ($seconds s): $result =="
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY)' \
    "$build/${names[$i]}.log" || tail -n 20 "$build/${names[$i]}.log"
done
exit $status
