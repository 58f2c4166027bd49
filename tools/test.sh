#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test headless:
# the unit and widget tests (offscreen), the end-to-end tests (under Xvfb), the core
# libraries' tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and
# the fuzzers (codec, journal reader) for a bounded time in all.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
fuzz_seconds=${TAVOLIN_FUZZ_SECONDS:-60}

bash tools/install-deps.sh --test
export QT_QPA_PLATFORM=offscreen
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT

# Runs ctest in a build directory and keeps its counts for the closing line.
run_ctest() {
  local dir=$1
  shift
  (cd "$dir" && ctest --output-on-failure -j"$jobs" "$@") | tee -a "$summary"
}

echo "== build and run all tests"
cmake -S . -B build-test -DTAVOLIN_TESTS=ON >/dev/null
cmake --build build-test -j"$jobs"
run_ctest build-test --timeout 600

echo "== core libraries under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DTAVOLIN_CORE_ONLY=ON -DTAVOLIN_SANITIZE=ON -DTAVOLIN_TESTS=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan --timeout 900

echo "== fuzzing the codec and the journal reader for ${fuzz_seconds}s in all"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DTAVOLIN_CORE_ONLY=ON -DTAVOLIN_FUZZ=ON \
  -DTAVOLIN_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
bash fuzz/run.sh build-fuzz "$fuzz_seconds"
total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$summary" | paste -sd+ | bc)
echo "all test stages passed (the fuzzer ran clean)"
echo "${total} passed, 0 failed"
