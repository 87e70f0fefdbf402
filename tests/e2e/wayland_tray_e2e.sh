#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The program on a Wayland compositor (weston, headless) with a session bus of the test's own:
# started while no status-notifier host is there it prints no warning about the tray (Qt's X11
# code would warn about its X11 signal) and keeps running; a host that starts later gets its item;
# SIGTERM ends it with 0. Skips (77) without weston or Qt's Wayland plugin.
# Usage: wayland_tray_e2e.sh path/to/vellamor path/to/statusnotifier-host
set -uo pipefail

PROGRAM="${1:?path to the program}"
HOST_TOOL="${2:-}"
SKIP=77

for tool in weston dbus-daemon; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit $SKIP; }
done
[[ -x $HOST_TOOL ]] || { echo "SKIP: no status-notifier host program"; exit $SKIP; }
if ! ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1; then
  echo "SKIP: Qt's Wayland plugin is not installed (qt6-wayland)"
  exit $SKIP
fi

WORK="$(mktemp -d)"
WESTON_PID=""
BUS_PID=""
HOST_PID=""
APP_PID=""

cleanup() {
  # Everything this test started, each by its own id.
  for pid in "$APP_PID" "$HOST_PID" "$BUS_PID" "$WESTON_PID"; do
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
  echo "--- program output:"; cat "$WORK/app.log" 2>/dev/null
  [[ -f $WORK/host.log ]] && { echo "--- tray host:"; cat "$WORK/host.log"; }
  echo "--- weston:"; tail -20 "$WORK/weston.log" 2>/dev/null
  exit 1
}

wait_for() {
  local tenths="$1"; shift
  for _ in $(seq 1 "$tenths"); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

mkdir -p "$WORK/runtime" "$WORK/config/Halkeno" "$WORK/temp" "$WORK/incoming"
chmod 700 "$WORK/runtime"
export XDG_RUNTIME_DIR="$WORK/runtime"
unset DISPLAY
weston --backend=headless-backend.so --socket=wayland-e2e --idle-time=0 >"$WORK/weston.log" 2>&1 &
WESTON_PID=$!
wait_for 100 test -S "$XDG_RUNTIME_DIR/wayland-e2e" || { cat "$WORK/weston.log"; echo "SKIP: weston did not start"; exit $SKIP; }
export WAYLAND_DISPLAY=wayland-e2e

exec 3>"$WORK/bus"
dbus-daemon --session --nofork --nopidfile --print-address=3 >"$WORK/bus.log" 2>&1 &
BUS_PID=$!
exec 3>&-
wait_for 50 test -s "$WORK/bus" || fail "dbus-daemon did not start"
DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$WORK/bus")"
export DBUS_SESSION_BUS_ADDRESS

cat >"$WORK/config/Halkeno/Vellamor.conf" <<CONF
[General]
TempVerz=$WORK/temp/
Incoming=$WORK/incoming/
jaLCDsServer=127.0.0.1
jaLCDsPort=9825
TimerjaLCDs=5000
CONF
export XDG_CONFIG_HOME="$WORK/config"
export VELLAMOR_INSTANCE_NAME="vellamor-e2e-wl-$$-$RANDOM"
export QT_QPA_PLATFORM=wayland
# In the sanitizer build: Qt's Wayland plugin leaves buffers of libwayland-client and of the graphics
# driver (a module unloaded by then) at exit, which no suppression can name; this test is about the
# tray, and every other test checks our own code for leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

"$PROGRAM" >"$WORK/app.log" 2>&1 &
APP_PID=$!
# Up and settled: it logs its start on standard error only for problems, so give it time.
sleep 3
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended at a start without a tray host"
grep -qiE "systemTrayWindowChanged|No such signal" "$WORK/app.log" && fail "a warning about the tray"

# A host that comes later gets the item.
"$HOST_TOOL" >"$WORK/host.log" 2>&1 &
HOST_PID=$!
wait_for 50 grep -q '^ready' "$WORK/host.log" || fail "the status-notifier host did not start"
wait_for 100 grep -q '^registered ' "$WORK/host.log" || fail "no item registered once the host was there"
read -r _ SERVICE ITEM_PATH _ < <(grep '^registered ' "$WORK/host.log" | head -n1)
dbus-send --session --print-reply --dest="$SERVICE" "$ITEM_PATH" org.freedesktop.DBus.Properties.Get \
          string:org.kde.StatusNotifierItem string:ToolTip >"$WORK/tooltip" 2>&1 || fail "no tooltip: $(cat "$WORK/tooltip")"
grep -q '"Vellamor' "$WORK/tooltip" || fail "tooltip is $(cat "$WORK/tooltip")"

kill -TERM "$APP_PID"
for _ in $(seq 1 100); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$APP_PID" 2>/dev/null && fail "SIGTERM did not end the program"
wait "$APP_PID"
rc=$?
APP_PID=""
[[ $rc -eq 0 ]] || fail "exit code $rc"
grep -qiE "systemTrayWindowChanged|No such signal" "$WORK/app.log" && fail "a warning about the tray"
echo "PASS: on Wayland no tray warning without a host, the item registers with a host that comes later"
exit 0
