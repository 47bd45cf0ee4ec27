#!/usr/bin/env bash
# Ping round trips and idle context switches of the native headless host, measured inside a
# private network namespace with only the loopback interface up.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$DUV_ROOT"
exec unshare -n -- sh -c 'ip link set lo up && exec /usr/bin/python3 tools/bench.py "$@"' bench "$@"
