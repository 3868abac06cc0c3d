#!/usr/bin/env bash
# Runs a command on a private Xvfb server with one screen of the given
# size, whatever display the caller has: on-screen.sh 1600x1000 CMD [ARG...].
# The server picks a free display number itself (-displayfd), so that
# several of these may start at once.
set -euo pipefail
size=${1:?usage: on-screen.sh WIDTHxHEIGHT CMD [ARG...]}
shift
fifo=$(mktemp -u /tmp/pelorin-xvfb.XXXXXX)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$fifo"' EXIT
read -r display <"$fifo"
DISPLAY=":$display" "$@"
