#!/usr/bin/env bash
# The demo: the real program under Wine (default), or with --headless the native headless host, paired
# with a simulated phone. Starts inside a private network namespace with only the loopback interface up;
# from there the demo builds a small LAN of two namespaces of its own (the PC's and the phone's, joined by
# veth pairs) and removes it at the end.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$DUV_ROOT"
demo=tools/demo_program.py
if [ "${1:-}" = "--headless" ]; then
  demo=tools/demo.py
  shift
fi
exec unshare -n -- sh -c 'ip link set lo up && exec /usr/bin/python3 "$0" "$@"' "$demo" "$@"
