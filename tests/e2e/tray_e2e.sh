#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program on a real X server, with each kind of notification area a desktop may have:
#   xembed          a docking panel (trayer): the program starts hidden, its icon is embedded, a
#                   single click does nothing, a double click shows the main window; the Menu key
#                   and Shift+F10 open the list's context menu; the tray menu's "Beenden" ends the
#                   process with exit code 0.
#   statusnotifier  a StatusNotifierItem host on a session bus of the test's own: the program
#                   starts hidden, its item registers with the host's watcher, and each activation
#                   the host reports (one per click) shows the main window; its tooltip tells the
#                   state, and follows a folder typed into the options window within seconds.
#   none            no notification area: the start shows the main window; "&Beenden" ends it.
# Usage: tray_e2e.sh path/to/vellamor [xembed|statusnotifier|none] [path/to/statusnotifier-host]
set -uo pipefail

PROGRAM="${1:?path to the program}"
MODE="${2:-xembed}"
HOST_TOOL="${3:-}"
SKIP=77

tools=(Xvfb xdotool xwininfo xprop)
case "$MODE" in
  xembed) tools+=(trayer) ;;
  statusnotifier) tools+=(dbus-daemon dbus-send) ;;
  none) ;;
  *) echo "unknown mode $MODE"; exit 2 ;;
esac
for tool in "${tools[@]}"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit $SKIP
  fi
done
if [[ $MODE == statusnotifier && ! -x $HOST_TOOL ]]; then
  echo "SKIP: no status-notifier host program"
  exit $SKIP
fi

WORK="$(mktemp -d)"
XVFB_PID=""
TRAYER_PID=""
BUS_PID=""
HOST_PID=""
APP_PID=""

cleanup() {
  # Everything this test started, each by its own id.
  for pid in "$APP_PID" "$HOST_PID" "$TRAYER_PID" "$BUS_PID" "$XVFB_PID"; do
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
  echo "FAIL ($MODE): $*"
  if [[ -n "${DISPLAY:-}" ]]; then
    echo "--- windows:"; xwininfo -root -tree 2>/dev/null | sed -n '1,60p'
  fi
  echo "--- program output:"; cat "$WORK/app.log" 2>/dev/null
  [[ -f $WORK/host.log ]] && { echo "--- tray host:"; cat "$WORK/host.log"; }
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
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 3>&-
wait_for 100 test -s "$WORK/display" || { cat "$WORK/xvfb.log"; echo "SKIP: Xvfb did not start"; exit $SKIP; }
export DISPLAY=":$(tr -d '[:space:]' <"$WORK/display")"
wait_for 50 xwininfo -root >/dev/null 2>&1 || fail "X server $DISPLAY not reachable"

# The session bus: one of the test's own, or none at all, never the user's (whose desktop may have a
# status-notifier host that would decide the kind of tray).
if [[ $MODE == statusnotifier ]]; then
  exec 3>"$WORK/bus"
  dbus-daemon --session --nofork --nopidfile --print-address=3 >"$WORK/bus.log" 2>&1 &
  BUS_PID=$!
  exec 3>&-
  wait_for 50 test -s "$WORK/bus" || fail "dbus-daemon did not start"
  DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$WORK/bus")"
else
  DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus"
fi
export DBUS_SESSION_BUS_ADDRESS

# The notification area first, so the icon is shown at once.
case "$MODE" in
  xembed)
    trayer --edge top --align right --widthtype pixel --width 120 --heighttype pixel --height 24 \
           --transparent false >"$WORK/trayer.log" 2>&1 &
    TRAYER_PID=$!
    wait_for 50 bash -c 'xwininfo -root -tree | grep -q "(\"panel\" \"trayer\")"' || fail "trayer did not start"
    ;;
  statusnotifier)
    "$HOST_TOOL" >"$WORK/host.log" 2>&1 &
    HOST_PID=$!
    wait_for 50 grep -q '^ready' "$WORK/host.log" || fail "the status-notifier host did not start"
    ;;
esac

