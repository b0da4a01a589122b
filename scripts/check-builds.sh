#!/usr/bin/env bash
# Builds the program in the configurations a packager may use, with warnings as errors, to show
# that none of them breaks: GCC and Clang, each in Release, RelWithDebInfo and Debug. Then runs
# the unit tests of each build. Takes a while; not part of the test command.
# Usage: scripts/check-builds.sh [gcc|clang]... [Release|RelWithDebInfo|Debug]...
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup-deps.sh" "$root/scripts/packages-clang.txt"
compilers=()
types=()
for arg in "$@"; do
  case "$arg" in
    gcc|clang) compilers+=("$arg") ;;
    Release|RelWithDebInfo|Debug) types+=("$arg") ;;
    *) echo "check-builds: unknown argument '$arg'" >&2; exit 2 ;;
  esac
done
[ ${#compilers[@]} -gt 0 ] || compilers=(gcc clang)
[ ${#types[@]} -gt 0 ] || types=(Release RelWithDebInfo Debug)
failed=()
for compiler in "${compilers[@]}"; do
  if [ "$compiler" = gcc ]; then cc=gcc; cxx=g++; else cc=clang; cxx=clang++; fi
  for type in "${types[@]}"; do
    dir="$root/build/check-$compiler-$type"
    echo "check-builds: $compiler $type" >&2
    if CC=$cc CXX=$cxx cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
         -DPICTOVA_WERROR=ON -DPICTOVA_SANITIZE=OFF >/dev/null &&
       cmake --build "$dir" &&
       ctest --test-dir "$dir" -L unit --output-on-failure -j "$(nproc)"; then
      echo "check-builds: $compiler $type passed" >&2
    else
      failed+=("$compiler-$type")
    fi
  done
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "check-builds: failed: ${failed[*]}" >&2
  exit 1
fi
echo "check-builds: all passed" >&2
