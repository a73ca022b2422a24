#!/usr/bin/env bash
# Runs a command on an X server of its own: a fresh Xvfb on the first free
# display, gone again when the command ends. Tests that read the screen or type
# keys each get their own, so they run side by side without seeing each
# other's windows, focus, pointer or clipboard.
#   owndisplay.sh command [args...]
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/qk-display-XXXXXX") || exit 1
mkfifo "$dir/number"
# The server ends with this script even when the script is killed (a test's
# time running out). No key repeat (-r): on a busy machine a key's release can
# come late enough for a pressed key to repeat, typing what was not typed.
setpriv --pdeathsig KILL Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -r \
  3>"$dir/number" >"$dir/log" 2>&1 &
server=$!
number=""
read -r number <"$dir/number"
if [ -z "$number" ]; then
  echo "owndisplay: Xvfb did not start:" >&2
  cat "$dir/log" >&2
  rm -rf "$dir"
  exit 1
fi
stop() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap 'stop; exit 143' TERM INT
DISPLAY=":$number" "$@" &
child=$!
wait "$child"
rc=$?
stop
exit "$rc"
