#!/usr/bin/env bash
# The tuner on a simulated V4L2 radio receiver in a real terminal (tmux). RADIO=v4l2 on a tuner
# in units of 62.5 Hz: tuning with the bar, a silent seek to a station, its RDS name, a preset
# chosen, Esc; the trace shows each ioctl with its value in the device's unit, and the sound of
# the receiver's capture device, written to a WAV file, holds the preset station's tones. Then,
# without RADIO and without port access, a receiver in 1 Hz units that is pulled out while the
# tuner runs: no port is touched, the dialog goes on, and the user is told once, when it ends;
# and a receiver that fails every call with EIO, said once at the end as well.
# Usage: v4l2_e2e.sh FMTUNER_SIM WAVTONE
set -uo pipefail
tuner=$1
wavtone=$2
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }

socket="fmtuner-v4l2-$$-0"
work=$(mktemp -d)
mkdir "$work/sound"
# A seek waits for the receiver's settle at each step: the pane is polled for up to 20 s.
pollTenths=200
source "$(dirname "$0")/../tmux.sh"
key() { tm send-keys -t e2e "$@"; }

start() { # FMTUNER_SIM_CARDS, then more VARIABLE=VALUE for the shell
  local shellEnv=(env -i PATH=/usr/bin:/bin HOME="$work" LC_ALL=C.UTF-8 TERM=screen-256color
    PS1='$ ' SOUND="$work/sound" FMTUNER_SIM_CARDS="$1" FMTUNER_SIM_TRACE="$work/trace.log")
  shift
  shellEnv+=("$@")
  local v
  for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    [ -n "${!v:-}" ] && shellEnv+=("$v=${!v}")
  done
  tmFresh
  socket="fmtuner-v4l2-$$-$((++runs))"
  rm -f "$work/trace.log"
  tm new-session -d -x 80 -y 25 -s e2e "$(printf '%q ' "${shellEnv[@]}") sh" ||
    fail "tmux did not start"
  waitFor '$' || fail "no shell prompt"
  key "$(printf '%q' "$tuner"); echo \"exit=\$?\"" Enter
  waitFor 'FM Радио Тюнер' || fail "the tuner did not draw its dialog"
}
# The trace's events without their times, ioctls that only read left out: "VIDIOC_S_FREQUENCY
# 1400000", "card v4l2 freq 87500 sound on".
events() {
  awk '{ $1 = ""; sub(/^ /, "") } /VIDIOC_G_TUNER|VIDIOC_G_FREQUENCY|VIDIOC_QUERY| read / { next }
       { print }' "$work/trace.log"
}
# Polls the trace until it holds COUNT lines that match the pattern, as waitFor polls the pane.
traceHas() { # pattern [count]
  local i
  for ((i = 0; i < ${pollTenths:-100}; i++)); do
    [ "$(grep -c -- "$1" "$work/trace.log" 2>/dev/null)" -ge "${2:-1}" ] && return 0
    sleep 0.1
  done
  return 1
}
runs=0

# --- RADIO=v4l2: silent seek on, one preset at 100.10 MHz.
printf '1 0 0\n100.10 Preset\n' >"$work/sound/tuner.set"
start "v4l2:low@/dev/radio0" RADIO=v4l2 FMTUNER_AUDIO="file:$work/v4l2.wav"
# The dialog opens in the name column: the receiver tunes to the focused preset.
traceHas 'VIDIOC_S_FREQUENCY 1601600$' || fail "the receiver was not tuned to the preset"
# Tuning with the bar: Tab to it (87.00 MHz), two steps of 50 kHz to the right.
key Tab Right Right
waitFor '║ 87.10 ' || fail "the bar did not tune to 87.10"
# Seek upwards: the next simulated station is 87.50 MHz; its RDS name comes a moment later.
key '>'
waitFor '║ 87.50 ' || fail "the seek did not stop at 87.50"
waitFor 'FM 87.50' || fail "the station's RDS name was not shown"
# Back to the preset column (the receiver follows the focused preset), Space chooses it.
key BTab
traceHas 'VIDIOC_S_FREQUENCY 1601600$' 2 || fail "the receiver did not follow the preset"
key Space
waitFor '║ 100.10 ' || fail "the preset was not chosen"
# Two seconds of the preset's sound: 48 kHz, two channels of two bytes.
soundSize() { stat -c %s "$work/v4l2.wav" 2>/dev/null || echo 0; }
enough=$(($(soundSize) + 2 * 48000 * 4))
for ((i = 0; i < 300; i++)); do
  [ "$(soundSize)" -ge "$enough" ] && break
  sleep 0.1
done
key Escape
waitFor 'exit=0' || fail "Esc did not end the tuner with status 0"
# The run changed the focus and the bar with auto-save off: that is said, and nothing else.
screen | grep -F 'fmtuner:' | grep -vqF 'fmtuner: Изменения не сохранены: автосохранение выключено.' &&
  fail "the tuner said something on a working receiver"
screen | grep -qF 'fmtuner: Изменения не сохранены: автосохранение выключено.' ||
  fail "the run's unsaved changes were not said"
