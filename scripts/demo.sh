#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole chain on one machine, without an eDonkey client or jaLCDs: the eDonkey stand-in keeps
# downloads going in build/demo/Temp, the virtual LCD plays jaLCDs, and Vellamor runs with a
# settings store of its own (build/demo/config) pointed at both. Ctrl-C, or closing the LCD,
# ends all three.
#
#   scripts/demo.sh [--for SECONDS] [--blue]
#
# Without a reachable display everything runs on Qt's offscreen platform and the LCD prints its
# frames here. Expects a built tree (./run.sh builds first); VELLAMOR_BUILD names another one.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VELLAMOR_BUILD:-$ROOT/build}"
BIN="$BUILD/bin"
DEMO="$BUILD/demo"

seconds=0
lcd_args=()
while (($#)); do
  case "$1" in
    --for) seconds="${2:?--for needs seconds}"; shift 2 ;;
    --blue) lcd_args+=(--blue); shift ;;
    -h|--help) sed -n '3,11p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "demo.sh: --for takes whole seconds" >&2; exit 2; }
started=$SECONDS

for b in vellamor edonkey-standin jalcds-lcd; do
  [[ -x "$BIN/$b" ]] || { echo "demo.sh: $BIN/$b is missing; build first (./run.sh)" >&2; exit 1; }
done

# Fresh directories each run; nothing outside build/demo is touched.
rm -rf "$DEMO"
mkdir -p "$DEMO/Temp" "$DEMO/Incoming" "$DEMO/config/Halkeno"
export XDG_CONFIG_HOME="$DEMO/config"
export VELLAMOR_INSTANCE_NAME="vellamor-demo-$$"

if [[ -n "${DISPLAY:-}" ]] && { ! command -v xdpyinfo >/dev/null || xdpyinfo >/dev/null 2>&1; }; then
  gui=1
else
  gui=0
  export QT_QPA_PLATFORM=offscreen
fi

lcd_pid=""
writer_pid=""
vellamor_pid=""

alive() { [[ -n "$1" ]] && kill -0 "$1" 2>/dev/null; }

# Ends one process by its id: TERM, then KILL if it is still there after a while.
stop_pid() {
  local pid="$1" tries
  alive "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for ((tries = 0; tries < 30; tries++)); do
    alive "$pid" || break
    sleep 0.1
  done
  alive "$pid" && kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

cleanup() {
  trap - EXIT INT TERM
  # The LCD first: it says "terminate", and Vellamor (autostop on) ends by itself.
  stop_pid "$lcd_pid"
  stop_pid "$writer_pid"
  local tries
  for ((tries = 0; tries < 30; tries++)); do
    alive "$vellamor_pid" || break
    sleep 0.1
  done
  stop_pid "$vellamor_pid"
  echo "Demo beendet. Protokolle: $DEMO/*.log"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# 1. The LCD, on the first free port of jaLCDs's range.
"$BIN/jalcds-lcd" --port 9825-9834 --port-file "$DEMO/lcd.port" "${lcd_args[@]}" </dev/null &
lcd_pid=$!
for ((i = 0; i < 50; i++)); do
  [[ -s "$DEMO/lcd.port" ]] && break
  alive "$lcd_pid" || { echo "demo.sh: the virtual LCD did not start (no free port in 9825-9834?)" >&2; exit 1; }
  sleep 0.1
done
[[ -s "$DEMO/lcd.port" ]] || { echo "demo.sh: the virtual LCD gave no port" >&2; exit 1; }
port="$(<"$DEMO/lcd.port")"
if ((gui)) && command -v xdotool >/dev/null; then
  # Vellamor connects only once it sees the LCD's window; wait for it to be mapped.
  for ((i = 0; i < 50; i++)); do
    xdotool search --name '^jaLCDs ' >/dev/null 2>&1 && break
    sleep 0.1
  done
fi

# 2. Vellamor's settings for this demo.
# A value written by hand is read as it stands after the "=": no quotes, no escapes.
ini_value() { printf '%s' "$1"; }
cat >"$XDG_CONFIG_HOME/Halkeno/Vellamor.conf" <<INI
[General]
TempVerz=$(ini_value "$DEMO/Temp/")
Incoming=$(ini_value "$DEMO/Incoming/")
jaLCDsServer=127.0.0.1
jaLCDsPort=$port
Timerjalcds=1000
jaLCDsShowVars=1048575
jaLCDsCutNames=1
jaLCDsAutostart=0
jaLCDsAutostop=1
NoTrayIcon=$((1 - gui))
INI

# 3. The downloads, written before Vellamor's first scan at its start.
"$BIN/edonkey-standin" --temp "$DEMO/Temp" --incoming "$DEMO/Incoming" --count 6 --fast \
  </dev/null >"$DEMO/edonkey.log" 2>&1 &
writer_pid=$!
for ((i = 0; i < 30; i++)); do
  compgen -G "$DEMO/Temp/*.met" >/dev/null && break
  sleep 0.1
done
sleep 0.5

# 4. Vellamor itself.
"$BIN/vellamor" </dev/null >"$DEMO/vellamor.log" 2>&1 &
vellamor_pid=$!

echo "Demo läuft: jaLCDs-Attrappe auf 127.0.0.1:$port, Downloads in $DEMO/Temp"
if ((gui)); then
  echo "Das LCD-Fenster schließen oder Ctrl-C beendet die Demo."
  # A second start shows the running instance's main window, then ends.
  sleep 2
  alive "$vellamor_pid" && "$BIN/vellamor" </dev/null >>"$DEMO/vellamor.log" 2>&1 || true
else
  echo "Ohne Bildschirm (offscreen): das LCD schreibt jedes neue Bild hierher. Ctrl-C beendet die Demo."
fi

# Until one of them ends (the LCD closed), a signal, or the time given is up.
if ((seconds > 0)); then
  left=$((seconds - (SECONDS - started)))
  ( sleep "$((left > 0 ? left : 0))" ) &
  timer_pid=$!
  wait -n "$lcd_pid" "$writer_pid" "$vellamor_pid" "$timer_pid" || true
  stop_pid "$timer_pid"
else
  wait -n "$lcd_pid" "$writer_pid" "$vellamor_pid" || true
fi
