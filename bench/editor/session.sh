#!/usr/bin/env bash
# The editor bench's runs inside the private display (started by run.sh, which sets PICTOVA,
# BARE and RUNS). Every wait has a deadline; a run that misses it is reported and left out.
set -euo pipefail
work=$(mktemp -d -t pictova-bench-editor.XXXXXX)
started=()
cleanup() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
  XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
log="$XDG_CACHE_HOME/pictova/pictova.log"
# The resident program starts plainly; its preferences window stays hidden at launch, as for a
# user who ticked "Don't show this window at launch", so that only the editor is measured.
mkdir -p "$XDG_CONFIG_HOME/pictova"
printf '{"format": 1, "values": {"settings.hide-window-at-launch": {"type": "boolean", "value": true}}}\n' \
  >"$XDG_CONFIG_HOME/pictova/settings.json"

# What the captures see: a screenshot-like screen (a light page with lines of text and a panel).
screen="$work/screen.png"
convert -size 1920x1080 xc:'#f4f4f6' -fill '#202124' -font DejaVu-Sans -pointsize 22 \
  -draw "text 80,120 'Release notes for the build of this week'" \
  -draw "text 80,180 'Questions go to maintainers@example.org before Friday'" \
  -draw "text 80,240 'Server 192.168.10.24 restarts at 23:00; nothing else changes'" \
  -fill '#d0d4dc' -draw "rectangle 80,300 1840,1000" -fill '#3a6ea5' -draw "rectangle 120,340 900,960" "$screen"
# display exits with 1 even when it has set the root window's picture.
timeout 30 display -window root "$screen" 2>/dev/null || true

