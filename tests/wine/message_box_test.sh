#!/usr/bin/env bash
# The launcher without its script, as a player sees it on the X display:
# xdotool finds the message box by its caption among the launcher's own
# windows (other tests show boxes with the same caption on the display), Return
# closes it, and the exit code is then 1. There is no window manager: the box
# gets the focus directly.
# Usage: message_box_test.sh WINE_RUN SETUP_EXE
set -u
wine_run=$1 setup=$2
work=$(mktemp -d)
launcher= program=
cleanup() {
  [[ -n $program ]] && kill "$program" 2>/dev/null
  [[ -n $launcher ]] && kill "$launcher" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "$*"
  exit 1
}

# Neither beside the copy nor one folder up is there a tools folder.
mkdir -p "$work/distribution/bin"
cp "$setup" "$work/distribution/bin/Setup.exe"
"$wine_run" "$work/distribution/bin/Setup.exe" &
launcher=$!
# The Windows process is the emulator script's child of that name (the
# script may first be making the Wine prefix).
for ((i = 0; i < 900; i++)); do
  program=$(pgrep -P "$launcher" -x Setup.exe)
  [[ -n $program ]] && break
  kill -0 "$launcher" 2>/dev/null || fail "the launcher ended without a window"
  sleep 0.1
done
[[ -n $program ]] || fail "the launcher did not start"
box=$(timeout 60 xdotool search --sync --all --pid "$program" --name '^Morvaine: Orvenhal - Setup$' | head -n 1)
[[ -n $box ]] || fail "no message box appeared"
# Another test's box may take the focus between the two steps: then the key
# is pressed again, as a player would.
for ((attempt = 0; attempt < 3; attempt++)); do
  timeout 20 xdotool windowfocus --sync "$box" key Return
  for ((i = 0; i < 50; i++)); do
    kill -0 "$launcher" 2>/dev/null || break 2
    sleep 0.1
  done
done
kill -0 "$launcher" 2>/dev/null && fail "Return did not close the box"
wait "$launcher"
status=$?
launcher= program=
[[ $status -eq 1 ]] || fail "the launcher ended with $status, not 1"
