#!/usr/bin/env bash
# Pairs a simulated phone with the native headless host and tells what happens, inside a private
# network namespace with only the loopback interface up.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$DUV_ROOT"
exec unshare -n -- sh -c 'ip link set lo up && exec /usr/bin/python3 tools/demo.py "$@"' demo "$@"
