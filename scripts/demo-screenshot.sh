#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the demo under Xvfb and takes a picture of the virtual LCD and Vellamor's main window
# after AFTER seconds (default 9): docs/screenshots/demo-lcd.png, or the path given.
#   scripts/demo-screenshot.sh [OUT.png] [AFTER]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="${1:-$ROOT/docs/screenshots/demo-lcd.png}"
AFTER="${2:-9}"
mkdir -p "$(dirname "$OUT")"

if [[ "${1:-}" != "--inside" && -z "${DEMO_SHOT_INSIDE:-}" ]]; then
  exec env DEMO_SHOT_INSIDE=1 xvfb-run -a -s "-screen 0 1024x700x24" "$0" "$OUT" "$AFTER"
fi

"$ROOT/scripts/demo.sh" --for $((AFTER + 4)) &
demo=$!
sleep "$AFTER"
lcd="$(xdotool search --name '^jaLCDs ' | head -1)"
info="$(xdotool search --name '^Vellamor - Info' | head -1 || true)"
xdotool windowmove "$lcd" 0 0
[[ -n "$info" ]] && xdotool windowmove "$info" 0 225
sleep 0.5
import -window root -crop 790x640+0+0 +repage "$OUT"
wait "$demo"
echo "$OUT"
