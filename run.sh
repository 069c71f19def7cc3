#!/usr/bin/env bash
# Installs what is missing, builds the release program and runs it:
#   ./run.sh [image.iso] [options]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./tools/install-deps.sh >&2
cmake --preset release >/dev/null
cmake --build --preset release --target velmire >&2
exec ./build/release/port/velmire "$@"
