#!/usr/bin/env bash
# Measures "pictova beautify" as a whole process (start, editor page, recognition when asked,
# export, encoding, write) on a 1920x1080 PNG with and without automatic redaction, on a display
# and without one (a private X server per run), beside ImageMagick's convert making a comparable
# picture: the image padded by 100 on a plain colour, corners rounded by 20, a soft shadow.
# Usage: bench/beautify/run.sh [RUNS]   (release build; prints the mean and best wall time)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
runs=${1:-5}
"$root/scripts/setup-deps.sh"
# An optimised build of its own: the measurement needs no warning policy (the checked builds
# have it), and GCC 12 reports false uninitialised values in optimised builds of the exporter.
cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTOVA_SANITIZE=OFF \
  -DPICTOVA_WERROR=OFF >/dev/null
cmake --build "$root/build/bench" --target pictova >/dev/null
pictova="$root/build/bench/src/app/pictova"
convert=${CONVERT:-/usr/bin/convert}

work=$(mktemp -d -t pictova-bench-beautify.XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
  XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# A screenshot-like input: a window-grey page with lines of text, one of them an e-mail address.
input="$work/input.png"
"$convert" -size 1920x1080 xc:'#f4f4f6' -fill '#202124' -font DejaVu-Sans -pointsize 22 \
  -draw "text 80,120 'Release notes for the build of this week'" \
  -draw "text 80,180 'Questions go to maintainers@example.org before Friday'" \
  -draw "text 80,240 'Server 192.168.10.24 restarts at 23:00; nothing else changes'" \
  -fill '#d0d4dc' -draw "rectangle 80,300 1840,1000" "$input"

# Seconds taken by one run of the command given.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; return 1; }
  end=$(date +%s%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", (e - s) / 1e9 }'
}

measure() {
  local label=$1
  shift
  local times=() t
  "$@" >/dev/null 2>&1 || true  # warm the file cache and the shader and font caches
  for _ in $(seq 1 "$runs"); do
    t=$(seconds "$@")
    times+=("$t")
  done
  printf '%-52s mean %6.3f s   best %6.3f s   (%s runs)\n' "$label" \
    "$(printf '%s\n' "${times[@]}" | awk '{s+=$1} END {print s/NR}')" \
    "$(printf '%s\n' "${times[@]}" | sort -n | head -1)" "$runs"
}

style=(--padding 100 --inset 0 --radius 20 --shadow 25 --background '#40a5d2' --watermark '')
out="$work/out.png"

# The same look in ImageMagick: round the corners with a mask, cast a shadow from the rounded
# picture, merge, then centre it on a 2120x1280 plain canvas (the image plus 100 on each side).
convert_command=("$convert" "$input"
  \( -size 1920x1080 xc:none -fill white -draw "roundrectangle 0,0 1919,1079 20,20" \)
  -alpha set -compose DstIn -composite
  \( +clone -background black -shadow 35x12+0+8 \) +swap -background none -compose over -layers merge +repage
  \( -size 2120x1280 xc:'#40a5d2' \) +swap -gravity center -compose over -composite "$work/convert.png")

echo "1920x1080 PNG; $(nproc) cores; $(date -u +%Y-%m-%dT%H:%MZ)"
"$root/scripts/with-display.sh" --size 2400x1600 bash -c "$(declare -f seconds measure); \
  runs=$runs; work=$work; \
  measure 'pictova beautify, no redaction (display)' $pictova beautify $input -o $out ${style[*]@Q} --redact none; \
  measure 'pictova beautify, redaction all rules (display)' $pictova beautify $input -o $out ${style[*]@Q} --redact all"
env -u DISPLAY bash -c "$(declare -f seconds measure); runs=$runs; work=$work; \
  measure 'pictova beautify, no redaction (private Xvfb)' $pictova beautify $input -o $out ${style[*]@Q} --redact none; \
  measure 'pictova beautify, redaction all rules (private Xvfb)' $pictova beautify $input -o $out ${style[*]@Q} --redact all"
measure "ImageMagick convert (same look)" "${convert_command[@]}"
echo "convert command: ${convert_command[*]}"
