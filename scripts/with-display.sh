#!/usr/bin/env bash
# Runs a command with an X display: the caller's when it has one, else a
# private Xvfb server for the command's lifetime.
set -euo pipefail
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
