#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan, runs every
# test, then builds the Windows program so that it never breaks.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./tools/install-deps.sh
cmake --preset asan
cmake --build --preset asan
ctest --preset asan
cmake --preset windows
cmake --build --preset windows
