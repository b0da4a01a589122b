#!/usr/bin/env bash
# Builds the release variant and measures the Wayland clipboard with a 1920x1080 screenshot.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
"$root/scripts/build.sh" release pictova-bench-clipboard
"$root/build/release/bench/clipboard/pictova-bench-clipboard" "$@"
