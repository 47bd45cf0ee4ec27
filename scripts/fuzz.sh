#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz": clang, libFuzzer, ASan and UBSan) and runs each for SECONDS
# (default 60) inside a private network namespace with only loopback up. Starts from the seed corpus in
# tests/fuzz/corpus and keeps what it learns in build/fuzz/corpus; a crash leaves its input in
# build/fuzz/artifacts/TARGET/. Ends with one line per target and a summary; fails when a target failed.
set -uo pipefail
source "$(dirname "$0")/common.sh"
cd "$DUV_ROOT"

seconds=${1:-60}
case "$seconds" in '' | *[!0-9]*) echo "usage: ./x fuzz [SECONDS]" >&2; exit 2 ;; esac
JOBS="${DUV_JOBS:-$(nproc)}"

# target and the longest input it is given
targets=(frame_reader_fuzz:65536 remote_packet_fuzz:8192 discovery_fuzz:300 login_fuzz:8192)

if [ ! -f build/fuzz/build.ninja ]; then cmake --preset fuzz >/dev/null || exit 1; fi
mkdir -p build/fuzz
if ! cmake --build build/fuzz --target fuzzers -j"$JOBS" >build/fuzz.build.log 2>&1; then
  tail -n 60 build/fuzz.build.log
  echo "0 passed, ${#targets[@]} failed"
  exit 1
fi

passed=0
failed=0
results=()
for entry in "${targets[@]}"; do
  target=${entry%%:*}
  max_len=${entry##*:}
  work="build/fuzz/corpus/$target"
  artifacts="build/fuzz/artifacts/$target/"
  log="build/fuzz/$target.log"
  mkdir -p "$work" "$artifacts"
  duv_log "fuzzing $target for ${seconds}s"
  # The login target starts the controller's listeners: loopback of a namespace of its own only.
  unshare -n -- sh -c 'ip link set lo up && exec "$@"' sh \
    "build/fuzz/tests/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=30 \
    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$artifacts" "$work" "tests/fuzz/corpus/$target" \
    >"$log" 2>&1
  status=$?
  runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log" | tail -n 1)
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
    results+=("$target: ${runs:-0} executions in ${seconds}s, nothing found")
  else
    failed=$((failed + 1))
    results+=("$target: FAILED (exit $status) after ${runs:-?} executions; see $log and $artifacts")
    grep -E 'ERROR|property does not hold|runtime error|SUMMARY' "$log" | head -n 10 >&2
  fi
done

printf '%s\n' "${results[@]}"
echo "${passed} passed, ${failed} failed"
[ "$failed" -eq 0 ]
