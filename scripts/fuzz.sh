#!/usr/bin/env bash
# Builds the fuzz targets (build/fuzz: clang, libFuzzer, AddressSanitizer and UBSan),
# writes their seed corpora from the unit tests' byte vectors and runs every target for
# the given number of seconds, at most FUZZ_JOBS (default 2) at a time. Ends with one
# line per target: executions, coverage, corpus size and findings. Exit status 1 when a
# target found something (a crash, leak, time-out or memory blow-up; the input is kept
# under build/fuzz/artifacts/<target>/) or did not run.
# Usage: scripts/fuzz.sh [seconds] [target...]     (default 10 seconds; 600 is the long run)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
shift || true
jobs=${FUZZ_JOBS:-2}
tree="$top/build/fuzz"

export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=true
CC=clang CXX=clang++ cmake -S "$top" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESMO_WERROR=ON -DTESMO_FUZZ=ON -DTESMO_BUILD_TESTS=OFF -DTESMO_BUILD_BENCH=OFF >/dev/null
cmake --build "$tree" --target fuzz_targets -j "$(nproc)"

manifest="$tree/fuzz/fuzz-targets.tsv"
python3 "$top/fuzz/make-seeds.py" "$manifest" "$tree/seeds"

mapfile -t all < <(cut -f1 "$manifest")
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=("${all[@]}")
fi

program_of() { awk -F'\t' -v t="$1" '$1 == t { print $2 }' "$manifest"; }

export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$top/tests/support/sanitizers/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

run_one() {
  local t=$1 program
  program=$(program_of "$t")
  if [ -z "$program" ]; then
    echo "fuzz: no target $t (known: ${all[*]})" >"$tree/logs/$t.log"
    return 1
  fi
  mkdir -p "$tree/corpus/$t" "$tree/artifacts/$t"
  # Each input gets 10 s and 2 GiB; -print_final_stats gives the execution count. The
  # parsers' own log lines are dropped (-close_fd_mask); libFuzzer's and the
  # sanitizers' reports still reach the log.
  "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -close_fd_mask=3 \
    -artifact_prefix="$tree/artifacts/$t/" "$tree/corpus/$t" "$tree/seeds/$t" \
    >"$tree/logs/$t.log" 2>&1
}

mkdir -p "$tree/logs"
echo "fuzz: ${#targets[@]} target(s), $seconds s each, $jobs at a time (logs in $tree/logs)"
running=0
for t in "${targets[@]}"; do
  rm -f "$tree/artifacts/$t"/* 2>/dev/null || true
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
wait || true

failed=0
printf '%-26s %12s %8s %8s  %s\n' target executions cov corpus findings
for t in "${targets[@]}"; do
  log="$tree/logs/$t.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2 || true)
  corpus=$(find "$tree/corpus/$t" -type f 2>/dev/null | wc -l)
  findings=$(find "$tree/artifacts/$t" -type f 2>/dev/null | sed 's|.*/||' | tr '\n' ' ')
  if [ -z "$execs" ]; then
    findings="${findings:-did not run (see $log)}"
  fi
  if [ -n "$findings" ]; then
    failed=1
  fi
  printf '%-26s %12s %8s %8s  %s\n' "$t" "${execs:--}" "${cov:--}" "$corpus" "${findings:-none}"
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz: FINDINGS (inputs under $tree/artifacts/<target>/, output in $tree/logs/)"
  exit 1
fi
echo "fuzz: no findings"
