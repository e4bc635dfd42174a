#!/usr/bin/env bash
# Lists the functions longer than a number of lines (default 80), longest
# first, as "<lines> <name> <file>:<line>": a function counts from the line of
# its name to its closing brace, the lambdas inside it included.  Folders are
# relative to the project's folder (the tool runs there, wherever it is
# called from) and default to the libraries' and the client's sources and
# headers.
#   long-functions.sh [--max N] [folder...]
# Reads the definitions with universal-ctags (Debian: universal-ctags, whose
# program is ctags-universal).
set -euo pipefail
ctags=$(command -v ctags-universal || command -v ctags) || {
  echo "$0: universal-ctags is missing (tools/install-deps.sh all)" >&2; exit 2; }
max=80
if [ "${1:-}" = "--max" ]; then max=$2; shift 2; fi
cd "$(dirname "$0")/.."
[ $# -gt 0 ] || set -- src include client/src client/include
"$ctags" -R --languages=C++ --c++-kinds=f --fields=+ne -o - "$@" |
  awk -F'\t' -v max="$max" '
    $1 !~ /^__anon/ {
      line = ""; end = ""
      for (i = 4; i <= NF; i++) {
        if ($i ~ /^line:/) line = substr($i, 6)
        if ($i ~ /^end:/) end = substr($i, 5)
      }
      if (line != "" && end != "" && end - line + 1 > max)
        printf "%d %s %s:%s\n", end - line + 1, $1, $2, line
    }' |
  sort -k1,1nr -k3
