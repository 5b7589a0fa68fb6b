# Figures of a process and everything it runs, read from /proc: helpers the measurement
# scripts source.

# The process and its descendants (a reader of pictures may run as a child).
tree() {
  local child
  echo "$1"
  for child in $(pgrep -P "$1"); do tree "$child"; done
}

# The sum over the tree of PID of what COMMAND [ARGUMENTS...] prints for each process,
# whose id is given after the arguments.
sum_over_tree() {
  local root=$1 p total=0
  shift
  for p in $(tree "$root"); do total=$((total + $("$@" "$p"))); done
  echo "$total"
}

# The member FIELD (Pss, Pss_Anon...) of a process's smaps_rollup, in KiB.
rollup_of() { awk -v field="$1:" '$1 == field { print $2 }' "/proc/$2/smaps_rollup" 2>/dev/null || echo 0; }

# What a process privately holds, in KiB: per mapping, its anonymous pages or, where more,
# its pages that only it has changed (a shared mapping's written pages are not anonymous).
# Pages of libraries and fonts stay in the file cache whoever maps them: PSS counts them,
# this does not.
private_of() {
  awk '/^[0-9a-f]+-[0-9a-f]+ / { s += a > d ? a : d; a = d = 0 }
       /^Anonymous:/ { a = $2 } /^Private_Dirty:/ { d = $2 }
       END { print s + (a > d ? a : d) }' "/proc/$1/smaps" 2>/dev/null || echo 0
}
