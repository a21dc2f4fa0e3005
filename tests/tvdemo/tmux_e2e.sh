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
source "$(dirname "$0")/../tmux.sh"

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
sgr() { tm send-keys -t e2e -H $(printf '%s' "$1" | od -An -tx1); } # raw mouse report bytes
sgr $'\e[<0;11;6M'
waitFor 'Мышь: нажатие 10,5' || fail "the mouse press did not arrive"
sgr $'\e[<0;11;6m'
waitFor 'Мышь: отпускание 10,5' || fail "the mouse release did not arrive"

# The dialog of every control (F2), driven by keys and by the mouse. Its frame is at
# columns 15..64, rows 4..20 (0-based); the result line reads "Диалог: command name boxes row bar".
click() { sgr $'\e[<0;'"$1;$2M"; sgr $'\e[<0;'"$1;$2m"; }          # 1-based column, row
row() { screen | sed -n "$1p"; }                                     # 1-based row
tm send-keys -t e2e F2
waitFor '═ Элементы ═' || fail "F2 did not open the dialog"
[ "$(row 7)" = "░░░░░░░░░░░░░░░║            Все элементы библиотеки             ║░░░░░░░░░░░░░░░" ] ||
  fail "the static text is not centred in the dialog"
row 11 | grep -qF '║  [ ] Звук                87.50             ▲   ║' ||
  fail "the check boxes, the list and its scroll bar are not drawn"
row 18 | grep -qF 'Да   ▄       Отмена  ▄' || fail "the buttons are not drawn with their shadows"
# Typing into the focused input line; Tab to the check boxes and Space checks the first.
tm send-keys -t e2e -l 'Радио'
waitFor '║  Имя     Радио' || fail "typed text did not reach the input line"
tm send-keys -t e2e Tab
tm send-keys -t e2e -l ' '
waitFor '[X] Звук' || fail "Space did not check the focused box"
# A click on the list's third row focuses it: white on green.
click 46 13
waitFor 'Мышь: отпускание 45,12' || fail "the click on the list did not arrive"
screen -e | sed -n 13p | grep -qF $'\e[42m 95.00' || fail "the clicked row is not focused"
# The tuning-style bar: the first click on its right arrow only focuses it, the second steps
# once, Right once more, then its indicator is dragged to column 27 (value 9 of 0..20).
click 37 15
waitFor 'Мышь: отпускание 36,14' || fail "the first click on the scroll bar did not arrive"
screen | grep -qF '║ ◄■▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒►' || fail "the first click on the scroll bar moved it"
click 37 15
waitFor '║ ◄▒■▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒►' || fail "the scroll bar's arrow did not step it"
tm send-keys -t e2e Right
waitFor '║ ◄▒▒■▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒►' || fail "Right did not step the focused scroll bar"
sgr $'\e[<0;21;15M'
sgr $'\e[<32;24;15M'
sgr $'\e[<32;27;15M'
sgr $'\e[<0;27;15m'
waitFor '║ ◄▒▒▒▒▒▒▒▒■▒▒▒▒▒▒▒▒▒►' || fail "the indicator did not follow the drag"
# Enter presses the default button "Да": the dialog ends with cmOK (10).
tm send-keys -t e2e Enter
waitFor 'Диалог: 10 Радио 10 2 9' || fail "Enter did not end the dialog with its data"
screen | grep -qF 'Элементы' && fail "the dialog is still shown"
# Again: Alt-X does not end the dialog; Esc ends it as cmCancel (11).
tm send-keys -t e2e F2
waitFor '═ Элементы ═' || fail "F2 did not open the dialog again"
tm send-keys -t e2e M-x
tm send-keys -t e2e -l 'z'
waitFor '║  Имя     z' || fail "Alt-X ended the dialog"
tm send-keys -t e2e Escape
waitFor 'Диалог: 11 z 00 0 0' || fail "Esc did not end the dialog as cmCancel"
# Alt-F3 (the close command) and a click on "Отмена" end it as cmCancel too.
tm send-keys -t e2e F2
waitFor '═ Элементы ═' || fail "F2 did not open the dialog a third time"
tm send-keys -t e2e -l 'a'
tm send-keys -t e2e M-F3
waitFor 'Диалог: 11 a 00 0 0' || fail "Alt-F3 did not end the dialog as cmCancel"
tm send-keys -t e2e F2
waitFor '═ Элементы ═' || fail "F2 did not open the dialog a fourth time"
click 45 18
waitFor 'Диалог: 11  00 0 0' || fail "a click on Отмена did not end the dialog as cmCancel"
# A click on the close icon [■] ends it as well.
tm send-keys -t e2e F2
waitFor '═ Элементы ═' || fail "F2 did not open the dialog a fifth time"
tm send-keys -t e2e -l 'b'
click 19 5
waitFor 'Диалог: 11 b 00 0 0' || fail "the close icon did not end the dialog"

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
