#!/usr/bin/env bash
# The launcher without its script, as a player sees it on the X display:
# xdotool finds the message box by its caption, Return closes it, and the exit
# code is then 1. There is no window manager: the box gets the focus directly.
# Usage: message_box_test.sh WINE_RUN SETUP_EXE
set -u
wine_run=$1 setup=$2
work=$(mktemp -d)
launcher=
cleanup() {
  [[ -n $launcher ]] && kill "$launcher" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# Neither beside the copy nor one folder up is there a tools folder.
mkdir -p "$work/distribution/bin"
cp "$setup" "$work/distribution/bin/Setup.exe"
"$wine_run" "$work/distribution/bin/Setup.exe" &
launcher=$!
box=$(timeout 90 xdotool search --sync --name '^Morvaine: Orvenhal - Setup$' | head -n 1)
if [[ -z $box ]]; then
  echo "no message box appeared"
  exit 1
fi
timeout 20 xdotool windowfocus --sync "$box" key Return
wait "$launcher"
status=$?
launcher=
if [[ $status -ne 1 ]]; then
  echo "the launcher ended with $status, not 1"
  exit 1
fi
