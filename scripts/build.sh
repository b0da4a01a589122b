#!/usr/bin/env bash
# Configures and builds one variant: release (default) or asan.
# Usage: scripts/build.sh [release|asan] [extra ninja targets...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
variant=${1:-release}
shift || true
case "$variant" in
  release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTOVA_SANITIZE=OFF -DPICTOVA_WERROR=ON) ;;
  asan) flags=(-DCMAKE_BUILD_TYPE=Debug -DPICTOVA_SANITIZE=ON -DPICTOVA_WERROR=ON) ;;
  *) echo "build: unknown variant '$variant' (release or asan)" >&2; exit 2 ;;
esac
dir="$root/build/$variant"
# Configured every time, so that a build folder made before a flag changed still gets it.
cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" -- "$@"
