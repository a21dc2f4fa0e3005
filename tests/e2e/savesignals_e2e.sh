#!/usr/bin/env bash
# Hang-ups and terminate signals in a burst while the tuner saves a large tuner.set (50 000
# presets), as a closing terminal and an impatient user send them: the first one closes the
# dialog and the save runs; none of the others may cut it short. Each run must end with status
# 0 and leave tuner.set whole and new (the state at the end of the run), with no temporary file
# beside it. With the file replaced through a temporary file beside it, then with each other
# signal that asks a program to end, then rewritten in place in a directory the user cannot
# write (as an ordinary user under root, who could write there), behind its journal in the
# user's state directory under HOME.
# Usage: savesignals_e2e.sh FMTUNER_SIM
set -uo pipefail
tuner=$1
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }

socket="fmtuner-signals-$$"
work=$(mktemp -d)
chmod 755 "$work"
# Loading and drawing 50 000 presets takes a while in a sanitizer build.
pollTenths=600
source "$(dirname "$0")/../tmux.sh"

runs=${SAVE_SIGNAL_RUNS:-8}
ordinaryUser=47101
# The home of the user who runs the tuner, where a rewrite in place keeps its journal.
home=$work/home
mkdir "$home"
[ "$(id -u)" = 0 ] && chown "$ordinaryUser:$ordinaryUser" "$home"

# The file before each run: auto-save on and the bit that only the dialog sets (4), which the
# save clears, so line 1 tells the new file from the old.
{
  echo "7 0 0"
  for ((i = 0; i < 50000; i++)); do
    printf '%d.%02d Station %d\n' $((87 + i % 21)) $((i % 20 * 5)) "$i"
  done
} >"$work/old.set"
tail -n +2 "$work/old.set" >"$work/presets"

# One run: the tuner as the pane's command, the pid of the shell that becomes it written
# beside; the shell around it writes its exit status (128 + the signal that ended it) when it
# ends. Once the tuner shows its dialog, signals until it is gone.
burst() { # sound directory, then the command that runs the tuner
  local sound=$1
  shift
  local inner outer status sent=0 i pid signal
  rm -f "$work/pid" "$work/status"
  inner="echo \$\$ >$(printf '%q' "$work/pid"); exec $(printf '%q ' "$@")"
  outer="sh -c $(printf '%q' "$inner"); echo \$? >$(printf '%q' "$work/status")"
  tmFresh
  tm new-session -d -x 80 -y 25 -s e2e \
    "$(printf '%q ' env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 TERM=screen-256color \
      SOUND="$sound" HOME="$home" ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
      sh -c "$outer")" || fail "tmux did not start"
  tm set-option -t e2e remain-on-exit on >/dev/null
  waitFor 'FM Радио Тюнер' || fail "the tuner did not draw its dialog"
  pid=$(cat "$work/pid")
  # Bounded, so a tuner that ignores them fails the test instead of hanging it. The tuner has
  # ended once the shell around it has written its status; /proc alone can say "gone" for a
  # moment while it still runs, and the signals must not stop then.
  local until=$((SECONDS + 60))
  while [ ! -s "$work/status" ] && ((SECONDS < until)); do
    if alive "$pid"; then
      for ((i = 0; i < 10; i++)); do
        for signal in "${signals[@]}"; do
          kill -"$signal" "$pid" 2>/dev/null
          ((sent++))
        done
      done
    else
      sleep 0.01
    fi
  done
  [ -s "$work/status" ] || fail "the tuner still runs after $sent signals"
  status=$(cat "$work/status" 2>/dev/null)
  [ "$status" = 0 ] ||
    fail "the tuner ended with status '$status' after $sent signals (${signals[*]})"
  head -n 1 "$sound/tuner.set" | grep -qE '^3 [0-9]+ [0-9]+$' ||
    fail "line 1 of tuner.set is '$(head -c 80 "$sound/tuner.set" | head -n 1)', not the new state"
  tail -n +2 "$sound/tuner.set" | cmp -s - "$work/presets" || fail "the presets of tuner.set are torn"
  [ "$(ls -A "$sound")" = tuner.set ] || fail "left beside tuner.set: $(ls -A "$sound")"
  [ -z "$(ls -A "$home/.local/state/fmtuner" 2>/dev/null)" ] ||
    fail "a journal was left: $(ls -A "$home/.local/state/fmtuner")"
}

# Replaced through a temporary file.
signals=(HUP TERM)
mkdir "$work/beside"
for ((run = 1; run <= runs; run++)); do
  cp "$work/old.set" "$work/beside/tuner.set"
  burst "$work/beside" "$tuner"
done

# The other signals a user may send to end a program end the tuner the same way: through the
# save policy, and none of them cuts the save short.
for signal in INT QUIT USR1 USR2 ALRM PIPE; do
  signals=("$signal")
  cp "$work/old.set" "$work/beside/tuner.set"
  burst "$work/beside" "$tuner"
done
signals=(HUP TERM)

# Rewritten in place: the directory is read-only to the user who runs the tuner.
mkdir "$work/inplace"
asUser=()
if [ "$(id -u)" = 0 ]; then
  command -v setpriv >/dev/null 2>&1 || { echo "setpriv is not installed"; exit 77; }
  asUser=(setpriv --reuid="$ordinaryUser" --regid="$ordinaryUser" --clear-groups)
  # A build under a directory only root may enter (root's home) is out of that user's reach:
  # a copy in the work directory serves then.
  if ! "${asUser[@]}" test -x "$tuner"; then
    cp "$tuner" "$work/fmtuner-sim"
    tuner=$work/fmtuner-sim
    "${asUser[@]}" "$tuner" --version >/dev/null 2>&1 ||
      { echo "user $ordinaryUser cannot run the tuner, not even a copy in $work"; exit 77; }
  fi
fi
for ((run = 1; run <= runs; run++)); do
  chmod 755 "$work/inplace"
  cp "$work/old.set" "$work/inplace/tuner.set"
  [ "$(id -u)" = 0 ] && chown -R "$ordinaryUser:$ordinaryUser" "$work/inplace"
  chmod 555 "$work/inplace"
  burst "$work/inplace" "${asUser[@]}" "$tuner"
done
chmod 755 "$work/inplace"
echo "PASS"
