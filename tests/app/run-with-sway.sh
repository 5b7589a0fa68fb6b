#!/usr/bin/env bash
# Runs a command in a private headless sway session (no GPU, no input devices) with
# Xwayland, in a scratch home, and stops everything afterwards; exits with the command's
# status. The command finds the compositor through WAYLAND_DISPLAY (an absolute path) and
# SWAYSOCK; DISPLAY is unset, so nothing it starts can fall back to an X server.
#
# sway refuses to run as root: as root it runs as nobody (65534) in a runtime folder of
# its own, which root's clients still reach; as any other user it runs as that user. The
# command runs as the caller, with a runtime folder of its own.
#
# --session-user runs the command as the compositor's user, in the compositor's runtime
# folder, as in a desktop session. sway starts the programs of its key bindings that way:
# a program that starts itself from a binding to reach its running copy needs it.
#
# Usage: run-with-sway.sh [--session-user] COMMAND [ARGUMENT...]
set -euo pipefail
session_user=0
if [ "${1:-}" = "--session-user" ]; then session_user=1; shift; fi
[ $# -gt 0 ] || { echo "usage: $0 [--session-user] COMMAND [ARGUMENT...]" >&2; exit 2; }
for tool in sway swaymsg; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vellumor-sway.XXXXXX")
runtime=$(mktemp -d /tmp/vellumor-sway-runtime.XXXXXX)
sway_pid=""
cleanup() {
  if [ -n "$sway_pid" ]; then
    kill -TERM "$sway_pid" 2>/dev/null || true
    wait "$sway_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch" "$runtime"
}
trap cleanup EXIT

wait_for() {  # wait_for SECONDS COMMAND...: retries COMMAND until it succeeds
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ]; then echo "timed out waiting for: $*" >&2; return 1; fi
    if ! kill -0 "$sway_pid" 2>/dev/null; then echo "sway ended:" >&2; cat "$scratch/sway.log" >&2; return 1; fi
    sleep 0.02
  done
}

as_session_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_session_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  # Xwayland's socket folder: nobody may not create it in /tmp.
  mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
fi

mkdir -p "$runtime/home"
cat >"$runtime/sway.conf" <<'EOF'
output HEADLESS-1 resolution 1280x720
xwayland enable
EOF
chmod 0700 "$runtime"
[ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$runtime"

"${as_session_user[@]}" env -i PATH=/usr/bin:/bin HOME="$runtime/home" XDG_RUNTIME_DIR="$runtime" \
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway -c "$runtime/sway.conf" >"$scratch/sway.log" 2>&1 &
sway_pid=$!

ipc_socket() { compgen -G "$runtime/sway-ipc.*.sock" | head -n1; }
answers() { local sock; sock=$(ipc_socket) && [ -n "$sock" ] && SWAYSOCK=$sock swaymsg -t get_version; }
wait_for 15 answers
SWAYSOCK=$(ipc_socket)
display=$(compgen -G "$runtime/wayland-*" | grep -v '\.lock$' | head -n1)

mkdir -p -m 0700 "$scratch/runtime" "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/system"
command_runtime=$scratch/runtime
as_command_user=()
if [ "$session_user" = 1 ]; then
  command_runtime=$runtime
  as_command_user=("${as_session_user[@]}")
  [ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$scratch"
fi
export SWAYSOCK WAYLAND_DISPLAY=$display XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway \
  HOME=$scratch/home XDG_RUNTIME_DIR=$command_runtime XDG_CONFIG_HOME=$scratch/config \
  XDG_DATA_HOME=$scratch/data XDG_DATA_DIRS=$scratch/system
unset DISPLAY XAUTHORITY QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS VELLUMOR_PASTEBOARD

status=0
timeout --kill-after=5 "${VELLUMOR_SWAY_TEST_TIMEOUT:-240}" "${as_command_user[@]}" "$@" || status=$?
exit "$status"
