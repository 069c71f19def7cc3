#!/bin/sh
# Builds the folder that `velmire IMAGE --recompile LIST D` wrote into the
# recompiled-code libraries and puts them beside the program:
#   tools/build-recompiled.sh D [PROGRAM_FOLDER]
# PROGRAM_FOLDER is where the program lies, build/ of the project unless
# given (./run.sh builds it there). The build tree is D/build; a second run
# over the same D rebuilds what changed and replaces the libraries.
set -eu
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 GENERATED_FOLDER [PROGRAM_FOLDER]" >&2
  exit 2
fi
project=$(cd "$(dirname "$0")/.." && pwd)
generated=$(cd "$1" && pwd)
destination=${2:-$project/build}
mkdir -p "$destination"
destination=$(cd "$destination" && pwd)
# Generated code is built optimised, as the benchmark measures it.
cmake -S "$project/tools/recompiled" -B "$generated/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DVELMIRE_GENERATED="$generated" -DVELMIRE_LIBRARY_DIR="$destination" >/dev/null
cmake --build "$generated/build"
