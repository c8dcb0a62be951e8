#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for N seconds.
# Usage: fuzz/run_fuzzers.sh [seconds per target, default 60] [target names...]
# New findings land in fuzz/findings/<name>/; copy crashes to tests/data/regress/<name>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=($(sed -n 's/^shrinkwell_add_\(format_\)\{0,1\}fuzzer(\([a-z0-9_]*\).*/\2/p' fuzz/CMakeLists.txt))
fi

command -v clang++ >/dev/null || scripts/deps.sh clang
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSHRINKWELL_FUZZ=ON -DSHRINKWELL_BENCH=OFF >/dev/null
cmake --build build-fuzz --parallel 2 --target "${targets[@]/%/_fuzzer}"

# Library caches that live until the process ends are not our leaks.
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

status=0
for name in "${targets[@]}"; do
  work="build-fuzz/corpus/$name"
  findings="fuzz/findings/$name"
  mkdir -p "$work" "$findings"
  echo "== $name: $seconds s"
  # The seed corpus is only read; what the fuzzer learns goes to build-fuzz/corpus.
  "build-fuzz/fuzz/${name}_fuzzer" "$work" "fuzz/corpus/$name" "tests/data/regress/$name" \
    -max_total_time="$seconds" -max_len=1048576 -rss_limit_mb=4096 -timeout=30 \
    -artifact_prefix="$findings/" -print_final_stats=1 || { status=1; echo "== $name: finding"; }
done
exit $status
