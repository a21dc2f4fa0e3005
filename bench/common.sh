# The helpers the terminal benchmarks share. Source it after setting `socket` and `work`, as
# for tests/tmux.sh, whose tmux helpers (tm, the cleanup at exit) come with it.
source "$(dirname "${BASH_SOURCE[0]}")/../tests/tmux.sh"

usNow() { echo "${EPOCHREALTIME/./}"; } # microseconds, without a process

# The CPU time of a process in ns: the scheduler's run time (schedstat), or, where the kernel
# keeps no such count, user and system time in clock ticks.
ticks=$(getconf CLK_TCK)
cpuNs() {
  local ns fields
  if read -r ns _ 2>/dev/null <"/proc/$1/schedstat"; then
    echo "$ns"
  else
    read -ra fields <"/proc/$1/stat" # utime and stime are fields 14 and 15 (comm has no blank)
    echo $(((fields[13] + fields[14]) * 1000000000 / ticks))
  fi
}
