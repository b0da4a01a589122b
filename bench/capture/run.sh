#!/usr/bin/env bash
# Builds the release variant and measures a full-screen capture at 1920x1080 and 3840x2160,
# each on its own X server, beside scrot and maim.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
"$root/scripts/build.sh" release pictova-bench-capture
for size in 1920x1080 3840x2160; do
  "$root/scripts/with-display.sh" --size "$size" "$root/build/release/bench/capture/pictova-bench-capture" "$@"
done
