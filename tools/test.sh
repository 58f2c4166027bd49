#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test headless:
# the unit and widget tests (offscreen), the end-to-end tests (under Xvfb), the core
# libraries' tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and
# the fuzzer for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
fuzz_seconds=${TAVOLIN_FUZZ_SECONDS:-60}

bash tools/install-deps.sh --test
export QT_QPA_PLATFORM=offscreen

echo "== build and run all tests"
cmake -S . -B build-test -DTAVOLIN_TESTS=ON >/dev/null
cmake --build build-test -j"$jobs"
(cd build-test && ctest --output-on-failure -j"$jobs" --timeout 600)

echo "== core libraries under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DTAVOLIN_CORE_ONLY=ON -DTAVOLIN_SANITIZE=ON -DTAVOLIN_TESTS=ON >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j"$jobs" --timeout 900)

echo "== fuzzing the codec for ${fuzz_seconds}s"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DTAVOLIN_CORE_ONLY=ON -DTAVOLIN_FUZZ=ON \
  -DTAVOLIN_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
bash fuzz/run.sh build-fuzz "$fuzz_seconds"
echo "all test stages passed"
