#!/usr/bin/env bash
# Configures and builds the Release tree in build/. Extra arguments go to cmake.
# ccache, when installed, keeps compiled objects between builds and between checkouts:
# paths below the checkout are made relative so that clones share the cache.
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=()
if command -v ccache >/dev/null; then
  ccache="env;CCACHE_BASEDIR=$PWD;ccache"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER="$ccache" -DCMAKE_CXX_COMPILER_LAUNCHER="$ccache")
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@" >/dev/null
cmake --build build --parallel "$(nproc)"
