#!/usr/bin/env bash
# Runs the exit-code program under Wine with several codes, and the emulator
# script without a display, which must refuse at once rather than wait.
# Usage: exit_code_test.sh WINE_RUN PROGRAM
set -u
wine_run=$1 program=$2
failed=0
for code in 0 1 7 200; do
  "$wine_run" "$program" "$code"
  got=$?
  if [[ $got -ne $code ]]; then
    echo "exit code $code came back as $got"
    failed=1
  fi
done
DISPLAY= timeout 20 "$wine_run" "$program" 0 2>/dev/null
got=$?
if [[ $got -ne 125 ]]; then
  echo "without a display the emulator ended with $got, not 125"
  failed=1
fi
exit $failed