# Usable settings of our own, away from the user's; an instance name nobody else uses.
mkdir -p "$WORK/config/Halkeno" "$WORK/temp" "$WORK/incoming" "$WORK/runtime" "$WORK/other"
# A download in another folder, for the options window to be pointed at.
cp "$(dirname "$0")/../data/amule/003.part.met" "$(dirname "$0")/../data/amule/003.part" "$WORK/other/"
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

HOME="$WORK" "$PROGRAM" >"$WORK/app.log" 2>&1 &
APP_PID=$!

main_window_shown() {
  xdotool search --onlyvisible --name '^Vellamor - Info\.\.\.$' 2>/dev/null | head -n1
}
shown_soon() {
  wait_for 50 bash -c "$(declare -f main_window_shown); [[ -n \$(main_window_shown) ]]"
}
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                           /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'
}
# The program's visible windows (main window, menus), one id a line.
program_windows() {
  xdotool search --onlyvisible --class vellamor 2>/dev/null | sort
}
# Waits until a window of the program that is not in $1 is visible; prints it.
new_window() {
  local before="$1"
  for _ in $(seq 1 50); do
    local w
    w="$(comm -13 <(echo "$before") <(program_windows) | head -n1)"
    if [[ -n $w ]]; then echo "$w"; return 0; fi
    sleep 0.1
  done
  return 1
}
ends_with_zero() {
  for _ in $(seq 1 100); do
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$APP_PID" 2>/dev/null && fail "$1 did not end the program"
  wait "$APP_PID"
  local rc=$?
  APP_PID=""
  [[ $rc -eq 0 ]] || fail "exit code $rc"
}

# The list's context menu opens from the keyboard, once per key press, and Escape closes it.
keyboard_menu() {
  local win="$1" key="$2"
  read -r WX WY WW WH < <(geometry "$win")
  # A click into the list gives it the keyboard.
  xdotool mousemove $((WX + WW / 2)) $((WY + WH / 2)) click 1
  sleep 0.3
  local before menu count
  before="$(program_windows)"
  xdotool key "$key"
  menu="$(new_window "$before")" || fail "$key did not open the list's context menu"
  sleep 0.5
  count="$(comm -13 <(echo "$before") <(program_windows) | wc -l)"
  [[ $count -eq 1 ]] || fail "$key opened $count windows"
  xdotool key Escape
  wait_for 30 bash -c "! xwininfo -id $menu 2>/dev/null | grep -q 'IsViewable'" || fail "Escape left the menu open"
}

case "$MODE" in
xembed)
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

  # Started hidden: nothing but the icon.
  sleep 0.5
  [[ -z "$(main_window_shown)" ]] || fail "main window shown at a hidden start"

  read -r IX IY IW IH < <(geometry "$ICON")
  CX=$((IX + IW / 2)); CY=$((IY + IH / 2))

  # One single click does nothing.
  xdotool mousemove "$CX" "$CY" click 1
  sleep 0.8
  [[ -z "$(main_window_shown)" ]] || fail "a single click showed the main window"

  # A double click shows the main window.
  xdotool mousemove "$CX" "$CY" click --repeat 2 --delay 80 1
  shown_soon || fail "double click did not show the main window"
  WIN="$(main_window_shown)"
  NAME="$(xprop -id "$WIN" _NET_WM_NAME | sed -n 's/.*= "\(.*\)"$/\1/p')"
  [[ "$NAME" == "Vellamor - Info..." ]] || fail "caption is '$NAME'"

  keyboard_menu "$WIN" Menu
  keyboard_menu "$WIN" shift+F10

  # The tray menu: right click on the icon, then its last entry "Beenden".
  before="$(program_windows)"
  xdotool mousemove "$CX" "$CY" click 3
  MENU="$(new_window "$before")" || fail "tray menu did not open"
  read -r MX MY MW MH < <(geometry "$MENU")
  # "Beenden" is the bottom entry; aim a little above the menu's lower edge.
  xdotool mousemove $((MX + MW / 2)) $((MY + MH - 10))
  sleep 0.3
  xdotool click 1
  ends_with_zero '"Beenden"'
  echo "PASS: hidden start, icon embedded, double click shows the window, Menu key and Shift+F10 open the list's menu, Beenden ends with 0"
  ;;

