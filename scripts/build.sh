#!/usr/bin/env bash
# Configures and builds the Release tree in build/. Extra arguments go to cmake.
# With --sanitize first: the tree in build-asan/ instead, built with AddressSanitizer and
# UndefinedBehaviorSanitizer (-O1, line tables), without the benchmarks.
# ccache, when installed, keeps compiled objects between builds and between checkouts:
# paths below the checkout are made relative so that clones share the cache.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=build
options=(-DCMAKE_BUILD_TYPE=Release)
if [[ "${1:-}" == --sanitize ]]; then
  shift
  folder=build-asan
  options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1"
           -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DSHRINKWELL_SANITIZE=ON
           -DSHRINKWELL_BENCH=OFF)
fi
launcher=()
if command -v ccache >/dev/null; then
  ccache="env;CCACHE_BASEDIR=$PWD;ccache"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER="$ccache" -DCMAKE_CXX_COMPILER_LAUNCHER="$ccache")
fi
cmake -S . -B "$folder" -G Ninja "${options[@]}" "${launcher[@]}" "$@" >/dev/null
cmake --build "$folder" --parallel "$(nproc)"
