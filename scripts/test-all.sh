#!/usr/bin/env bash
# Every test layer: native suites (plain, ASan+UBSan, TSan), a short run of every fuzz target, the same
# suites built for Windows and run under Wine, and the end-to-end tests inside a private network namespace.
# Ends with one summary line and the time each layer took.
#
# Order: every preset is built first; then the native layers and the fuzz targets (each in a network
# namespace of its own, no Wine) run beside the Windows suites under Wine; then the end-to-end tests run on
# DUV_E2E_WORKERS pytest-xdist workers (default 2; 1 runs them in this process), each module whole on one
# worker, each worker in a namespace and a Wine prefix of its own (tests/e2e/conftest.py).
set -uo pipefail
source "$(dirname "$0")/common.sh"
cd "$DUV_ROOT"

passed=0
failed=0
layers_failed=()
layer_times=()
JOBS="$(nproc)"
E2E_WORKERS="${DUV_E2E_WORKERS:-2}"

count_ctest() {  # count_ctest LOG
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | tail -n 1)
  if [ -z "$line" ]; then return 1; fi
  local f t
  f=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  t=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
  passed=$((passed + t - f))
  failed=$((failed + f))
}

stop_wineserver() {  # the project's prefix and the end-to-end workers' prefixes derived from it
  local prefix
  for prefix in "$WINEPREFIX" "$WINEPREFIX"-gw[0-9]*; do
    [ -d "$prefix" ] || continue
    WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX="$prefix" wineserver -w >/dev/null 2>&1 || true
  done
}

# Runs a command in a new network namespace with only loopback up (no Wine: see in_private_net).
in_netns() {
  unshare -n -- sh -c 'ip link set lo up && exec "$@"' sh "$@"
}

# Runs a command in a new network namespace with only loopback up. Wine creates sockets in its server
# process, so no wineserver of the prefix may outlive the namespace or be running when it starts: the
# first Wine program inside starts the server there.
in_private_net() {
  stop_wineserver
  in_netns "$@"
  local status=$?
  stop_wineserver
  return $status
}

timed_layer() {  # timed_layer NAME SECONDS: remembered for the closing lines
  layer_times+=("$(printf '%-22s %4d s' "$1" "$2")")
}

build_layer() {  # build_layer PRESET [target]: false (and counted) when the build failed
  local preset=$1 started=$SECONDS
  duv_log "building $preset"
  if [ ! -f "build/$preset/build.ninja" ]; then cmake --preset "$preset" >/dev/null || return 1; fi
  if ! cmake --build "build/$preset" -j"$JOBS" ${2:+--target "$2"} >"build/$preset.build.log" 2>&1; then
    tail -n 60 "build/$preset.build.log"
    return 1
  fi
  timed_layer "build $preset" $((SECONDS - started))
}

# Runs one CTest layer into build/PRESET.ctest.log (and its time into build/PRESET.ctest.time); WRAP is
# in_netns or in_private_net. Its results are read afterwards by ctest_results.
ctest_run() {  # ctest_run NAME PRESET WRAP [ctest args...]
  local name=$1 preset=$2 wrap=$3 started=$SECONDS
  shift 3
  duv_log "layer $name: running"
  "$wrap" ctest --test-dir "build/$preset" --output-on-failure "$@" >"build/$preset.ctest.log" 2>&1
  echo $((SECONDS - started)) >"build/$preset.ctest.time"
  duv_log "layer $name: done"
}

ctest_results() {  # ctest_results NAME PRESET
  local name=$1 preset=$2 log="build/$2.ctest.log"
  echo "--- $name"
  grep -vE '^\s*(Start|[0-9]+/[0-9]+ Test)' "$log" || true
  count_ctest "$log" || { failed=$((failed + 1)); }
  grep -qE '100% tests passed' "$log" || layers_failed+=("$name")
  timed_layer "$name" "$(cat "build/$preset.ctest.time" 2>/dev/null || echo 0)"
}

start_xvfb() {
  local n
  for n in $(seq 90 120); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      XVFB_PID=$!
      export DISPLAY=":$n"
      for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && return 0; sleep 0.1; done
      return 0
    fi
  done
  duv_log "no free X display number"
  return 1
}
XVFB_PID=
cleanup() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  stop_wineserver
}
trap cleanup EXIT

total_started=$SECONDS
mkdir -p build

# 1. Every preset, one after the other (each uses every core).
built=()
for preset in native native-asan native-tsan windows; do
  if build_layer "$preset"; then built+=("$preset"); else layers_failed+=("$preset (build)"); failed=$((failed + 1)); fi
