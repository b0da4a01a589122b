#!/usr/bin/env bash
# Sets up what is needed, builds the sanitizer variant and runs every test inside a private
# X display and D-Bus session.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup-deps.sh"
"$root/scripts/build.sh" asan
jobs=$(nproc)
exec "$root/scripts/with-display.sh" \
  ctest --test-dir "$root/build/asan" --output-on-failure --no-tests=error -j "$jobs" "$@"
