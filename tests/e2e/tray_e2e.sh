#!/usr/bin/env bash
# The program on a real X server with a tray host: it starts hidden with usable settings, its tray
# icon is embedded, a double click on the icon shows the main window, and the tray menu's
# "Beenden" ends the process with exit code 0.
# Usage: tray_e2e.sh path/to/vellamor
set -uo pipefail

PROGRAM="${1:?path to the program}"
SKIP=77

for tool in Xvfb trayer xdotool xwininfo xprop; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit $SKIP
  fi
done

WORK="$(mktemp -d)"
XVFB_PID=""
TRAYER_PID=""
APP_PID=""

cleanup() {
  # Everything this test started, each by its own id.
  for pid in "$APP_PID" "$TRAYER_PID" "$XVFB_PID"; do
    if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null
      for _ in $(seq 1 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null
    fi
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  if [[ -n "${DISPLAY:-}" ]]; then
    echo "--- windows:"; xwininfo -root -tree 2>/dev/null | sed -n '1,60p'
  fi
  echo "--- program output:"; cat "$WORK/app.log" 2>/dev/null
  exit 1
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths="$1"; shift
  for _ in $(seq 1 "$tenths"); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# A free display number, chosen by the server itself.
exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1024x600x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 3>&-
wait_for 100 test -s "$WORK/display" || { cat "$WORK/xvfb.log"; echo "SKIP: Xvfb did not start"; exit $SKIP; }
export DISPLAY=":$(tr -d '[:space:]' <"$WORK/display")"
wait_for 50 xwininfo -root >/dev/null 2>&1 || fail "X server $DISPLAY not reachable"

# The tray host first, so the icon docks at once.
trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 24 \
       --transparent false >"$WORK/trayer.log" 2>&1 &
TRAYER_PID=$!
wait_for 50 bash -c 'xwininfo -root -tree | grep -q "(\"panel\" \"trayer\")"' || fail "trayer did not start"

# Usable settings of our own, away from the user's; an instance name nobody else uses.
mkdir -p "$WORK/config/Halkeno" "$WORK/temp" "$WORK/incoming" "$WORK/runtime"
chmod 700 "$WORK/runtime"
cat >"$WORK/config/Halkeno/Vellamor.conf" <<CONF
[General]
TempVerz=$WORK/temp/
Incoming=$WORK/incoming/
jaLCDsServer=127.0.0.1
jaLCDsPort=9825
TimerjaLCDs=5000
CONF
export XDG_CONFIG_HOME="$WORK/config"
export XDG_RUNTIME_DIR="$WORK/runtime"
export VELLAMOR_INSTANCE_NAME="vellamor-e2e-$$-$RANDOM"
export QT_QPA_PLATFORM=xcb

"$PROGRAM" >"$WORK/app.log" 2>&1 &
APP_PID=$!

# The icon: a window of the program's class inside trayer's panel.
tray_icon() {
  xwininfo -root -tree | awk '
    /\("panel" "trayer"\)/ { inpanel = 1; depth = match($0, /[^ ]/); next }
    inpanel && match($0, /[^ ]/) <= depth { inpanel = 0 }
    inpanel && /\("vellamor" "Vellamor"\)/ { print $1; exit }'
}
wait_for 100 bash -c "$(declare -f tray_icon); [[ -n \$(tray_icon) ]]" || fail "tray icon not embedded"
ICON="$(tray_icon)"
kill -0 "$APP_PID" 2>/dev/null || fail "program ended early"

main_window_shown() {
  xdotool search --onlyvisible --name '^Vellamor - Info\.\.\.$' 2>/dev/null | head -n1
}
# Started hidden: nothing but the icon.
sleep 0.5
[[ -z "$(main_window_shown)" ]] || fail "main window shown at a hidden start"

geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                           /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}
read -r IX IY IW IH < <(geometry "$ICON")
CX=$((IX + IW / 2)); CY=$((IY + IH / 2))

# One single click does nothing.
xdotool mousemove "$CX" "$CY" click 1
sleep 0.8
[[ -z "$(main_window_shown)" ]] || fail "a single click showed the main window"

# A double click shows the main window.
xdotool mousemove "$CX" "$CY" click --repeat 2 --delay 80 1
wait_for 50 bash -c "$(declare -f main_window_shown); [[ -n \$(main_window_shown) ]]" \
  || fail "double click did not show the main window"
WIN="$(main_window_shown)"
NAME="$(xprop -id "$WIN" _NET_WM_NAME | sed -n 's/.*= "\(.*\)"$/\1/p')"
[[ "$NAME" == "Vellamor - Info..." ]] || fail "caption is '$NAME'"

# The tray menu: right click on the icon, then its last entry "Beenden".
menus_before="$(xdotool search --onlyvisible --class vellamor 2>/dev/null | sort)"
xdotool mousemove "$CX" "$CY" click 3
MENU=""
find_menu() {
  comm -13 <(echo "$menus_before") <(xdotool search --onlyvisible --class vellamor 2>/dev/null | sort) | head -n1
}
wait_for 50 bash -c "$(declare -f find_menu); menus_before='$menus_before'; [[ -n \$(find_menu) ]]" \
  || fail "tray menu did not open"
MENU="$(find_menu)"
read -r MX MY MW MH < <(geometry "$MENU")
# "Beenden" is the bottom entry; aim a little above the menu's lower edge.
xdotool mousemove $((MX + MW / 2)) $((MY + MH - 10))
sleep 0.3
xdotool click 1

for _ in $(seq 1 100); do
  kill -0 "$APP_PID" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$APP_PID" 2>/dev/null; then
  fail "\"Beenden\" did not end the program"
fi
wait "$APP_PID"
RC=$?
APP_PID=""
[[ $RC -eq 0 ]] || fail "exit code $RC"
echo "PASS: hidden start, icon embedded, double click shows the window, Beenden ends with 0"
exit 0