# The simulated receiver's capture device plays a tenth of the frequency in kHz on the left,
# one and a half times that on the right.
"$wavtone" "$work/v4l2.wav" 1001 1501.5 || fail "the WAV file does not hold the preset's tones"

# What the receiver was told, in units of 62.5 Hz (kHz times 16): the preset; the bar at
# 87.00, 87.05, 87.10; muted for the seek, its steps up to 87.50, where the graded signal is
# compared with the channels beside it (87.45, 87.55, and back); unmuted there; the preset.
got=$(events | grep -E '^v4l2 VIDIOC_S_(FREQUENCY|CTRL)')
want="v4l2 VIDIOC_S_CTRL RDS_RECEPTION 1
v4l2 VIDIOC_S_CTRL AUDIO_MUTE 0
v4l2 VIDIOC_S_FREQUENCY 1601600
v4l2 VIDIOC_S_FREQUENCY 1392000
v4l2 VIDIOC_S_FREQUENCY 1392800
v4l2 VIDIOC_S_FREQUENCY 1393600
v4l2 VIDIOC_S_CTRL AUDIO_MUTE 1"
for ((f = 1394400; f <= 1400000; f += 800)); do
  want+=$'\n'"v4l2 VIDIOC_S_FREQUENCY $f"
done
for f in 1399200 1400800 1400000; do
  want+=$'\n'"v4l2 VIDIOC_S_FREQUENCY $f"
done
want+=$'\n'"v4l2 VIDIOC_S_CTRL AUDIO_MUTE 0"$'\n'"v4l2 VIDIOC_S_FREQUENCY 1601600"
[ "$got" = "$want" ] || fail "the receiver was told: $(echo $got)"
# Each tuning of the dialog is read back (the three of the comparison are not); the receiver is
# opened once, without a tuning before the dialog's.
[ "$(grep -c 'VIDIOC_S_FREQUENCY' "$work/trace.log")" = \
  "$(($(grep -c 'VIDIOC_G_FREQUENCY' "$work/trace.log") + 3))" ] || fail "a tuning was not read back"
[ "$(events | grep -c '^v4l2 open /dev/radio0 ')" = 1 ] || fail "the receiver was opened twice"
states=$(events | awk '$1 == "card" { print $4, $6 }' | uniq | tr '\n' ',')
[ "$states" = "100100 on,87000 on,87050 on,87100 on,87100 off,87150 off,87200 off,87250 off,\
87300 off,87350 off,87400 off,87450 off,87500 off,87450 off,87550 off,87500 off,87500 on,\
100100 on," ] ||
  fail "the receiver's states were $states"
grep -q ' error ' "$work/trace.log" && fail "the receiver got something a driver would refuse"
grep -q 'v4l2 VIDIOC_[A-Z_]* .*-> E' "$work/trace.log" && fail "an ioctl failed"

# --- Without RADIO and without port access (two port cards fitted, out of reach), a receiver
# in 1 Hz units, pulled out at its fourth tuning: the preset, the bar's 87.00 and 87.05, then
# 87.10.
start "sf16fmi@384,rtrack_II@30c,v4l2:1hz:unplug=4@/dev/radio0" FMTUNER_SIM_PORTS=denied \
  FMTUNER_AUDIO=null
key Tab Right Right
traceHas 'unplug /dev/radio0' || fail "the receiver was not pulled out"
grep -q 'VIDIOC_S_FREQUENCY 87100000$' "$work/trace.log" || fail "the receiver was not tuned in Hz"
# The seek finds the receiver gone and ends; the dialog still answers (Enter on the bar
# presses "Звук": the sound is off).
key '>'
key Enter
waitFor 'тихо' || fail "the dialog stopped answering after the receiver went"
key Escape
waitFor 'exit=0' || fail "Esc did not end the tuner with status 0"
gone='fmtuner: Радиоустройство /dev/radio0 пропало во время работы.'
[ "$(screen -J | grep -cxF "$gone")" = 1 ] || fail "the lost receiver was not said once"
grep -qE '^[0-9]+ (in|out) ' "$work/trace.log" && fail "a port was touched without port access"
# The read-back of the tuning that found it gone is the last call; the descriptor is closed.
[ "$(sed -n '/ v4l2 unplug /,$p' "$work/trace.log" | awk '{ print $2, $3, $4, $5 }' |
  tr '\n' ,)" = "v4l2 unplug /dev/radio0 ,v4l2 VIDIOC_G_FREQUENCY -> ENODEV,v4l2 close 3 ," ] ||
  fail "the receiver was asked again after it had gone"

# --- A receiver whose every call fails with a hardware error after its second tuning (the
# preset's, then the bar's): the tuner goes on, tries it once a second, and says so once at
# the end.
start "v4l2:eioafter=2@/dev/radio0" RADIO=v4l2
key Tab
traceHas 'VIDIOC_G_TUNER -> EIO' 3 || fail "the failing receiver was not asked"
key Escape
waitFor 'exit=0' || fail "Esc did not end the tuner with status 0"
failing='fmtuner: Радиоустройство /dev/radio0 перестало отвечать: ошибка ввода-вывода (EIO).'
[ "$(screen -J | grep -cxF "$failing")" = 1 ] || fail "the failing receiver was not said once"
echo "PASS"
