#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the demo under Xvfb and takes the README's pictures of Vellamor's windows once a download
# has finished: the main window, its context menu on the finished download (opened with the Menu
# key), the options window and the command view, into OUTDIR (default docs/screenshots/).
#   scripts/window-screenshots.sh [OUTDIR]
# The fonts are the machine's (a Debian desktop has DejaVu and Liberation).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="${1:-$ROOT/docs/screenshots}"
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"

if [[ -z "${WINDOW_SHOTS_INSIDE:-}" ]]; then
  exec env WINDOW_SHOTS_INSIDE=1 xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$OUT"
fi

# The demo runs in a build tree of its own at a short path, which the pictures show (the menu's
# "Löschen:" entry, the options window's folders); its programs are those of the build.
BUILD="${VELLAMOR_BUILD:-$ROOT/build}"
SHOT_BUILD=/tmp/vellamor
rm -rf "$SHOT_BUILD"
mkdir -p "$SHOT_BUILD"
ln -s "$(cd "$BUILD/bin" && pwd)" "$SHOT_BUILD/bin"
DEMO="$SHOT_BUILD/demo"
VELLAMOR_BUILD="$SHOT_BUILD" "$ROOT/scripts/demo.sh" --for 480 >/dev/null 2>&1 &
demo=$!
trap 'kill "$demo" 2>/dev/null || true; wait "$demo" 2>/dev/null || true' EXIT

find_window() {
  local name="$1" id=""
  for _ in $(seq 1 300); do
    id="$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -n1 || true)"
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "window-screenshots.sh: no window '$name'" >&2
  return 1
}
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                           /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}

# This run's main window (the demo starts with a fresh folder).
main="$(find_window '^Vellamor - Info\.\.\.$')"

# A download that finishes: its row becomes "Completed" and "Run" is offered ("Kill" too where the
# client left the metadata file behind).
for _ in $(seq 1 360); do
  grep -q ' finished ' "$DEMO/edonkey.log" 2>/dev/null && break
  sleep 1
done
grep -q ' finished ' "$DEMO/edonkey.log" || { echo "no download finished" >&2; exit 1; }
finished="$(grep ' finished ' "$DEMO/edonkey.log" | head -n1 | awk '{print $3}')"

xdotool windowmove "$main" 0 0
read -r MX MY MW MH < <(geometry "$main")
# "Aktualisieren" scans at once; the list then holds the downloads in the order they appeared,
# less the cancelled ones.
xdotool mousemove $((MX + MW * 180 / 785)) $((MY + MH * 388 / 409)) click 1
sleep 2
row="$(awk '$2 == "new" { order[n++] = $3 } $2 == "cancelled" { gone[$3] = 1 }
            END { r = 0; for (i = 0; i < n; i++) { if (order[i] in gone) continue; if (order[i] == f) { print r; exit } r++ } }' \
       f="$finished" "$DEMO/edonkey.log")"

# The main window, with the first row current.
xdotool mousemove $((MX + 150)) $((MY + 83)) click 1
sleep 0.5
import -window "$main" "$OUT/main.png"

# The context menu of the finished download: its row made current with the arrow keys, then the
# Menu key; the picture takes in the window and the menu over it.
xdotool windowfocus --sync "$main"
for _ in $(seq 1 "${row:-0}"); do xdotool key Down; done
sleep 0.3
xdotool key Menu
sleep 1
import -window root -crop "${MW}x${MH}+${MX}+${MY}" +repage "$OUT/context-menu.png"
xdotool key Escape
sleep 0.3

# The options window, opened with "&Optionen..." (a click, as a user would).
xdotool mousemove $((MX + MW * 364 / 785)) $((MY + MH * 388 / 409)) click 1
options="$(find_window '^Optionen\.\.\.$')"
xdotool windowmove "$options" 0 $((MH + 20))
sleep 0.5
import -window "$options" "$OUT/options.png"

# The command view, opened with the options window's "&Command View" (Alt+C), during the exchanges.
xdotool windowfocus --sync "$options" key alt+c
view="$(find_window '^Command View$')"
xdotool windowmove "$view" $((MW + 20)) 0
sleep 2
import -window "$view" "$OUT/commandview.png"

echo "$OUT: main.png context-menu.png options.png commandview.png (download $finished in row $((row + 1)))"
