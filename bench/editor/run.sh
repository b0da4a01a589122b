#!/usr/bin/env bash
# Measures the editor as a user meets it, with an optimised build of the program on a private
# 1920x1080 display (Xvfb with openbox, no compositor):
#   1. a capture of the whole screen to its editor shown, with a prewarmed editor and cold (the
#      program's first capture), from the performance trace the program logs for each capture;
#   2. Ctrl+C in the editor until the clipboard offers the PNG;
#   3. "pictova copy" from the release of the drag until the clipboard offers the PNG;
#   4. memory (PSS, the program with its web and network processes) while idle with a warm
#      editor, beside the smallest WebKitGTK program showing a page (BareWebView.c).
# Usage: bench/editor/run.sh [RUNS]   (prints the mean and best of each, with the machine's load;
# PICTOVA=path measures another build of the program, an instrumented one say, for comparison)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
runs=${1:-5}
# The optimised build the beautify bench uses as well (no warning policy: GCC 12 reports false
# uninitialised values in optimised builds of the exporter).
if [ -z "${PICTOVA:-}" ]; then
  cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTOVA_SANITIZE=OFF \
    -DPICTOVA_WERROR=OFF >/dev/null
  cmake --build "$root/build/bench" --target pictova >/dev/null
  PICTOVA="$root/build/bench/src/app/pictova"
fi
mkdir -p "$root/build/bench"
bare="$root/build/bench/bench-bare-webview"
# shellcheck disable=SC2046
cc -O2 -o "$bare" "$root/bench/editor/BareWebView.c" $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0)

echo "editor bench: $(nproc) cores; $(date -u +%Y-%m-%dT%H:%MZ); load before:$(uptime | sed 's/.*load average//')"
PICTOVA="$PICTOVA" BARE="$bare" RUNS="$runs" \
  "$root/scripts/with-display.sh" --size 1920x1080 bash "$root/bench/editor/session.sh"
echo "load after:$(uptime | sed 's/.*load average//')"