statusnotifier)
  wait_for 100 grep -q '^registered ' "$WORK/host.log" || fail "no item registered with the watcher"
  read -r _ SERVICE ITEM_PATH _ < <(grep '^registered ' "$WORK/host.log" | head -n1)
  kill -0 "$APP_PID" 2>/dev/null || fail "program ended early"
  sleep 0.5
  [[ -z "$(main_window_shown)" ]] || fail "main window shown at a hidden start"
  # Not docked into a panel as well: no icon window of the program exists.
  [[ -z "$(program_windows)" ]] || fail "a window of the program is visible besides the item"

  # The item's tooltip: the product name, then the state on a line of its own.
  tooltip() {
    dbus-send --session --print-reply --dest="$SERVICE" "$ITEM_PATH" org.freedesktop.DBus.Properties.Get \
              string:org.kde.StatusNotifierItem string:ToolTip >"$WORK/tooltip" 2>&1
  }
  tooltip || fail "no tooltip: $(cat "$WORK/tooltip")"
  grep -q 'string "Vellamor$' "$WORK/tooltip" || fail "tooltip is $(cat "$WORK/tooltip")"
  grep -q '^0 Downloads' "$WORK/tooltip" || fail "tooltip is $(cat "$WORK/tooltip")"

  activate() {
    dbus-send --session --type=method_call --dest="$SERVICE" "$ITEM_PATH" \
              org.kde.StatusNotifierItem.Activate int32:10 int32:10 || fail "Activate could not be sent"
  }
  # One activation, as the host reports one click, shows the main window.
  activate
  shown_soon || fail "an activation did not show the main window"
  # Hidden again ("&Ok"), the next click shows it again.
  WIN="$(main_window_shown)"
  xdotool windowfocus --sync "$WIN" key Escape
  wait_for 50 bash -c "$(declare -f main_window_shown); [[ -z \$(main_window_shown) ]]" || fail "Escape did not hide the window"
  activate
  shown_soon || fail "the second activation did not show the main window"

  # Another folder typed into the options window: its download is in the tooltip within a second
  # or two, not at the next 30 s scan.
  WIN="$(main_window_shown)"
  before="$(program_windows)"
  xdotool windowfocus --sync "$WIN" key alt+o
  OPTIONS="$(new_window "$before")" || fail "alt+o did not open the options window"
  sleep 0.5
  # From the variable list, the first control, three steps to the temporary folder's box.
  xdotool windowfocus --sync "$OPTIONS" key Tab Tab Tab ctrl+a
  xdotool type --delay 5 "$WORK/other/"
  typed_at=$(date +%s%N)
  seen_download() { tooltip && grep -q '^1 Download ' "$WORK/tooltip"; }
  wait_for 50 seen_download || fail "the typed folder's download did not show: $(cat "$WORK/tooltip")"
  took=$(( ($(date +%s%N) - typed_at) / 1000000 ))
  echo "the typed folder's download showed after $took ms"
  [[ $took -le 3000 ]] || fail "the typed folder's download took $took ms"

  # The desktop's logout (SIGTERM) ends the program as "Beenden" does; the item leaves the host.
  kill -TERM "$APP_PID"
  ends_with_zero "SIGTERM"
  wait_for 50 grep -q "^gone $SERVICE" "$WORK/host.log" || fail "the item stayed with the host"
  echo "PASS: hidden start, item registered with the status-notifier host, each activation shows the window"
  ;;

none)
  # Nothing could show an icon: the start shows the main window.
  shown_soon || fail "the start without a notification area showed nothing"
  WIN="$(main_window_shown)"
  kill -0 "$APP_PID" 2>/dev/null || fail "program ended early"
  keyboard_menu "$WIN" Menu
  # "&Beenden" from the keyboard ends it.
  xdotool windowfocus --sync "$WIN" key alt+b
  ends_with_zero '"&Beenden"'
  echo "PASS: without a notification area the start shows the main window; Beenden ends with 0"
  ;;
esac
exit 0
