#!/usr/bin/env bash
# Installs the Debian packages of one set, when missing:
#   install-deps.sh main   what run-example.sh needs: the compiler, CMake,
#                          pkg-config, SQLite and ICU (for ocilite), Tcl,
#                          BLT and its header
#   install-deps.sh all    also what the tests, benchmarks and fuzz targets
#                          need (run-tests.sh), and universal-ctags, with which
#                          a test measures the functions' lengths
# Recommended packages are left out: the build needs none of them, and they
# would double what is installed.
set -euo pipefail
main=(build-essential cmake pkg-config libsqlite3-dev libicu-dev tcl-dev tcl8.6 blt blt-dev)
tests=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
       libsqlite3-tcl universal-ctags)
case "${1:-}" in
  main) pkgs=("${main[@]}") ;;
  all) pkgs=("${main[@]}" "${tests[@]}") ;;
  *) echo "usage: $0 main|all" >&2; exit 2 ;;
esac
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
