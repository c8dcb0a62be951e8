#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a given time.
#
# Usage: fuzz/run_fuzzers.sh [--no-build] [--until HH:MM] [seconds per target] [names...]
#        fuzz/run_fuzzers.sh --table
#   seconds     wall time per target and round (default 60)
#   names       targets to run (default: every target in fuzz/CMakeLists.txt)
#   --until     run the targets round after round until that time of day (a round in
#               progress is cut short at that time)
#   --no-build  use build-fuzz/ as it is
#   --table     print the totals over every run so far and stop: this machine's stats.tsv and
#               fuzz/history.tsv, where the lines of earlier machines are kept (append stats.tsv
#               to it before a machine goes)
#
# The corpus grows outside the repository, one folder per target under
# $SHRINKWELL_FUZZ_CORPUS (default ~/.cache/shrinkwell-fuzz), seeded on every run from
# fuzz/corpus/<name>/ and tests/data/regress/<name>/ (which are only read). After each target
# one line is printed and added to <corpus>/stats.tsv: CPU seconds, executions, coverage
# (libFuzzer's cov and ft) and findings. Findings land in fuzz/findings/<name>/: fix the
# reader, then add the input to tests/data/regress/<name>/ with a line in its README.
# Run it under `nice -n 19` to let it use only idle CPU; two runs at once share the corpus
# (each keeps its own log).
set -uo pipefail
cd "$(dirname "$0")/.."

root="${SHRINKWELL_FUZZ_CORPUS:-${HOME:-/tmp}/.cache/shrinkwell-fuzz}"
stats="$root/stats.tsv"

history=fuzz/history.tsv

print_table() {
  local files=()
  [[ -s "$history" ]] && files+=("$history")
  [[ -s "$stats" ]] && files+=("$stats")
  ((${#files[@]})) || { echo "no runs recorded in $stats or $history"; return; }
  awk -F'\t' '
    { runs[$2]++; cpu[$2] += $4; execs[$2] += $5; if ($6 > cov[$2]) cov[$2] = $6;
      if ($7 > ft[$2]) ft[$2] = $7; found[$2] += $8; if (!($2 in seen)) { seen[$2] = 1; order[n++] = $2 } }
    END {
      printf "%-12s %5s %10s %14s %7s %7s %8s\n", "target", "runs", "CPU s", "executions", "cov", "ft", "findings"
      for (i = 0; i < n; i++) { t = order[i]
        printf "%-12s %5d %10.0f %14.0f %7d %7d %8d\n", t, runs[t], cpu[t], execs[t], cov[t], ft[t], found[t] }
    }' "${files[@]}"
}

build=1
until_time=""
while (($#)); do
  case "$1" in
    --table) print_table; exit 0 ;;
    --no-build) build=0; shift ;;
    --until) until_time="$2"; shift 2 ;;
    *) break ;;
  esac
done
seconds="${1:-60}"
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=($(sed -n 's/^ *shrinkwell_add_\(format_\)\{0,1\}fuzzer(\([a-z0-9_]*\).*/\2/p' fuzz/CMakeLists.txt))
fi
deadline=0
if [[ -n "$until_time" ]]; then
  deadline=$(date -d "$until_time" +%s) || exit 2
fi

if ((build)); then
  command -v clang++ >/dev/null || scripts/deps.sh clang libclang-rt-14-dev
  launcher=()
  if command -v ccache >/dev/null; then
    ccache="env;CCACHE_BASEDIR=$PWD;ccache"
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER="$ccache" -DCMAKE_CXX_COMPILER_LAUNCHER="$ccache")
  fi
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSHRINKWELL_FUZZ=ON -DSHRINKWELL_BENCH=OFF "${launcher[@]}" >/dev/null || exit 1
  cmake --build build-fuzz --parallel 2 --target "${targets[@]/%/_fuzzer}" || exit 1
fi

# Library caches that live until the process ends are not our leaks.
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$root"

status=0
run_one() {
  local name="$1" time="$2"
  local corpus="$root/$name" findings="fuzz/findings/$name" log="$root/$name.$$.log"
  mkdir -p "$corpus" "$findings"
  local before after seeds=() stamp="$root/.$name.start"
  # Slow units are reported by wall time, which a niced run on a busy machine stretches:
  # listed, but only crashes, leaks, time-outs and memory exhaustion count as findings.
  before=$(find "$findings" -type f ! -name 'slow-unit-*' | wc -l)
  touch "$stamp"
  for dir in "fuzz/corpus/$name" "tests/data/regress/$name"; do
    [[ -d "$dir" ]] && seeds+=("$dir")
  done
  local TIMEFORMAT='%U %S' cpu
  cpu=$( { time "build-fuzz/fuzz/${name}_fuzzer" "$corpus" "${seeds[@]}" \
      -max_total_time="$time" -max_len=1048576 -rss_limit_mb=4096 -timeout=30 \
      -report_slow_units=30 -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1 ; } 2>&1 )
  after=$(find "$findings" -type f ! -name 'slow-unit-*' | wc -l)
  local execs cov ft
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  read -r cov ft < <(sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\).*/\1 \2/p' "$log" | tail -1)
  cpu=$(awk '{ printf "%.1f", $1 + $2 }' <<<"$cpu")
  local found=$((after - before))
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(date +%FT%T)" "$name" "$time" "$cpu" \
    "${execs:-0}" "${cov:-0}" "${ft:-0}" "$found" >>"$stats"
  printf '== %-12s CPU %7ss  executions %10s  cov %6s  ft %7s  findings %s\n' "$name" "$cpu" \
    "${execs:-0}" "${cov:-0}" "${ft:-0}" "$found"
  if ((found)); then
    status=1
    find "$findings" -type f ! -name 'slow-unit-*' -newer "$stamp" | head -5 | sed 's/^/   /'
    grep -m1 -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$log" | sed 's/^/   /'
  fi
}

while :; do
  for name in "${targets[@]}"; do
    time="$seconds"
    if ((deadline)); then
      left=$((deadline - $(date +%s)))
      ((left > 0)) || break 2
      ((left < time)) && time=$left
    fi
    run_one "$name" "$time"
  done
  ((deadline)) || break
done
exit $status
