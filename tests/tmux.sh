# The helpers of the end-to-end tests that drive a program in a real terminal (a tmux pane).
# Source it after setting `socket` (the tmux server's own socket name), `work` (a temporary
# directory, removed at the end) and, optionally, `pollTenths` (how long waitFor waits, in
# tenths of a second; 100 by default).

# The server's socket lives in the work directory: a server that is killed leaves its socket
# file behind, and removing the directory at the end takes every one of them along.
tm() { tmux -S "$work/$socket" -f /dev/null "$@"; }
# Ends the server, if one runs, so that the next command starts a new one. The socket goes
# too: a server that was told to end may still be closing it, and a client that reached it
# then would get "server exited unexpectedly" instead of a new server.
tmFresh() {
  tm kill-server >/dev/null 2>&1
  rm -f "$work/$socket"
}
cleanup() {
  tm kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

screen() { tm capture-pane -p -t e2e "$@"; }
fail() {
  echo "FAIL: $*"
  echo "--- the pane:"
  screen
  exit 1
}
# Polls the pane until it shows the text, for a bounded time, so a broken program fails the
# test instead of hanging it.
waitFor() {
  local i
  for ((i = 0; i < ${pollTenths:-100}; i++)); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}

# Whether the process is there and not yet a zombie: its parent may not have reaped it yet,
# and a zombie takes signals without a word. Read by the shell itself, so that looks come close
# together. The kernel makes /proc/PID/stat anew for each read, so a line read in pieces can
# lose its line end when a counter in it gets shorter: what was read counts, not read's status.
alive() {
  local stat=
  { read -r stat || [ -n "$stat" ]; } 2>/dev/null <"/proc/$1/stat" || return 1
  stat=${stat##*) }
  [ "${stat:0:1}" != Z ]
}
