#!/usr/bin/env bash
# The RTL-SDR card end to end: fmtuner-sim in a real terminal (tmux). First over rtl_tcp,
# against the synthetic band's server on a free loopback port: the indicator shows the
# station's RDS name and stereo, the card follows the presets, F9 adds every other station of
# the band, and a server that goes away mid-play leaves the dialog working and is said once
# when the tuner ends. Then the simulated stick with its sound in a WAV file, which must hold
# the tuned station's two tones; and a simulated stick pulled out mid-play.
# Usage: sdr_e2e.sh FMTUNER_SIM RTLTCP_SYNTH WAVTONE
set -uo pipefail
tuner=$1
synth=$2
wavtone=$3
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }

socket="fmtuner-sdr-$$"
work=$(mktemp -d)
mkdir "$work/sound"
pollTenths=300
source "$(dirname "$0")/../tmux.sh"
synthPid=
trap '[ -n "$synthPid" ] && kill "$synthPid" 2>/dev/null; cleanup' EXIT
key() { tm send-keys -t e2e "$@"; }
presets() { printf '1 294 0\n101.70 Mayak\n104.30 Record\n' >"$work/sound/tuner.set"; }
# The preset rows of the left column that hold a frequency.
presetCount() { screen | grep -cE '^║ +[0-9]{2,3}\.[0-9]{2} +[▲▼■▒]'; }

# Port 0: the server takes a free port and prints it once it listens.
FMTUNER_SIM_RDS=101.70=MAYAK,104.30=RECORD "$synth" 0 >"$work/port" 2>"$work/synth.err" &
synthPid=$!
for ((i = 0; i < 100; i++)); do
  [ -s "$work/port" ] && break
  sleep 0.1
done
port=$(head -1 "$work/port")
[ -n "$port" ] || fail "the rtl_tcp server did not start: $(cat "$work/synth.err")"

shellEnv=(env -i PATH=/usr/bin:/bin HOME="$work" LC_ALL=C.UTF-8 TERM=screen-256color PS1='$ '
  SOUND="$work/sound")
for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  [ -n "${!v:-}" ] && shellEnv+=("$v=${!v}")
done
tm new-session -d -x 80 -y 25 -s e2e "$(printf '%q ' "${shellEnv[@]}") sh" || fail "tmux did not start"
waitFor '$' || fail "no shell prompt"

presets
key "RADIO='rtltcp 127.0.0.1:$port' FMTUNER_AUDIO=file:$work/network.wav $(printf '%q' "$tuner"); echo \"exit=\$?\"" Enter
waitFor ' 101.70  станция ' || fail "the tuner is not at the first preset's station"
waitFor 'MAYAK  стерео' || fail "the indicator shows no RDS name and stereo for 101.70"
key Down
waitFor 'RECORD  стерео' || fail "the card did not follow the preset to 104.30"

key F9
for f in 87.50 91.20 95.00 100.10 107.40; do
  waitFor "║  $f " || fail "the scan did not add $f"
done
screen | grep -qF 'Скан диапазона' && waitFor '═ FM Радио Тюнер ═' # the window closes
[ "$(presetCount)" = 7 ] || fail "the scan added a station that is not on the air"

# The server goes away mid-play: the dialog goes on, tuning without a card to hear.
kill "$synthPid"
wait "$synthPid" 2>/dev/null
synthPid=
key Tab
key '>'
waitFor ' 108.00 ' || fail "the seek did not run to the band's top after the connection dropped"
key Escape
waitFor 'exit=0' || fail "Esc did not end the tuner with status 0"
screen -J | grep -qF "Связь с сервером rtl_tcp 127.0.0.1:$port прервалась во время работы" ||
  fail "the dropped connection was not said"
[ "$(screen -J | grep -cF 'Связь с сервером')" = 1 ] || fail "the dropped connection was said more than once"
grep -qF 'Звук' <(screen -J) && fail "something was said about the sound"

# The simulated stick, its sound in a WAV file. Without FMTUNER_SIM_RDS the stations send
# their frequencies as names.
key clear Enter
presets
key "RADIO=rtlsdr FMTUNER_AUDIO=file:$work/stick.wav $(printf '%q' "$tuner"); echo \"exit=\$?\"" Enter
waitFor ' FM101.70  стерео ║' || fail "the simulated stick's station shows no RDS name and stereo beside it"
# Three seconds of sound: 48 kHz, two channels of two bytes, after the 44 bytes of the header.
for ((i = 0; i < 300; i++)); do
  [ "$(stat -c %s "$work/stick.wav" 2>/dev/null || echo 0)" -ge $((44 + 3 * 48000 * 4)) ] && break
  sleep 0.1
done
key Escape
waitFor 'exit=0' || fail "Esc did not end the tuner with status 0"
# 101.70 MHz is the fifth of the simulated stations: 1100 Hz on the left, 1600 Hz on the right.
"$wavtone" "$work/stick.wav" 1100 1600 || fail "the WAV file does not hold the station's tones"

# The stick pulled out while the tuner runs: the station goes, the dialog goes on, and the
# pull is said once when the tuner ends.
key clear Enter
presets
key "RADIO=rtlsdr FMTUNER_SIM_CARDS=rtlsdr:pull=4 FMTUNER_AUDIO=null $(printf '%q' "$tuner"); echo \"exit=\$?\"" Enter
waitFor ' 101.70  станция ' || fail "the simulated stick's station was not received"
for ((i = 0; i < 300; i++)); do
  screen | grep -qF ' 101.70  станция ' || break
  sleep 0.1
done
screen | grep -qF ' 101.70  станция ' && fail "the station is still received after the stick was pulled"
key Tab
key '>'
waitFor ' 108.00 ' || fail "the seek did not run to the band's top after the stick was pulled"
key Escape
waitFor 'exit=0' || fail "Esc did not end the tuner with status 0"
[ "$(screen -J | grep -cF 'Приёмник RTL-SDR пропал во время работы, звук прекратился.')" = 1 ] ||
  fail "the pulled stick was not said once"

# A stick that stops delivering without an error is lost 2 s later, said once at the end; Esc
# ends the tuner at once all the same.
key clear Enter
presets
key "RADIO=rtlsdr FMTUNER_SIM_CARDS=rtlsdr:stall=3 FMTUNER_AUDIO=null $(printf '%q' "$tuner"); echo \"exit=\$?\"" Enter
waitFor ' 101.70  станция ' || fail "the simulated stick's station was not received"
for ((i = 0; i < 300; i++)); do
  screen | grep -qF ' 101.70  станция ' || break
  sleep 0.1
done
screen | grep -qF ' 101.70  станция ' && fail "the station is still received after the stick stalled"
key Escape
waitFor 'exit=0' || fail "Esc did not end the tuner with status 0 after the stick stalled"
[ "$(screen -J | grep -cF 'Приёмник RTL-SDR перестал присылать отсчёты (2 с ничего), звук прекратился.')" = 1 ] ||
  fail "the stalled stick was not said once"
echo "PASS"
