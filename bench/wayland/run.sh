#!/usr/bin/env bash
# Builds the release variant and times a full-screen grab of a nested sway at 1920x1080: through
# the desktop portal, through the screen copy protocol, and grim writing a PNG.
# Usage: bench/wayland/run.sh [RUNS]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
"$root/scripts/build.sh" release pictova-bench-wayland
"$root/build/release/bench/wayland/pictova-bench-wayland" "${1:-9}"
