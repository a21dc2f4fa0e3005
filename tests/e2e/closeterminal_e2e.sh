#!/usr/bin/env bash
# The terminal closed under a running tuner with auto-save on: the hang-up ends the dialog as
# the close command does, and the change made just before reaches tuner.set, with no temporary
# file left beside it. A closing terminal sends its hang-up more than once (the kernel to the
# foreground job, tmux to the pane, an interactive shell to its jobs), and a later one must not
# cut the save short; that is a race, so each way of closing is tried many times: the tuner as
# a job of an interactive shell and as the pane's own command, the terminal ended by
# kill-session and by kill-server.
# Usage: closeterminal_e2e.sh FMTUNER_SIM
set -uo pipefail
tuner=$1
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }

socket="fmtuner-close-$$"
work=$(mktemp -d)
mkdir "$work/sound"
pollTenths=200
source "$(dirname "$0")/../tmux.sh"
key() { tm send-keys -t e2e "$@"; }

runs=${CLOSE_TERMINAL_RUNS:-10}

# The tuner through a script that first says which process it is.
cat >"$work/run-tuner" <<EOF
#!/bin/sh
echo \$\$ >$(printf '%q' "$work/pid")
exec $(printf '%q' "$tuner")
EOF
chmod +x "$work/run-tuner"

shellEnv=(env -i PATH=/usr/bin:/bin HOME="$work" LC_ALL=C.UTF-8 TERM=screen-256color PS1='$ '
  SOUND="$work/sound")
for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  [ -n "${!v:-}" ] && shellEnv+=("$v=${!v}")
done

# Auto-save on, the bar at 87.00 MHz, a few presets.
old="3 0 0"$'\n'
for ((i = 0; i < 20; i++)); do
  old+="$((88 + i)).00 Station $i"$'\n'
done

# One run: start the tuner as the mode says, tune one step up, close the terminal the given
# way, and wait for the tuner to end.
closeOnce() { # job|pane, kill-session|kill-server, the run's name
  local mode=$1 how=$2 name=$3 pid i
  printf '%s' "$old" >"$work/sound/tuner.set"
  rm -f "$work/pid"
  tmFresh
  if [ "$mode" = job ]; then
    tm new-session -d -x 80 -y 25 -s e2e \
      "$(printf '%q ' "${shellEnv[@]}") bash --norc --noprofile -i" || fail "$name: tmux did not start"
    waitFor '$' || fail "$name: no shell prompt"
    key "$(printf '%q' "$work/run-tuner")" Enter
  else
    tm new-session -d -x 80 -y 25 -s e2e \
      "$(printf '%q ' "${shellEnv[@]}" "$work/run-tuner")" || fail "$name: tmux did not start"
  fi
  waitFor 'FM Радио Тюнер' || fail "$name: the tuner did not draw its dialog"
  # From the name column to the tuning bar, one step of 50 kHz up.
  key Tab Right
  waitFor '║ 87.05 ' || fail "$name: the bar did not tune to 87.05"
  pid=$(cat "$work/pid")
  if [ "$how" = kill-session ]; then
    tm kill-session -t e2e || fail "$name: kill-session failed"
  else
    tm kill-server || fail "$name: kill-server failed"
  fi
  for ((i = 0; i < pollTenths; i++)); do
    alive "$pid" || break
    sleep 0.1
  done
  alive "$pid" && { kill -KILL "$pid"; fail "$name: the tuner still runs after its terminal closed"; }
  local now
  now=$(cat "$work/sound/tuner.set")
  [ "$(head -n 1 <<<"$now")" = "3 1 0" ] ||
    fail "$name: line 1 of tuner.set is '$(head -n 1 <<<"$now")', not '3 1 0'"
  [ "$(tail -n +2 <<<"$now")"$'\n' = "$(tail -n +2 <<<"$old")"$'\n' ] ||
    fail "$name: the presets of tuner.set changed"
  [ "$(ls -A "$work/sound")" = tuner.set ] || fail "$name: left beside tuner.set: $(ls -A "$work/sound")"
}

for mode in job pane; do
  for how in kill-session kill-server; do
    for ((run = 1; run <= runs; run++)); do
      closeOnce "$mode" "$how" "the tuner as the $mode, $how, run $run"
    done
  done
done
echo "PASS"
