#!/usr/bin/env bash
# Installs what is missing, builds the release program and runs it in the
# caller's folder, where a relative image path and the image search start:
#   ./run.sh [image.iso] [options]
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
(
  cd "$repo"
  ./tools/install-deps.sh >&2
  cmake --preset release >/dev/null
  cmake --build --preset release --target velmire >&2
)
exec "$repo/build/velmire" "$@"
