#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole chain on one machine, without an eDonkey client or jaLCDs: the eDonkey stand-in keeps
# downloads going in build/demo/Temp, the virtual LCD plays jaLCDs, and Vellamor runs with a
# settings store of its own (build/demo/config) pointed at both. Ctrl-C, or closing the LCD,
# ends all three.
#
#   scripts/demo.sh [--for SECONDS] [--blue] [--headless] [--lcdproc [--size WxH]]
#
# --headless runs the service vellamord instead of the window program, as on a server: no display
# for anything, the virtual LCD prints its frames here and the service's status lines go to
# build/demo/vellamor.log.
#
# Without a reachable display everything runs on Qt's offscreen platform and the LCD prints its
# frames here. --lcdproc adds a real LCDd (Debian's lcdproc) with a configuration of the demo's own
# on a port of its own, which Vellamor feeds too: at a terminal LCDd draws its display there (curses
# driver), otherwise it prints each frame (text driver) and the virtual LCD keeps quiet; --size sets
# its display (default 20x4). Expects a built tree (./run.sh builds first); VELLAMOR_BUILD names
# another one.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VELLAMOR_BUILD:-$ROOT/build}"
BIN="$BUILD/bin"
DEMO="$BUILD/demo"

seconds=0
lcd_args=()
lcdproc=0
headless=0
lcdd_size=20x4
while (($#)); do
  case "$1" in
    --for) seconds="${2:?--for needs seconds}"; shift 2 ;;
    --blue) lcd_args+=(--blue); shift ;;
    --lcdproc) lcdproc=1; shift ;;
    --headless) headless=1; shift ;;
    --size) lcdd_size="${2:?--size needs WxH}"; shift 2 ;;
    -h|--help) sed -n '3,19p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "demo.sh: --for takes whole seconds" >&2; exit 2; }
