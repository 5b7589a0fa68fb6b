# Timing helpers the measurement scripts source.

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Waits (checking every 5 ms, at most SECONDS) until COMMAND succeeds.
wait_until() {
  local deadline=$(( $(now_ms) + $1 * 1000 )); shift
  until "$@"; do
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    sleep 0.005
  done
}

# The median and the maximum of the numbers on standard input, one per line.
median_max() { sort -n | awk '{ v[NR] = $1 } END { printf "%d %d\n", v[int((NR + 1) / 2)], v[NR] }'; }

# The panel is a pop-up that grabs the keyboard: shown is a window of the program ($pid)
# on the screen that is wider than its tray icon.
panel_shown() {
  local window
  for window in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    [ "$(xwininfo -id "$window" | awk '/Width:/ { print $2 }')" -gt 100 ] && return 0
  done
  return 1
}
panel_hidden() { ! panel_shown; }
