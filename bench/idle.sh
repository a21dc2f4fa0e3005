#!/usr/bin/env bash
# Figures 11 and 12: the event loop left alone, and a storm of new sizes, in tmux panes of 80
# by 25.
# 11: fmtuner-sim on the default simulated cards with a few presets (the card is tuned, so the
# dialog's indicator asks for a station test once a second), and a plain dialog of the library
# (bench_plaindialog, which asks for no time at all), each left alone for 10 s. The program runs
# under strace, which stops it only at poll and ppoll: a wake-up is a wait for input (a poll of
# the signal pipe and the terminal that may block) that ended in those 10 s. CPU is the run time
# of the process meanwhile.
# 12: the tuner gets 1000 SIGWINCH a second for 3 s (a window dragged, a script gone wrong):
# the CPU it uses meanwhile, and what it writes to the terminal, held against its first screen
# (the kernel's count of bytes written, less the one byte each signal's handler writes to wake
# the loop); the pane must show the whole dialog afterwards. No strace here: it would stop the
# program at every signal.
# Usage: idle.sh FMTUNER_SIM BENCH_PLAINDIALOG ROWS_FILE
set -uo pipefail
tuner=$(realpath "$1")
plain=$(realpath "$2")
rows=$3
aloneSeconds=10
stormSeconds=3
stormRate=1000
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 1; }
command -v strace >/dev/null 2>&1 || { echo "strace is not installed"; exit 1; }
command -v perl >/dev/null 2>&1 || { echo "perl is not installed"; exit 1; }

socket="fmtuner-idle-$$"
work=$(mktemp -d)
source "$(dirname "$0")/common.sh"

mkdir "$work/sound"
printf '1 260 0\n87.50 Радио Рекорд\n101.70 Радио России\n104.30 Маяк\n' |
  iconv -f UTF-8 -t CP866 >"$work/sound/tuner.set"

