#!/usr/bin/env bash
# Sets up what is needed, builds the program and starts it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup-deps.sh"
"$root/scripts/build.sh" release pictova
exec "$root/build/release/src/app/pictova" "$@"
