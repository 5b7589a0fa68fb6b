#!/usr/bin/env bash
# Runs a command on a private X server (Xvfb, a free display number, its own cookie)
# with the openbox window manager, in a scratch home, and stops everything afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vellumor-x11.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

wait_for() {  # wait_for SECONDS COMMAND...: retries COMMAND until it succeeds
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ]; then echo "timed out waiting for: $*" >&2; return 1; fi
    sleep 0.1
  done
}

cookie=$(mcookie)
# The server accepts every cookie in its file, whatever display the entry names.
xauth -q -f "$scratch/server.auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null
Xvfb -displayfd 3 -auth "$scratch/server.auth" -nolisten tcp -noreset \
  -screen 0 1280x800x24 3>"$scratch/display" 2>"$scratch/xvfb.log" &
pids+=($!)
wait_for 15 test -s "$scratch/display"
display=":$(head -n1 "$scratch/display")"
export DISPLAY=$display XAUTHORITY=$scratch/client.auth
xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null

mkdir -p -m 0700 "$scratch/runtime" "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/system"
export HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/runtime XDG_CONFIG_HOME=$scratch/config \
  XDG_DATA_HOME=$scratch/data XDG_DATA_DIRS=$scratch/system QT_QPA_PLATFORM=xcb
unset DBUS_SESSION_BUS_ADDRESS VELLUMOR_PASTEBOARD WAYLAND_DISPLAY

# openbox finds its themes in the system's data folders; the tests see only their own.
XDG_DATA_DIRS=/usr/local/share:/usr/share \
  openbox --config-file "$here/openbox-rc.xml" --sm-disable 2>"$scratch/openbox.log" &
pids+=($!)
wait_for 15 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
sleep 0.3
if ! kill -0 "${pids[1]}" 2>/dev/null; then
  echo "openbox did not start:" >&2; cat "$scratch/openbox.log" >&2; exit 1
fi

# A tray host for the tray icon, when the tests ask for one.
if [ "${VELLUMOR_TRAY_HOST:-0}" = 1 ]; then
  tint2 -c "$here/tint2rc" >"$scratch/tint2.log" 2>&1 &
  pids+=($!)
  wait_for 15 sh -c 'xwininfo -root -tree | grep -qi tint2'
fi

status=0
timeout --kill-after=5 "${VELLUMOR_X11_TEST_TIMEOUT:-240}" "$@" || status=$?
exit "$status"