done
build_layer fuzz fuzzers || true  # scripts/fuzz.sh reports a failed build itself
has_built() { [[ " ${built[*]} " == *" $1 "* ]]; }

# 2. Two lanes at once: the native suites and the fuzz targets (mostly waiting on sockets and timers, each
# layer in a namespace of its own) beside the Windows suites under Wine (its own display and Wine server).
start_xvfb
fuzz_seconds="${DUV_FUZZ_SECONDS:-5}"
fuzz_log="build/fuzz.log"
(
  has_built native && ctest_run native native in_netns
  has_built native-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest_run native-asan+ubsan native-asan in_netns
  has_built native-tsan && TSAN_OPTIONS=halt_on_error=1 ctest_run native-tsan native-tsan in_netns -L threads
  # The fuzz targets, a few seconds each (each in a network namespace of its own): a parser that throws,
  # crashes or loses the round trip again shows here. Every target counts as one test.
  started=$SECONDS
  duv_log "layer fuzz: every target for ${fuzz_seconds}s"
  bash scripts/fuzz.sh "$fuzz_seconds" >"$fuzz_log" 2>&1
  echo $? >build/fuzz.status
  echo $((SECONDS - started)) >build/fuzz.time
) &
native_lane=$!
has_built windows && ctest_run windows-under-wine windows in_private_net
wait "$native_lane"

has_built native && ctest_results native native
has_built native-asan && ctest_results native-asan+ubsan native-asan
has_built native-tsan && ctest_results native-tsan native-tsan
echo "--- fuzz"
cat "$fuzz_log"
fuzz_status=$(cat build/fuzz.status 2>/dev/null || echo 1)
fuzz_counts=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$fuzz_log" | tail -n 1)
if [ -n "$fuzz_counts" ]; then
  passed=$((passed + $(cut -d' ' -f1 <<<"$fuzz_counts")))
  failed=$((failed + $(cut -d' ' -f3 <<<"$fuzz_counts")))
fi
if [ "$fuzz_status" -ne 0 ]; then
  layers_failed+=("fuzz")
  [ -z "$fuzz_counts" ] && failed=$((failed + 1))
fi
timed_layer fuzz "$(cat build/fuzz.time 2>/dev/null || echo 0)"
if has_built windows; then
  ctest_results windows-under-wine windows
  if grep -qE 'tests passed' build/windows.ctest.log 2>/dev/null; then
    duv_log "the Windows suites ran under $(wine --version 2>/dev/null) (display $DISPLAY)"
  fi
fi

# 3. The end-to-end tests.
started=$SECONDS
e2e_log="build/e2e.log"
e2e_parallel=()
if [ "$E2E_WORKERS" -gt 1 ] && /usr/bin/python3 -c 'import xdist' 2>/dev/null; then
  e2e_parallel=(-n "$E2E_WORKERS" --dist loadfile)
fi
duv_log "layer end-to-end: running in a private network namespace (${e2e_parallel[*]:-one process})"
DUV_REQUIRE_WINDOWS=1 in_private_net /usr/bin/python3 -m pytest -q --durations=25 "${e2e_parallel[@]}" tests/e2e 2>&1 |
  tee "$e2e_log"
e2e_status=${PIPESTATUS[0]}
last=$(grep -E '[0-9]+ (passed|failed)' "$e2e_log" | tail -n 1)
p=$(grep -oE '[0-9]+ passed' <<<"$last" | grep -oE '[0-9]+' || echo 0)
f=$(grep -oE '[0-9]+ (failed|error|errors)' <<<"$last" | grep -oE '[0-9]+' | awk '{s+=$1} END {print s+0}')
passed=$((passed + ${p:-0}))
failed=$((failed + ${f:-0}))
if [ "$e2e_status" -ne 0 ]; then
  layers_failed+=("end-to-end")
  [ "${f:-0}" -eq 0 ] && failed=$((failed + 1))
fi
timed_layer end-to-end $((SECONDS - started))

echo
duv_log "times (the native lane ran beside the Windows suites):"
printf '  %s\n' "${layer_times[@]}" >&2
printf '  %-22s %4d s\n' total $((SECONDS - total_started)) >&2
echo
if [ ${#layers_failed[@]} -gt 0 ]; then duv_log "failed layers: ${layers_failed[*]}"; fi
echo "${passed} passed, ${failed} failed"
[ ${#layers_failed[@]} -eq 0 ] && [ "$failed" -eq 0 ]
