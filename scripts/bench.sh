#!/usr/bin/env bash
# Ping round trips and idle context switches of the native headless host, and video player commands
# under Wine when the Windows build exists, measured inside a private network namespace with only the
# loopback interface up.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$DUV_ROOT"
# Windows programs with windows need an X display: a private Xvfb when none is given.
XVFB_PID=
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null && [ -f build/windows/app/headless_host.exe ]; then
  for n in $(seq 121 150); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      XVFB_PID=$!
      export DISPLAY=":$n"
      for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
      break
    fi
  done
fi
trap '[ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null' EXIT
unshare -n -- sh -c 'ip link set lo up && exec /usr/bin/python3 tools/bench.py "$@"' bench "$@"
