#!/usr/bin/env bash
# Runs every fuzzer built in BUILD_DIR for SECONDS in total (shared between them), each
# from a copy of its committed seed corpus. Exits non-zero when a fuzzer finds a crash.
# Usage: fuzz/run.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)

mapfile -t fuzzers < <(find "$build/fuzz" -maxdepth 1 -type f -name '*_fuzzer' -perm -u+x | sort)
if [ "${#fuzzers[@]}" -eq 0 ]; then
  echo "no fuzzers built in $build/fuzz" >&2
  exit 1
fi
each=$(( seconds / ${#fuzzers[@]} ))
# The codec fuzzer saves files here; in memory when /dev/shm allows it.
TAVOLIN_FUZZ_DIR=$(mktemp -d /dev/shm/tavolin-fuzz-XXXXXX 2>/dev/null || mktemp -d)
export TAVOLIN_FUZZ_DIR
trap 'rm -rf "$TAVOLIN_FUZZ_DIR"' EXIT
[ "$each" -ge 1 ] || each=1

for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer" _fuzzer)
  corpus="$build/fuzz-corpus/$name"
  artifacts="$build/fuzz-artifacts/$name/"
  mkdir -p "$corpus" "$artifacts"
  seeds=()
  [ -d "$here/corpus/$name" ] && seeds=("$here/corpus/$name")
  echo "== fuzzing $name for ${each}s"
  "$fuzzer" -max_total_time="$each" -max_len=20000 -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" "${seeds[@]}"
done
echo "fuzzing passed"
