#!/usr/bin/env bash
# Installs what Tavolin needs, builds it and starts the editor with the given paths.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -DTAVOLIN_TESTS=OFF >/dev/null
cmake --build build --target tavolin -j"$(nproc)"
exec ./build/app/tavolin "$@"
