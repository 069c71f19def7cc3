#!/usr/bin/env bash
# The Windows program in window mode under Wine, on the display disc: its
# window shows with the title, and closing it as a window manager's close box
# does (WM_DELETE_WINDOW) ends the run with the report, exit code 0. The
# graphics-card renderer is tried on that window: Wine's Direct3D 11 device
# lacks rasterizer-ordered views, which the program names as it falls back
# to the CPU.
#   game_window_program_test.sh WINE_RUN VELMIRE_EXE DISPLAY_ISO CLOSE_SCRIPT
set -uo pipefail
wine_run=$1 program=$2 disc=$3 close=$4
title="Morvaine: Orvenhal  |  4:3  |  Alt+Enter: full screen  |  F10: 4:3 / 16:9  |  F9: FPS  |  F1: options and controls"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# A copy of the program in a folder of its own: its settings file and
# recordings go beside it.
cp "$program" "$dir/velmire.exe"
windows_disc="Z:$(echo "$disc" | tr / '\\')"
LANG=C "$wine_run" "$dir/velmire.exe" "$windows_disc" >"$dir/out.txt" 2>&1 &
game=$!

window=""
for _ in $(seq 600); do
  window=$(xdotool search --onlyvisible --name "^Morvaine: Orvenhal" 2>/dev/null | head -1)
  [[ -n $window && $(xdotool getwindowname "$window" 2>/dev/null) == "$title" ]] && break
  kill -0 "$game" 2>/dev/null || break
  sleep 0.1
done
status=0
name=$(xdotool getwindowname "$window" 2>/dev/null)
if [[ $name != "$title" ]]; then
  echo "no window titled '$title' (found '$name')"
  status=1
fi
[[ -n $window ]] && /usr/bin/python3 "$close" "$window"
for _ in $(seq 300); do kill -0 "$game" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$game" 2>/dev/null; then
  echo "the program still runs after WM_DELETE_WINDOW"
  kill "$game"
  status=1
fi
wait "$game"
code=$?
if [[ $code -ne 0 ]] || ! grep -q "== stopped: game exited" "$dir/out.txt" || ! grep -q "   window closed" "$dir/out.txt" ||
   ! grep -q "^drawing on the CPU: the graphics card has no rasterizer-ordered views" "$dir/out.txt"; then
  echo "exit code $code; output:"
  cat "$dir/out.txt"
  status=1
fi
exit $status
