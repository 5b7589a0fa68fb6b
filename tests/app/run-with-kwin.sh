#!/usr/bin/env bash
# Runs a command in a private KWin Wayland session (kwin_wayland on its virtual backend: no
# GPU, no input devices) with a session bus of its own that starts nothing on demand, in a
# scratch home, and stops everything afterwards; exits with the command's status. The
# command finds the compositor through WAYLAND_DISPLAY and KWin through
# DBUS_SESSION_BUS_ADDRESS; DISPLAY is unset, so nothing it starts can fall back to an X
# server.
#
# Usage: run-with-kwin.sh COMMAND [ARGUMENT...]
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARGUMENT...]" >&2; exit 2; }
installed=$(command -v kwin_wayland) || { echo "run-with-kwin.sh: kwin_wayland is not installed" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vellumor-kwin.XXXXXX")
bus_pid=""
kwin_pid=""
cleanup() {
  for pid in "$kwin_pid" "$bus_pid"; do
    if [ -n "$pid" ]; then
      kill -TERM "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  rm -rf "$scratch"
}
trap cleanup EXIT

mkdir -p -m 0700 "$scratch/runtime" "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/system" "$scratch/bus"
cat >"$scratch/session.conf" <<CONF
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$scratch/session.conf" --nofork --print-address=1 >"$scratch/bus-address" 2>"$scratch/bus.log" &
bus_pid=$!

wait_for() {  # wait_for SECONDS COMMAND...: retries COMMAND until it succeeds
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "timed out waiting for: $*" >&2
      [ -f "$scratch/kwin.log" ] && cat "$scratch/kwin.log" >&2
      return 1
    fi
    sleep 0.02
  done
}
wait_for 10 test -s "$scratch/bus-address"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$scratch/bus-address")
export DBUS_SESSION_BUS_ADDRESS

# A copy of the program: the installed one carries a file capability (to raise its limit
# of open files) that a container may not grant, and then cannot start.
cp "$installed" "$scratch/kwin_wayland"
socket=wayland-vellumor
env -i PATH=/usr/bin:/bin HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" LC_ALL=C.UTF-8 \
  DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
  "$scratch/kwin_wayland" --virtual --no-lockscreen --no-global-shortcuts --socket "$socket" \
  --width 1280 --height 720 >"$scratch/kwin.log" 2>&1 &
kwin_pid=$!
# KWin's scripting object is there once it has set up its workspace.
scripting_answers() {
  kill -0 "$kwin_pid" && dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
    org.kde.kwin.Scripting.isScriptLoaded string:none
}
wait_for 30 scripting_answers

export WAYLAND_DISPLAY=$socket XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE \
  HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/runtime XDG_CONFIG_HOME=$scratch/config \
  XDG_DATA_HOME=$scratch/data XDG_DATA_DIRS=$scratch/system
unset DISPLAY XAUTHORITY SWAYSOCK QT_QPA_PLATFORM VELLUMOR_PASTEBOARD

status=0
timeout --kill-after=5 "${VELLUMOR_KWIN_TEST_TIMEOUT:-240}" "$@" || status=$?
exit "$status"