[[ "$lcdd_size" =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || { echo "demo.sh: --size takes WxH, e.g. 16x2" >&2; exit 2; }
started=$SECONDS

program=vellamor
((headless)) && program=vellamord
for b in "$program" edonkey-standin jalcds-lcd; do
  [[ -x "$BIN/$b" ]] || { echo "demo.sh: $BIN/$b is missing; build first (./run.sh)" >&2; exit 1; }
done

# Fresh directories each run; nothing outside build/demo is touched.
rm -rf "$DEMO"
mkdir -p "$DEMO/Temp" "$DEMO/Incoming" "$DEMO/config/Halkeno"
export XDG_CONFIG_HOME="$DEMO/config"
export VELLAMOR_INSTANCE_NAME="vellamor-demo-$$"

if ((headless)); then
  gui=0
  unset DISPLAY WAYLAND_DISPLAY
  export QT_QPA_PLATFORM=offscreen # for the virtual LCD; the service has no platform at all
elif [[ -n "${DISPLAY:-}" ]] && { ! command -v xdpyinfo >/dev/null || xdpyinfo >/dev/null 2>&1; }; then
  gui=1
else
  gui=0
  export QT_QPA_PLATFORM=offscreen
fi

lcd_pid=""
writer_pid=""
vellamor_pid=""
lcdd_pid=""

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
  stop_pid "$lcdd_pid"
  echo "Demo beendet. Protokolle: $DEMO/*.log"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# 0. LCDd, when asked for: its drivers where the package put them, a port nobody answers on.
lcdd_port=""
if ((lcdproc)); then
  lcdd="$(command -v LCDd || true)"
  [[ -n "$lcdd" ]] || lcdd=/usr/sbin/LCDd
  [[ -x "$lcdd" ]] || { echo "demo.sh: LCDd is missing (sudo apt-get install lcdproc)" >&2; exit 1; }
  drivers="$(dpkg -L lcdproc 2>/dev/null | grep '/text\.so$' | head -1 || true)"
  [[ -n "$drivers" ]] || { echo "demo.sh: LCDd's drivers were not found (dpkg -L lcdproc)" >&2; exit 1; }
  drivers="${drivers%/text.so}/"
  if [[ -t 1 ]]; then lcdd_driver=curses; else lcdd_driver=text; fi
  for ((p = 13666; p < 13766; p++)); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
      lcdd_port=$p
      break
    fi
  done
  [[ -n "$lcdd_port" ]] || { echo "demo.sh: no free port for LCDd in 13666-13765" >&2; exit 1; }
  cat >"$DEMO/LCDd.conf" <<CONF
[server]
DriverPath=$drivers
Driver=$lcdd_driver
Bind=127.0.0.1
Port=$lcdd_port
ReportToSyslog=no
ReportLevel=2
Foreground=yes
ServerScreen=off
[text]
Size=$lcdd_size
[curses]
Size=$lcdd_size
DrawBorder=yes
UseACS=no
CONF
  if [[ $lcdd_driver == curses ]]; then
    echo "LCDd (curses) auf 127.0.0.1:$lcdd_port zeichnet gleich sein $lcdd_size-Display hier; Ctrl-C beendet die Demo."
    sleep 2
    "$lcdd" -f -c "$DEMO/LCDd.conf" 2>"$DEMO/lcdd.log" &
  else
    # The text driver prints ISO-8859-1, as the display gets it; the terminal reads UTF-8.
    "$lcdd" -f -c "$DEMO/LCDd.conf" </dev/null 2>"$DEMO/lcdd.log" > >(iconv -f ISO-8859-1 -t UTF-8) &
  fi
  lcdd_pid=$!
  for ((i = 0; i < 50; i++)); do
    (exec 3<>"/dev/tcp/127.0.0.1/$lcdd_port") 2>/dev/null && break
    alive "$lcdd_pid" || { echo "demo.sh: LCDd did not start, see $DEMO/lcdd.log" >&2; exit 1; }
    sleep 0.1
  done
  # The frames are LCDd's now; the virtual LCD only shows its window.
  ((gui)) || lcd_args+=(--no-print)
fi

# 1. The LCD, on the first free port of jaLCDs's range.
if [[ ${lcdd_driver:-} == curses ]]; then
  # The terminal is LCDd's: the LCD's words go to its log.
  "$BIN/jalcds-lcd" --port 9825-9834 --port-file "$DEMO/lcd.port" "${lcd_args[@]}" </dev/null >"$DEMO/lcd.log" 2>&1 &
else
  "$BIN/jalcds-lcd" --port 9825-9834 --port-file "$DEMO/lcd.port" "${lcd_args[@]}" </dev/null &
fi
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
LCDprocServer=$([[ -n "$lcdd_port" ]] && echo 127.0.0.1)
LCDprocPort=${lcdd_port:-13666}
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

# 4. Vellamor itself, or the service.
"$BIN/$program" </dev/null >"$DEMO/vellamor.log" 2>&1 &
vellamor_pid=$!

echo "Demo läuft: jaLCDs-Attrappe auf 127.0.0.1:$port, Downloads in $DEMO/Temp"
((headless)) && echo "Als Dienst: vellamord (Statuszeilen in $DEMO/vellamor.log)"
[[ -n "$lcdd_port" ]] && echo "LCDd ($lcdd_driver, $lcdd_size) auf 127.0.0.1:$lcdd_port"
if ((gui)); then
  echo "Das LCD-Fenster schließen oder Ctrl-C beendet die Demo."
  # A second start shows the running instance's main window, then ends.
  sleep 2
  alive "$vellamor_pid" && "$BIN/vellamor" </dev/null >>"$DEMO/vellamor.log" 2>&1 || true
else
  if [[ -n "$lcdd_port" ]]; then
    echo "Ohne Bildschirm (offscreen): LCDd schreibt jedes neue Bild hierher. Ctrl-C beendet die Demo."
  else
    echo "Ohne Bildschirm (offscreen): das LCD schreibt jedes neue Bild hierher. Ctrl-C beendet die Demo."
  fi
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
