#!/usr/bin/env bash
# Figures 4 and 6: fmtuner-sim as the user runs it, in a tmux pane of 80 by 25 on the default
# simulated cards. Each start takes its time stamp in the pane, just before the program is
# executed, and the pane is polled until it shows the whole dialog (its title on the first row,
# the frame's corner on the last); the first screen is the time of the first poll that saw it,
# an upper bound. Peak resident memory is the kernel's high-water mark (VmHWM) of the process.
# One of the starts then leaves the open dialog alone for 5 s and reads the CPU time the
# process used meanwhile.
# Usage: terminal.sh FMTUNER_SIM ROWS_FILE   (FMTUNER_BENCH_STARTS: how many starts, default 10)
set -uo pipefail
tuner=$(realpath "$1")
rows=$2
starts=${FMTUNER_BENCH_STARTS:-10}
idleSeconds=5
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 1; }

socket="fmtuner-bench-$$"
work=$(mktemp -d)
source "$(dirname "$0")/common.sh"

# A user's settings: a few presets, silent seek on. The first screen comes before the card is
# tuned to the focused preset.
mkdir "$work/sound"
printf '1 260 0\n87.50 Радио Рекорд\n101.70 Радио России\n104.30 Маяк\n' |
  iconv -f UTF-8 -t CP866 >"$work/sound/tuner.set"

complete() {                           # the pane shows the whole dialog: title to bottom frame
  local screen
  screen=$(tm capture-pane -p -t "$1" 2>/dev/null) || return 1
  [[ ${screen%%$'\n'*} == *"FM Радио Тюнер"* && $screen == *"╚"*"╝"* ]]
}
peakKiB() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }

firstScreens=()
polls=()
pollTimes=()
peak=0
idleCpuNs=
idleUs=
for ((n = 0; n < starts; n++)); do
  name="start$n"
  stamp="$work/$name.t0"
  # The pane runs a clean environment; bash stamps the time and becomes the program.
  command=(exec env -i PATH=/usr/bin:/bin HOME="$work" LC_ALL=C.UTF-8 TERM=screen-256color
    SOUND="$work/sound" bash -c 'echo "${EPOCHREALTIME/./}" >"$1"; exec "$0"' "$tuner" "$stamp")
  tm new-session -d -x 80 -y 25 -s "$name" "$(printf '%q ' "${command[@]}")" ||
    { echo "tmux did not start"; exit 1; }
  seen=
  pollStart=$(usNow)
  for ((i = 0; i < 2000; i++)); do
    if complete "$name"; then
      seen=$(usNow)
      break
    fi
  done
  [ -n "$seen" ] && [ -s "$stamp" ] || { echo "start $n: no first screen"; exit 1; }
  firstScreens+=($((seen - $(<"$stamp"))))
  polls+=("$i")
  pollTimes+=($(((seen - pollStart) / (i + 1))))
  pid=$(tm display-message -p -t "$name" '#{pane_pid}')
  if ((n == starts - 1)); then
    sleep 0.5 # the first tuning is over
    before=$(cpuNs "$pid") t0=$(usNow)
    sleep "$idleSeconds"
    after=$(cpuNs "$pid") t1=$(usNow)
    idleCpuNs=$((after - before))
    idleUs=$((t1 - t0))
  fi
  kib=$(peakKiB "$pid")
  ((kib > peak)) && peak=$kib
  tm send-keys -t "$name" Escape
  for ((i = 0; i < 100; i++)); do
    tm has-session -t "$name" 2>/dev/null || break
    sleep 0.05
  done
done

# A poll costs a tmux client: its time is the resolution of the first screen.
pollUs=$(printf '%s\n' "${pollTimes[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')

printf '%s\n' "${firstScreens[@]}" | sort -n | awk -v rows="$rows" -v poll="$pollUs" '
  { v[NR] = $1 }
  END {
    median = v[int((NR + 1) / 2)] / 1000; worst = v[NR] / 1000
    printf "6\tfirst screen in tmux 80x25, %d starts (poll every ~%.1f ms)\tmedian %.1f ms, worst %.1f ms\t50 ms\t%.3f\tworst <= 50 ms\t%s\n",
      NR, poll / 1000, median, worst, worst / 50, worst <= 50 ? "yes" : "NO" >> rows
  }'
awk -v rows="$rows" -v kib="$peak" 'BEGIN {
  mib = kib / 1024
  printf "6\tpeak resident memory (VmHWM), worst of the starts\t%.2f MiB\t8 MiB\t%.3f\t< 8 MiB\t%s\n",
    mib, mib / 8, mib < 8 ? "yes" : "NO" >> rows
}'
awk -v rows="$rows" -v ns="$idleCpuNs" -v us="$idleUs" 'BEGIN {
  share = ns / (us * 1000)
  printf "4\topen dialog left alone, tmux 80x25\tCPU %.1f ms in %.2f s\t%.2f s of one core\t%.4f\t< 1%% (0.01)\t%s\n",
    ns / 1e6, us / 1e6, us / 1e6, share, share < 0.01 ? "yes" : "NO" >> rows
}'
echo "first screens (us): ${firstScreens[*]}; polls before each: ${polls[*]}; a poll: ${pollTimes[*]} us"
echo "idle: ${idleCpuNs} ns of CPU in ${idleUs} us; peak ${peak} KiB"
