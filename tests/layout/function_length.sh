#!/usr/bin/env bash
# Fails when a function of the libraries or the client is longer than 80
# lines, unless it is one of the tables listed in long_tables.txt (a switch
# that maps one code to another, a list of cases), named there by function
# and file.
set -euo pipefail
here=$(dirname "$0")
allowed=$(awk '!/^#/ && NF { print $1 " " $2 }' "$here/long_tables.txt")
# Read first: a lister that fails (universal-ctags missing) fails the test
# instead of listing nothing.
long=$("$here/../../tools/long-functions.sh")
status=0
while read -r lines name place; do
  [ -n "$lines" ] || continue
  if ! grep -qxF "$name ${place%%:*}" <<<"$allowed"; then
    echo "$place: $name has $lines lines (at most 80 outside tables)"
    status=1
  fi
done <<<"$long"
exit $status
