#!/usr/bin/env bash
# Pairs a simulated phone with the native headless host and tells what happens. Starts inside a private
# network namespace with only the loopback interface up; from there the demo builds a small LAN of two
# namespaces of its own (the host's and the phone's, joined by veth pairs) and removes it at the end.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$DUV_ROOT"
exec unshare -n -- sh -c 'ip link set lo up && exec /usr/bin/python3 tools/demo.py "$@"' demo "$@"
