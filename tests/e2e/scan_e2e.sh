#!/usr/bin/env bash
# The band scan end to end: fmtuner-sim in a real terminal (tmux). F9 opens the scan window,
# which counts the stations as it goes; Esc stops it, the stations found so far are added as
# presets, and the card is back at its frequency with its sound on.
# Usage: scan_e2e.sh FMTUNER_SIM
set -uo pipefail
tuner=$1
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }

socket="fmtuner-scan-$$"
work=$(mktemp -d)
mkdir "$work/sound"
pollTenths=300
source "$(dirname "$0")/../tmux.sh"
key() { tm send-keys -t e2e "$@"; }

# The AIMSlab card alone: its station test is quick, so the scan reaches 91.20 MHz in seconds.
shellEnv=(env -i PATH=/usr/bin:/bin HOME="$work" LC_ALL=C.UTF-8 TERM=screen-256color PS1='$ '
  SOUND="$work/sound" RADIO=aimslab FMTUNER_SIM_CARDS=aimslab@30f
  FMTUNER_SIM_TRACE="$work/trace.log")
for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  [ -n "${!v:-}" ] && shellEnv+=("$v=${!v}")
done
tm new-session -d -x 80 -y 25 -s e2e "$(printf '%q ' "${shellEnv[@]}") sh" || fail "tmux did not start"
waitFor '$' || fail "no shell prompt"
key "$(printf '%q' "$tuner"); echo \"exit=\$?\"" Enter
waitFor 'F9 скан' || fail "the tuner did not draw its hint row"

key F9
waitFor 'Скан диапазона' || fail "F9 did not open the scan window"
screen | grep -qF ' 87.00   тихо ' || fail "the indicator does not say the sound is off"
# 87.50 and 91.20 MHz are the first two simulated stations.
waitFor 'Найдено 2' || fail "the scan window did not count two stations"
screen | grep -qF '░' || fail "no progress bar"
key Escape
for ((i = 0; i < 100; i++)); do
  screen | grep -qF 'Скан диапазона' || break
  sleep 0.1
done
screen | grep -qF 'Скан диапазона' && fail "Esc did not close the scan window"
screen | grep -qF 'тихо' && fail "the sound is still said to be off"
screen | grep -qF '║  87.50 ' || fail "87.50 was not added"
screen | grep -qF '║  91.20 ' || fail "91.20 was not added"
screen | grep -qF '95.00' && fail "a station above where the scan stopped was added"

# The card: muted through the scan, then back at the bar's 87.00 MHz with the sound on.
last=$(awk '$2 == "card" { print $5, $7 }' "$work/trace.log" | tail -1)
[ "$last" = "87000 on" ] || fail "the card was left at $last"
grep -q ' error ' "$work/trace.log" && fail "the card got something it does not understand"

key Escape
waitFor 'exit=0' || fail "Esc did not end the tuner with status 0"
echo "PASS"
