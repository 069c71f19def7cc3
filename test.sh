#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan, runs every
# test, runs the threaded units' tests again under ThreadSanitizer, then builds
# the Windows program so that it never breaks.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./tools/install-deps.sh
cmake --preset asan
cmake --build --preset asan
ctest --preset asan
# The threaded units' tests again under ThreadSanitizer.
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan
cmake --preset windows
cmake --build --preset windows
