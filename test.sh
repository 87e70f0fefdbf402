#!/usr/bin/env bash
# Set-up (missing Debian packages), build, and every test through CTest.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$ROOT/scripts/setup.sh" "$ROOT/build"
cd "$ROOT/build"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure --timeout 600 -j4
