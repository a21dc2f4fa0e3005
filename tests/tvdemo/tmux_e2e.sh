#!/usr/bin/env bash
# The library's demo program in a real terminal: a tmux pane of 80 by 25 with a shell in it.
# Checks the screen as tmux shows it, keys and a mouse click arriving as the program's codes,
# a resize, and the terminal given back after the program ends.
# Usage: tmux_e2e.sh DEMO EXPECTED_SCREEN
set -uo pipefail
demo=$1
expected=$2
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }

socket="fmtuner-tvdemo-$$"
work=$(mktemp -d)
tm() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() { tm kill-server >/dev/null 2>&1; rm -rf "$work"; }
trap cleanup EXIT

screen() { tm capture-pane -p -t e2e "$@"; }
fail() {
  echo "FAIL: $*"
  echo "--- the pane:"
  screen
  exit 1
}
# Polls the pane until it shows the text: at most 10 s, so a broken program fails the test
# instead of hanging it.
waitFor() {
  local i
  for ((i = 0; i < 100; i++)); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
flag() { tm display -p -t e2e "#{$1}"; }

# A clean shell: only what the program needs, and the sanitizers' options when they run.
shellEnv=(env -i PATH=/usr/bin:/bin HOME="$work" LC_ALL=C.UTF-8 TERM=screen-256color PS1='$ ')
for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  [ -n "${!v:-}" ] && shellEnv+=("$v=${!v}")
done
tm new-session -d -x 80 -y 25 -s e2e "$(printf '%q ' "${shellEnv[@]}") sh" || fail "tmux did not start"
waitFor '$' || fail "no shell prompt"
tm send-keys -t e2e "$(printf '%q' "$demo"); echo \"exit=\$?\"" Enter
waitFor 'Alt-X' || fail "the demo did not draw its status line"

# The screen, text and colours.
[ "$(flag alternate_on)" = 1 ] || fail "the demo is not on the alternate screen"
screen >"$work/screen.txt"
diff -u "$expected" "$work/screen.txt" || fail "the screen differs from $expected"
colours=$(screen -e)
grep -qF $'\e[34m\e[47m░' <<<"$colours" || fail "the background is not blue on light grey"
grep -qF $'\e[31mAlt-X' <<<"$colours" || fail "the status line's key is not red"

# Keys: Cyrillic typed as UTF-8 arrives as its CP866 code; tmux's own key sequences.
tm send-keys -t e2e -l 'ж'
waitFor 'Клавиша: 0x00A6 символ ж' || fail "ж did not arrive as CP866 0xA6"
tm send-keys -t e2e -l 'x'
waitFor 'Клавиша: 0x0078 символ x' || fail "x did not arrive"
tm send-keys -t e2e Up
waitFor 'Клавиша: 0x4800' || fail "Up did not arrive as kbUp"
tm send-keys -t e2e F5
waitFor 'Клавиша: 0x3F00' || fail "F5 did not arrive as kbF5"

# A click at column 11, row 6 (0-based 10,5): SGR mouse reports, press then release.
tm send-keys -t e2e -H 1b 5b 3c 30 3b 31 31 3b 36 4d
waitFor 'Мышь: нажатие 10,5' || fail "the mouse press did not arrive"
tm send-keys -t e2e -H 1b 5b 3c 30 3b 31 31 3b 36 6d
waitFor 'Мышь: отпускание 10,5' || fail "the mouse release did not arrive"

# A resize: the status line moves to the new last row, the background fills the new width.
tm resize-window -t e2e -x 100 -y 30
waitFor "$(printf '░%.0s' $(seq 100))" || fail "the desktop did not grow to 100 columns"
[ "$(screen | sed -n 30p)" = " Alt-X Выход" ] || fail "the status line is not on row 30"

# Alt-X ends the program; the shell is back, with the terminal as it was.
tm send-keys -t e2e M-x
waitFor 'exit=0' || fail "the demo did not end with status 0 on Alt-X"
[ "$(flag alternate_on)" = 0 ] || fail "the alternate screen was not left"
[ "$(flag mouse_any_flag)" = 0 ] || fail "mouse tracking was left on"
[ "$(flag cursor_flag)" = 1 ] || fail "the cursor was left hidden"
[ "$(flag keypad_cursor_flag)" = 0 ] || fail "the cursor keys were left in application mode"
screen | grep -qF 'echo "exit=$?"' || fail "the shell's screen was not restored"
echo "ok"
