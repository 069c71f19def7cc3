#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan, runs every
# test, runs the threaded units' tests again under ThreadSanitizer, builds the
# Windows programs so that they never break and runs the Wine lane: the tests
# labelled `wine`, Windows programs under Wine on a virtual X display. Each
# phase prints its time at its end, and the whole run its total.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
started=$SECONDS

# took NAME SECONDS: the line that gives a phase's time.
took() { printf '== %s: %d min %02d s\n' "$1" $(($2 / 60)) $(($2 % 60)); }

# phase NAME COMMAND...: runs the command, then says how long it took.
phase() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  took "$name" $((SECONDS - start))
}

phase "dependencies" ./tools/install-deps.sh
phase "asan configure" cmake --preset asan
phase "asan build" cmake --build --preset asan
phase "asan tests" ctest --preset asan
# The threaded units' tests again under ThreadSanitizer.
phase "tsan configure" cmake --preset tsan
phase "tsan build" cmake --build --preset tsan
phase "tsan tests" ctest --preset tsan
phase "windows configure" cmake --preset windows
phase "windows build" cmake --build --preset windows
# wine_lane: the Wine tests, then the lane's Wine servers are stopped, also
# when a test failed, so that no Windows process outlives the run.
wine_lane() {
  local status=0
  xvfb-run -a ctest --preset windows -L wine || status=$?
  ./tools/wine-run.sh --stop
  return $status
}
phase "windows tests (Wine)" wine_lane
took "all phases" $((SECONDS - started))
