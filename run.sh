#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Set-up (missing Debian packages), build, then the demo or the program.
#   ./run.sh                 the demo: eDonkey stand-in, virtual LCD and Vellamor, settings of its own
#                            (builds only what the demo runs, not the tests and benchmarks)
#   ./run.sh --demo [opts]   the same, with demo options (--for SECONDS, --blue, --lcdproc, --size WxH)
#   ./run.sh --lcdproc [opts] the demo with a real LCDd beside the virtual LCD (see scripts/demo.sh)
#   ./run.sh --headless [opts] the demo with the service vellamord instead of the window program
#   ./run.sh --real [args]   only Vellamor, with your own settings (args go to the program, e.g. wait:5000);
#                            installs and builds only what the program needs
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

mode=demo
case "${1:-}" in
  "") ;;
  --demo) shift ;;
  --lcdproc|--headless) ;; # handed on to the demo as it is
  --real) mode=real; shift ;;
  -h|--help) sed -n '3,9p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "run.sh: unknown option $1 (see ./run.sh --help)" >&2; exit 2 ;;
esac

if [[ $mode == real ]]; then
  "$ROOT/scripts/setup.sh" --program "$ROOT/build"
  exec "$ROOT/build/bin/vellamor" "$@"
fi
# The demo needs the program, its guide and the stand-ins; ./test.sh builds the rest.
"$ROOT/scripts/setup.sh" --demo "$ROOT/build"
exec "$ROOT/scripts/demo.sh" "$@"