shows() { # the pane shows text
  local screen
  screen=$(tm capture-pane -p -t "$1" 2>/dev/null) || return 1
  [[ $screen == *"$2"* ]]
}
awaitScreen() { # session, text: up to 10 s
  for ((i = 0; i < 200; i++)); do
    shows "$1" "$2" && return 0
    sleep 0.05
  done
  echo "$1: the screen never showed $2"
  return 1
}
# start SESSION PROGRAM [TRACED-CALLS]: the program in a new pane, under strace when calls are
# named; its pid in $work/SESSION.pid, the trace in $work/SESSION.trace.
start() {
  local trace=()
  [ $# -gt 2 ] && trace=(strace -qq --seccomp-bpf -ttt -T -e trace="$3" -s 0 -o "$work/$1.trace")
  local command=(exec env -i PATH=/usr/bin:/bin HOME="$work" LC_ALL=C.UTF-8 TERM=screen-256color
    SOUND="$work/sound" "${trace[@]}" bash -c 'echo $$ >"$1"; exec "$0"' "$2" "$work/$1.pid")
  tm new-session -d -x 80 -y 25 -s "$1" "$(printf '%q ' "${command[@]}")" ||
    { echo "tmux did not start"; exit 1; }
}
stop() {
  tm send-keys -t "$1" Escape
  for ((i = 0; i < 100; i++)); do
    tm has-session -t "$1" 2>/dev/null || return 0
    sleep 0.05
  done
}
# leftAlone SESSION PROGRAM TITLE: sets wakeups, idleCpuNs, idleUs.
leftAlone() {
  start "$1" "$2" poll,ppoll
  awaitScreen "$1" "$3" || exit 1
  sleep 1 # the first tuning is over
  local pid
  pid=$(<"$work/$1.pid")
  local before t0 after t1
  before=$(cpuNs "$pid") t0=$(usNow)
  sleep "$aloneSeconds"
  after=$(cpuNs "$pid") t1=$(usNow)
  stop "$1"
  idleCpuNs=$((after - before))
  idleUs=$((t1 - t0))
  # A wait polls two descriptors (the signal pipe and the terminal) and may block; the reads
  # in between poll the terminal alone without blocking. A wait ended at entry + duration.
  wakeups=$(awk -v t0="$t0" -v t1="$t1" '
    / poll\(/ && /\], 2, / {
      if (!match($0, /<[0-9.]+>$/)) next
      end = ($1 + substr($0, RSTART + 1, RLENGTH - 2)) * 1e6
      if (end >= t0 && end < t1) ++n
    }
    END { print n + 0 }' "$work/$1.trace")
}

leftAlone tuner "$tuner" "FM Радио Тюнер"
tunerWakeups=$wakeups tunerCpuNs=$idleCpuNs tunerUs=$idleUs
leftAlone plain "$plain" "Диалог"
plainWakeups=$wakeups plainCpuNs=$idleCpuNs plainUs=$idleUs

# The storm.
written() { awk '/^wchar:/ { print $2 }' "/proc/$1/io"; }
start storm "$tuner"
awaitScreen storm "FM Радио Тюнер" || exit 1
sleep 1
pid=$(<"$work/storm.pid")
firstBytes=$(written "$pid")
before=$(cpuNs "$pid") t0=$(usNow)
sent=$(perl -MTime::HiRes=time,usleep -e '
  my ($pid, $seconds, $rate) = @ARGV;
  my $start = time;
  my $n = 0;
  for (my $i = 0; $i < $seconds * $rate; ++$i) {
    kill "WINCH", $pid or last;
    ++$n;
    my $rest = $start + ($i + 1) / $rate - time;
    usleep($rest * 1e6) if $rest > 0;
  }
  print $n;' "$pid" "$stormSeconds" "$stormRate")
after=$(cpuNs "$pid") t1=$(usNow)
stormCpuNs=$((after - before)) stormUs=$((t1 - t0))
sleep 0.5 # the last size is shown
whole=yes
shows storm "FM Радио Тюнер" && shows storm "╚" || whole=no
stormBytes=$(($(written "$pid") - firstBytes - sent))
stop storm

awk -v rows="$rows" -v w="$tunerWakeups" -v ns="$tunerCpuNs" -v us="$tunerUs" -v pw="$plainWakeups" \
  -v pns="$plainCpuNs" -v pus="$plainUs" 'BEGIN {
  s = us / 1e6; rate = w / s; share = ns / (us * 1000)
  printf "11\ttuner dialog left alone %.1f s, tmux 80x25: wake-ups\t%d (%.2f/s)\t1/s (its station test)\t%.3f\t<= 1/s\t%s\n",
    s, w, rate, rate, rate <= 1 ? "yes" : "NO" >> rows
  printf "11\ttuner dialog left alone: CPU\t%.2f ms (%.4f%%)\t0.05%% of a core\t%.3f\t< 0.05%%\t%s\n",
    ns / 1e6, share * 100, share / 0.0005, share < 0.0005 ? "yes" : "NO" >> rows
  ps = pus / 1e6; pshare = pns / (pus * 1000)
  printf "11\tplain dialog left alone %.1f s, tmux 80x25: wake-ups\t%d (%.2f/s)\tnone asked for\t-\t0\t%s\n",
    ps, pw, pw / ps, pw == 0 ? "yes" : "NO" >> rows
  printf "11\tplain dialog left alone: CPU\t%.2f ms (%.4f%%)\t0.05%% of a core\t%.3f\t< 0.05%%\t%s\n",
    pns / 1e6, pshare * 100, pshare / 0.0005, pshare < 0.0005 ? "yes" : "NO" >> rows
}'
awk -v rows="$rows" -v n="$sent" -v ns="$stormCpuNs" -v us="$stormUs" -v first="$firstBytes" \
  -v bytes="$stormBytes" -v whole="$whole" 'BEGIN {
  s = us / 1e6; share = ns / (us * 1000); screens = first ? bytes / first : 0
  printf "12\tresize storm, %d SIGWINCH in %.2f s: CPU\t%.1f ms (%.1f%%)\t10%% of a core\t%.3f\t< 10%%\t%s\n",
    n, s, ns / 1e6, share * 100, share / 0.1, share < 0.1 ? "yes" : "NO" >> rows
  printf "12\tresize storm: written to the terminal\t%d bytes (%.2f first screens)\t1 screen (the last size)\t%.3f\t<= 1.5, dialog whole after\t%s\n",
    bytes, screens, screens, screens <= 1.5 && whole == "yes" ? "yes" : "NO" >> rows
}'
echo "left alone: tuner $tunerWakeups wake-ups, $tunerCpuNs ns CPU in $tunerUs us;" \
  "plain dialog $plainWakeups wake-ups, $plainCpuNs ns in $plainUs us"
echo "storm: $sent signals, $stormCpuNs ns CPU in $stormUs us, $stormBytes bytes written" \
  "(first screen $firstBytes bytes), dialog whole after: $whole"
