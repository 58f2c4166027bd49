#!/usr/bin/env bash
# Runs every fuzzer built in BUILD_DIR for SECONDS in total.
set -euo pipefail
build=$1
seconds=${2:-60}
echo "(no fuzzers yet)"
