#!/usr/bin/env bash
# Runs a program of the Windows build under Wine and passes its exit code on:
# the windows preset's test emulator, so ctest runs the Wine lane's tests
# through it.
#
#   tools/wine-run.sh PROGRAM [ARGUMENTS...]
#   tools/wine-run.sh --stop          ends the Wine servers of every lane prefix
#
# The prefix lives in the windows build folder, build/windows/wine/base, and is
# made once (wineboot, about 15 s) under a lock, so that parallel tests wait
# for it. With VELMIRE_WINE_PREFIX=NAME the program gets a prefix of its own,
# build/windows/wine/NAME, a copy of the base made once: a test that changes
# the Windows folder does it there. Wine's own messages are off, and Mono and
# Gecko are never offered, whose download prompt would hang a run without a
# screen. Wine needs an X display: run the lane under `xvfb-run -a`.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
lane=$here/../build/windows/wine
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="

# stop_servers: ends the Wine server, and with it every Windows process, of
# each prefix the lane has made.
stop_servers() {
  local prefix
  for prefix in "$lane"/*/; do
    [[ -d $prefix/drive_c ]] && WINEPREFIX=${prefix%/} wineserver -k 2>/dev/null
  done
  return 0
}

# make_prefixes NAME: makes the base prefix and, when NAME is not empty, the
# copy of it called NAME, each only once. Each is made under another name and
# renamed when complete, so an interrupted run leaves no half-made prefix.
make_prefixes() {
  local name=$1
  mkdir -p "$lane"
  exec 9>"$lane/.lock"
  flock 9
  if [[ ! -d $lane/base ]]; then
    rm -rf "$lane/base.new"
    if ! WINEPREFIX=$lane/base.new wineboot -i >"$lane/wineboot.log" 2>&1 ||
       ! WINEPREFIX=$lane/base.new wineserver -w; then
      echo "wine-run.sh: could not make the Wine prefix; see $lane/wineboot.log" >&2
      exit 125
    fi
    mv "$lane/base.new" "$lane/base"
  fi
  if [[ -n $name && ! -d $lane/$name ]]; then
    rm -rf "$lane/$name.new"
    cp -a "$lane/base" "$lane/$name.new" && mv "$lane/$name.new" "$lane/$name" || exit 125
  fi
  exec 9>&-
}

if [[ ${1:-} == --stop ]]; then
  stop_servers
  exit 0
fi
if [[ $# -eq 0 ]]; then
  echo "usage: wine-run.sh PROGRAM [ARGUMENTS...] | --stop" >&2
  exit 2
fi
if [[ -z ${DISPLAY:-} ]]; then
  echo "wine-run.sh: no X display; run the Wine lane under xvfb-run -a" >&2
  exit 125
fi

name=${VELMIRE_WINE_PREFIX:-}
if [[ -n $name && ! $name =~ ^[A-Za-z0-9_-]+$ || $name == base ]]; then
  echo "wine-run.sh: VELMIRE_WINE_PREFIX must be a plain name other than base" >&2
  exit 2
fi
make_prefixes "$name"
export WINEPREFIX=$lane/${name:-base}
wine "$@"
status=$?
# A prefix of its own is left with no process running in it.
[[ -n $name ]] && wineserver -k 2>/dev/null
exit $status
