#!/usr/bin/env bash
# Runs a command with an X display: the caller's when it has one, else a
# private Xvfb server for the command's lifetime.
set -euo pipefail
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$@"
fi
# Said on the terminal: a window started here is on a screen nobody sees.
echo "with-display.sh: no display (DISPLAY and WAYLAND_DISPLAY are not set):" \
  "running $(basename -- "$1") on a private Xvfb server, which nobody can see" >&2
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
