#!/usr/bin/env bash
# Set-up (missing Debian packages), build, and start the program.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$ROOT/scripts/setup.sh" "$ROOT/build"
exec "$ROOT/build/bin/vellamor" "$@"
