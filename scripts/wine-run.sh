#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's cached prefix: wine-run.sh PROGRAM.exe [ARGS...].
# Used by CTest as the cross-compiling emulator and by the end-to-end tests.
set -euo pipefail
source "$(dirname "$0")/common.sh"
# No Mono or Gecko install prompts; the program needs neither.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

if [ ! -f "$WINEPREFIX/.duv-ready" ]; then
  # Two first runs at once would both initialise the prefix: take its lock (other prefixes go on meanwhile).
  exec 9>"${WINEPREFIX%/}.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.duv-ready" ]; then
    duv_log "initialising the Wine prefix $WINEPREFIX (once)"
    # (the lock's descriptor is not handed down: a server or helper that outlives this would hold it)
    wineboot --init >/dev/null 2>&1 9>&- || true
    wineserver -w 9>&- || true
    touch "$WINEPREFIX/.duv-ready"
  fi
  exec 9>&-
fi
exec wine "$@"