now() { date +%s%N; }
ms() { awk -v s="$1" -v e="$2" 'BEGIN { printf "%.0f\n", (e - s) / 1e6 }'; }
count() {
  local c
  c=$(grep -c -- "$1" "$log" 2>/dev/null || true)
  echo "${c:-0}"
}
# Waits until the command succeeds; false after the deadline (seconds).
until_true() {
  local deadline=$(($(date +%s) + $1))
  shift
  until "$@"; do
    [ "$(date +%s)" -lt "$deadline" ] || return 1
    sleep 0.01
  done
}
more_than() { [ "$(count "$1")" -gt "$2" ]; }
clipboard_png() { timeout 2 xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -q '^image/png$'; }
clear_clipboard() { xclip -selection clipboard -i /dev/null >/dev/null 2>&1; }
# Drags over the whole screen once the selection overlay is up; the release is left to the caller.
press_and_drag() {
  timeout 30 xdotool search --sync --onlyvisible --name 'Pictova selection overlay' >/dev/null
  sleep 0.3
  xdotool mousemove 0 0 mousedown 1 sleep 0.05 mousemove 960 540 sleep 0.05 mousemove 1919 1079 sleep 0.05
}
editor_window() { xdotool search --onlyvisible --name ' - Pictova ' 2>/dev/null | head -1; }
# The last capture's trace: its path, then milliseconds from the release of the drag to each step.
last_trace() {
  grep 'editor-performance' "$log" | tail -1 | sed 's/.*editor-performance //' | python3 -c '
import json, sys
t = json.load(sys.stdin)
e, m = t["events"], t["metadata"]
base = e.get("captureSelectionEnded", 0)
steps = ["screenCaptureCompleted", "pngEncodingCompleted", "editorControllerAcquired", "editorLoadStarted",
         "imageTransportReady", "webImageDecoded", "captureReady", "editorPresented"]
print(m.get("editorPath", "?"), " ".join("%s=%.0f" % (s, (e[s] - base) * 1000) for s in steps if s in e))'
}
shown_ms() { last_trace | tr ' ' '\n' | sed -n 's/^editorPresented=//p'; }
# Our own program's processes only (others may run the program on this machine).
ours() { pgrep -f "^$PICTOVA" || true; }
none_ours() { [ -z "$(ours)" ]; }
quit_program() {
  "$PICTOVA" quit >/dev/null 2>&1 || true
  until_true 30 none_ours || echo "  the program did not quit"
}
summary() {
  local label=$1
  shift
  if [ $# -eq 0 ]; then
    printf '%-58s no run finished\n' "$label"
    return
  fi
  printf '%-58s mean %6.0f ms   best %6.0f ms   (%d runs: %s)\n' "$label" \
    "$(printf '%s\n' "$@" | awk '{s+=$1} END {print s/NR}')" "$(printf '%s\n' "$@" | sort -n | head -1)" "$#" "$*"
}

# 1 (cold). The program's first capture: no editor is ready yet, one is made for it.
cold=()
for run in $(seq 1 "$RUNS"); do
  rm -f "$log"
  before=0
  "$PICTOVA" edit >/dev/null 2>&1 &
  started+=($!)
  press_and_drag && xdotool mouseup 1
  if until_true 60 more_than 'editor-performance' "$before"; then
    echo "  cold run $run: $(last_trace)"
    cold+=("$(shown_ms)")
  else
    echo "  cold run $run: no editor within 60 s"
  fi
  quit_program
done

# 1 (warm) and 2. The resident program with its prewarmed editor; each shown editor is copied
# with Ctrl+C (which closes it), and the next editor warms before the next capture.
rm -f "$log"
"$PICTOVA" >/dev/null 2>&1 &
program=$!
started+=("$program")
warm=()
copies=()
for run in $(seq 1 "$RUNS"); do
  until_true 60 more_than 'editor prewarm ready' "$((run - 1))" || { echo "  no prewarmed editor"; break; }
  sleep 1
  before=$(count 'editor-performance')
  "$PICTOVA" edit >/dev/null 2>&1
  press_and_drag && xdotool mouseup 1
  if ! until_true 60 more_than 'editor-performance' "$before"; then
    echo "  warm run $run: no editor within 60 s"
    continue
  fi
  echo "  warm run $run: $(last_trace)"
  warm+=("$(shown_ms)")
  until_true 10 test -n "$(editor_window)" || true
  window=$(editor_window)
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  sleep 1
  clear_clipboard
  t0=$(now)
  xdotool key ctrl+c
  if until_true 30 clipboard_png; then
    copies+=("$(ms "$t0" "$(now)")")
  else
    echo "  copy run $run: nothing on the clipboard within 30 s"
  fi
done

# 3. "pictova copy": the drag's release to the PNG on the clipboard.
endtoend=()
for run in $(seq 1 "$RUNS"); do
  until_true 60 more_than 'editor prewarm ready' "$((RUNS + run - 1))" || { echo "  no prewarmed editor"; break; }
  sleep 1
  clear_clipboard
  "$PICTOVA" copy >/dev/null 2>&1
  press_and_drag
  t0=$(now)
  xdotool mouseup 1
  if until_true 30 clipboard_png; then
    endtoend+=("$(ms "$t0" "$(now)")")
    echo "  copy workflow run $run: $(last_trace 2>/dev/null || true)"
  else
    echo "  copy workflow run $run: nothing on the clipboard within 30 s"
  fi
done

# 4. Memory once idle with a warm editor: the program and every process it started (the web
# process, the network process), proportional set size.
tree() {
  local child
  echo "$1"
  for child in $(pgrep -P "$1" || true); do tree "$child"; done
}
# PSS shares each page among every process on the machine that maps it, so it falls as other
# programs load the same libraries; the private part (pages only this process maps) does not.
# Both in MB, over the whole tree.
memory_tree() {
  local pss=0 private=0 pid kb
  for pid in $(tree "$1"); do
    read -r kb p <<<"$(awk '/^Pss:/ {pss = $2} /^Private_(Clean|Dirty):/ {p += $2} END {print pss + 0, p + 0}' \
      "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0 0)"
    pss=$((pss + ${kb:-0}))
    private=$((private + ${p:-0}))
  done
  echo "$((pss / 1024)) $((private / 1024))"
}
until_true 60 more_than 'editor prewarm ready' "$((2 * RUNS))" || true
sleep 5
read -r program_mb program_private <<<"$(memory_tree "$program")"
quit_program
"$BARE" >"$work/bare.out" 2>/dev/null &
bare=$!
started+=("$bare")
until_true 30 grep -q ready "$work/bare.out" || true
sleep 5
read -r bare_mb bare_private <<<"$(memory_tree "$bare")"

echo
summary "capture to editor shown, prewarmed (ms after release)" "${warm[@]}"
summary "capture to editor shown, cold: first capture (ms)" "${cold[@]}"
summary "Ctrl+C in the editor to PNG on the clipboard (ms)" "${copies[@]}"
summary "pictova copy, release to PNG on the clipboard (ms)" "${endtoend[@]}"
printf '%-58s %6d MB   (private %d MB)\n' "PSS idle with a warm editor (program + its processes)" "$program_mb" \
  "$program_private"
printf '%-58s %6d MB   (private %d MB)\n' "PSS of a bare WebKitGTK window (+ its processes)" "$bare_mb" "$bare_private"
