#!/usr/bin/env bash
# Every test layer: native suites (plain, ASan+UBSan, TSan), a short run of every fuzz target, the same
# suites built for Windows and run under Wine, and the end-to-end tests inside a private network namespace.
# Ends with one summary line.
set -uo pipefail
source "$(dirname "$0")/common.sh"
cd "$DUV_ROOT"

passed=0
failed=0
layers_failed=()
JOBS="$(nproc)"

build() {  # build PRESET
  local preset=$1
  if [ ! -f "build/$preset/build.ninja" ]; then cmake --preset "$preset" >/dev/null || return 1; fi
  cmake --build "build/$preset" -j"$JOBS" >"build/$preset.build.log" 2>&1 || { tail -n 60 "build/$preset.build.log"; return 1; }
}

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

stop_wineserver() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}

# Runs a command in a new network namespace with only loopback up. Wine creates sockets in its server
# process, so no wineserver of the prefix may outlive the namespace or be running when it starts: the
# first Wine program inside starts the server there.
in_private_net() {
  stop_wineserver
  unshare -n -- sh -c 'ip link set lo up && exec "$@"' sh "$@"
  local status=$?
  stop_wineserver
  return $status
}

ctest_layer() {  # ctest_layer NAME PRESET [ctest args...]
  local name=$1 preset=$2
  shift 2
  duv_log "layer $name: building"
  if ! build "$preset"; then
    layers_failed+=("$name (build)"); failed=$((failed + 1)); return
  fi
  duv_log "layer $name: running"
  local log="build/$preset.ctest.log"
  in_private_net ctest --test-dir "build/$preset" --output-on-failure "$@" 2>&1 | tee "$log" |
    grep -vE '^\s*(Start|[0-9]+/[0-9]+ Test)' || true
  count_ctest "$log" || { failed=$((failed + 1)); }
  grep -qE '100% tests passed' "$log" || layers_failed+=("$name")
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

ctest_layer native native
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 ctest_layer native-asan+ubsan native-asan
TSAN_OPTIONS=halt_on_error=1 ctest_layer native-tsan native-tsan -L threads

# The fuzz targets, a few seconds each (each in a network namespace of its own): a parser that throws,
# crashes or loses the round trip again shows here. Every target counts as one test.
fuzz_seconds="${DUV_FUZZ_SECONDS:-5}"
duv_log "layer fuzz: building, then every target for ${fuzz_seconds}s"
fuzz_log="build/fuzz.log"
mkdir -p build
bash scripts/fuzz.sh "$fuzz_seconds" 2>&1 | tee "$fuzz_log"
fuzz_status=${PIPESTATUS[0]}
fuzz_counts=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$fuzz_log" | tail -n 1)
if [ -n "$fuzz_counts" ]; then
  passed=$((passed + $(cut -d' ' -f1 <<<"$fuzz_counts")))
  failed=$((failed + $(cut -d' ' -f3 <<<"$fuzz_counts")))
fi
if [ "$fuzz_status" -ne 0 ]; then
  layers_failed+=("fuzz")
  [ -z "$fuzz_counts" ] && failed=$((failed + 1))
fi

start_xvfb
ctest_layer windows-under-wine windows
if grep -qE 'tests passed' build/windows.ctest.log 2>/dev/null; then
  duv_log "the Windows suites ran under $(wine --version 2>/dev/null) (display $DISPLAY)"
fi

duv_log "layer end-to-end: building the programs under test"
build native && build windows
duv_log "layer end-to-end: running in a private network namespace"
e2e_log="build/e2e.log"
DUV_REQUIRE_WINDOWS=1 in_private_net /usr/bin/python3 -m pytest -q --durations=15 tests/e2e 2>&1 | tee "$e2e_log"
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

echo
if [ ${#layers_failed[@]} -gt 0 ]; then duv_log "failed layers: ${layers_failed[*]}"; fi
echo "${passed} passed, ${failed} failed"
[ ${#layers_failed[@]} -eq 0 ] && [ "$failed" -eq 0 ]
