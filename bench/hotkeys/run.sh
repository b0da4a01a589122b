#!/usr/bin/env bash
# Builds the release variant and measures the time from the program's start to its global
# shortcuts being grabbed, on a private X server and session bus.
# Usage: bench/hotkeys/run.sh [RUNS]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
"$root/scripts/build.sh" release pictova pictova-bench-hotkeys
"$root/scripts/with-display.sh" "$root/build/release/bench/hotkeys/pictova-bench-hotkeys" \
  "$root/build/release/src/app/pictova" "${1:-5}"
