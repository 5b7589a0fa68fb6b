#!/usr/bin/env bash
# Runs a command beside a private headless GNOME Shell (Wayland, no Xwayland) on its own
# session bus, in a scratch home, with the extensions named in VELLUMOR_GNOME_EXTENSIONS
# (folders named by their uuid, separated by ":") installed and enabled; stops everything
# afterwards and exits with the command's status.
#
# GNOME Shell needs systemd-logind on the system bus: a private system bus with
# python3-dbusmock's logind template stands in for it. The command gets
# VELLUMOR_GNOME_SHELL_CONTROL, a script that stops, starts or restarts the shell
# ("stop", "start", "restart"), and VELLUMOR_GNOME_SHELL_LOG, the shell's log.
#
# Usage: run-with-gnome.sh COMMAND [ARGUMENT...]
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARGUMENT...]" >&2; exit 2; }
if [ -z "${VELLUMOR_GNOME_INNER:-}" ]; then
  exec env VELLUMOR_GNOME_INNER=1 dbus-run-session -- "$0" "$@"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vellumor-gnome.XXXXXX")
pids=()
cleanup() {
  [ -x "$scratch/shell-control" ] && "$scratch/shell-control" stop || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

mkdir -p -m 0700 "$scratch/runtime" "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/system"
export HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/runtime XDG_CONFIG_HOME=$scratch/config \
  XDG_DATA_HOME=$scratch/data XDG_DATA_DIRS=$scratch/system:/usr/local/share:/usr/share \
  XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=keyfile \
  WAYLAND_DISPLAY=wayland-vellumor
unset DISPLAY XAUTHORITY QT_QPA_PLATFORM VELLUMOR_PASTEBOARD

system_bus=$(dbus-daemon --session --print-address=1 --print-pid=1 --fork)
pids+=("$(sed -n 2p <<<"$system_bus")")
export DBUS_SYSTEM_BUS_ADDRESS=$(head -n1 <<<"$system_bus")
/usr/bin/python3 -m dbusmock --system --template logind >"$scratch/logind.log" 2>&1 &
pids+=($!)

extensions=$XDG_DATA_HOME/gnome-shell/extensions
mkdir -p "$extensions"
uuids=()
IFS=: read -r -a folders <<<"${VELLUMOR_GNOME_EXTENSIONS:-}"
for folder in "${folders[@]}"; do
  [ -n "$folder" ] || continue
  cp -r "$folder" "$extensions/"
  uuids+=("'$(basename "$folder")'")
done
enabled=$(IFS=,; echo "[${uuids[*]}]")
gsettings set org.gnome.shell enabled-extensions "$enabled"
gsettings set org.gnome.shell welcome-dialog-last-shown-version '999'
export VELLUMOR_GNOME_SHELL_LOG=$scratch/shell.log

# Started by a script of its own, so that a test can restart it; each start gets a fresh
# note that extensions crashed, which would keep every extension off.
cat >"$scratch/shell-control" <<CONTROL
#!/usr/bin/env bash
set -u
pidfile=$scratch/shell.pid
stop() {
  [ -s "\$pidfile" ] || return 0
  local pid; pid=\$(cat "\$pidfile"); rm -f "\$pidfile"
  kill -TERM "\$pid" 2>/dev/null || return 0
  for _ in \$(seq 100); do kill -0 "\$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL "\$pid" 2>/dev/null || true
}
start() {
  rm -f "$scratch/runtime/gnome-shell-disable-extensions" "$scratch/runtime/wayland-vellumor"
  setsid gnome-shell --headless --wayland --no-x11 --unsafe-mode --virtual-monitor 1280x800 \
    --wayland-display=wayland-vellumor >>"$scratch/shell.log" 2>&1 </dev/null &
  echo \$! >"\$pidfile"
  for _ in \$(seq 300); do
    kill -0 "\$(cat "\$pidfile")" 2>/dev/null || { echo "gnome-shell ended:" >&2; tail -n 30 "$scratch/shell.log" >&2; return 1; }
    if [ -S "$scratch/runtime/wayland-vellumor" ] && ready; then return 0; fi
    sleep 0.1
  done
  echo "gnome-shell did not get ready:" >&2; grep -v "^dbus-daemon" "$scratch/shell.log" | grep -i -A3 "extension" | head -n 30 >&2; tail -n 30 "$scratch/shell.log" >&2
  return 1
}
# Ready once every extension is enabled (state 1).
ready() {
  for uuid in ${uuids[*]//\'/}; do
    gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
      --method org.gnome.Shell.Extensions.GetExtensionInfo "\$uuid" 2>/dev/null | grep -q "'state': <1.0>" || return 1
  done
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1
}
case "\${1:-}" in
  start) start ;;
  stop) stop ;;
  restart) stop; start ;;
  *) echo "usage: \$0 start|stop|restart" >&2; exit 2 ;;
esac
CONTROL
chmod +x "$scratch/shell-control"
export VELLUMOR_GNOME_SHELL_CONTROL=$scratch/shell-control
"$scratch/shell-control" start

status=0
timeout --kill-after=5 "${VELLUMOR_GNOME_TEST_TIMEOUT:-300}" "$@" || status=$?
if [ "$status" -ne 0 ] && [ -n "${VELLUMOR_GNOME_KEEP_LOG:-}" ]; then cp "$scratch/shell.log" "$VELLUMOR_GNOME_KEEP_LOG"; fi
exit "$status"
