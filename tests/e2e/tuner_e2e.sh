#!/usr/bin/env bash
# The tuner on simulated cards in a real terminal: a tmux pane with a shell in it. A user's
# session: the screen at start, tuning with the bar, a seek to a station, a preset added and
# named, auto-save switched on, Esc; then what tuner.set holds and what the card was told.
# Then the same program on a larger terminal, resized while it runs, and on one too small.
# Usage: tuner_e2e.sh FMTUNER_SIM EXPECTED_80x25_SCREEN
set -uo pipefail
tuner=$1
expected=$2
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }

socket="fmtuner-e2e-$$-0"
work=$(mktemp -d)
mkdir "$work/sound"
# A seek waits for the card: the pane is polled for up to 20 s.
pollTenths=200
source "$(dirname "$0")/../tmux.sh"

row() { screen | sed -n "$1p"; } # 1-based
cells() {                        # row (1-based), first column (0-based), count: in characters
  local r
  r=$(row "$1")
  printf '%s' "${r:$2:$3}"
}
key() { tm send-keys -t e2e "$@"; }

# A clean shell with only what the program needs (and the sanitizers' options when they run).
start() { # columns rows
  local shellEnv=(env -i PATH=/usr/bin:/bin HOME="$work" LC_ALL=C.UTF-8 TERM=screen-256color
    PS1='$ ' SOUND="$work/sound" FMTUNER_SIM_TRACE="$work/trace.log")
  local v
  for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    [ -n "${!v:-}" ] && shellEnv+=("$v=${!v}")
  done
  tmFresh
  socket="fmtuner-e2e-$$-$1x$2" # a server of its own for each terminal
  tm new-session -d -x "$1" -y "$2" -s e2e "$(printf '%q ' "${shellEnv[@]}") sh" ||
    fail "tmux did not start"
  waitFor '$' || fail "no shell prompt"
  key "$(printf '%q' "$tuner"); echo \"exit=\$?\"" Enter
}

# --- 80 by 25: the screen as the user first sees it.
start 80 25
waitFor 'FM Радио Тюнер' || fail "the tuner did not draw its dialog"
screen >"$work/screen.txt"
diff -u "$expected" "$work/screen.txt" || fail "the screen differs from $expected"
# The name column has the focus: its row is white on green.
screen -e | sed -n 4p | grep -qF $'\e[42m' || fail "the name column does not show the focus"

# Tuning with the bar: Tab to it, two steps of 50 kHz to the right.
key Tab Right Right
waitFor '║ 87.10 ' || fail "the bar did not tune to 87.10"
# Seek upwards with the hot key: the next simulated station is 87.50 MHz.
key '>'
waitFor '║ 87.50 ' || fail "the seek did not stop at 87.50"
# "Запомнить" (two controls after the bar) stores the displayed frequency into the trailing
# row, and the focus goes to the name column, where Enter edits the name in place.
key Tab Tab Space
waitFor '║  87.50 ' || fail "the frequency was not remembered"
key Enter
key -l 'Радио Рекорд'
key Enter
waitFor '   Радио Рекорд' || fail "the name was not stored"
[[ "$(cells 5 2 13)$(cells 5 20 58)" =~ ^\ +$ ]] ||
  fail "the new trailing row is not empty"
# Auto-save on: back past the frequency column to the option boxes (Shift-Tab twice).
key BTab BTab Down Space
waitFor '[X] Автосохранение' || fail "auto-save was not switched on"
key Escape
waitFor 'exit=0' || fail "Esc did not end the tuner with status 0"
screen | grep -qF 'FM Радио Тюнер' && fail "the terminal was not given back"

# The settings file, in CP866 as it always was.
printf '3 10 0\n87.50 Радио Рекорд\n' | iconv -f UTF-8 -t CP866 >"$work/expected.set"
cmp -s "$work/expected.set" "$work/sound/tuner.set" ||
  fail "tuner.set holds $(iconv -f CP866 -t UTF-8 "$work/sound/tuner.set" | od -c | head)"

# What the card was told: each 50 kHz step, muted during the seek (silent seek is on),
# unmuted at the station, and nothing the card would not understand.
states=$(awk '$2 == "card" { print $5, $7 }' "$work/trace.log" | uniq)
want=$(printf '%s\n' "0 on" "87000 on" "87050 on" "87100 on" "87100 off" "87150 off" \
  "87200 off" "87250 off" "87300 off" "87350 off" "87400 off" "87450 off" "87500 off" "87500 on")
[ "$states" = "$want" ] || fail "the card was told: $(echo $states)"
grep -q ' error ' "$work/trace.log" && fail "the card got something it does not understand"

# --- 100 by 30: the layout follows the size, and a resize while the tuner runs.
rm -f "$work/trace.log"
start 100 30
waitFor 'FM Радио Тюнер' || fail "the tuner did not start on 100 by 30"
row 4 | grep -qF '║  87.50 ' || fail "the preset is not shown on 100 by 30"
row 25 | grep -qF 'Установки' || fail "the labels are not on their row at 100 by 30"
[ "$(cells 25 81 9)" = "Установки" ] || fail "Установки is not 19 columns from the right"
tm resize-window -t e2e -x 90 -y 27
waitFor '═╝' && [ "$(cells 27 89 1)" = "╝" ] || fail "the dialog did not take the new size"
[ "$(cells 22 71 9)" = "Установки" ] || fail "Установки did not move with the right edge"
row 26 | grep -qF '◄' || fail "the tuning bar did not move with the bottom edge"
key Escape
waitFor 'exit=0' || fail "the tuner did not end on 90 by 27"

# --- 70 by 20: too small; the user is told which size it takes.
start 70 20
waitFor 'exit=2' || fail "a too small terminal did not end with status 2"
screen -J | grep -qxF 'fmtuner: Окно терминала слишком мало (70 на 20), нужно хотя бы 75 на 11.' ||
  fail "no readable message about the terminal's size"
echo "PASS"
