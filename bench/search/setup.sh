#!/usr/bin/env bash
# What the search benchmark needs besides the build: ripgrep, timed beside it.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
if ! command -v rg >/dev/null; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends ripgrep
fi
