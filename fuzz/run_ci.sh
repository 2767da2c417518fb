#!/usr/bin/env bash
# Builds the fuzz harnesses and runs each for a few seconds on its seed
# corpus (new inputs go to build-fuzz/corpus/, not into the repository).
# Usage: fuzz/run_ci.sh [seconds per harness, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
fuzz/build
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0"
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/scripts/sanitizers/ubsan.supp"
for src in fuzz/fuzz_*.cpp; do
  name=$(basename "$src" .cpp)
  corpus=${name#fuzz_}
  work=build-fuzz/corpus/$corpus
  mkdir -p "$work" build-fuzz/findings
  echo "[fuzz] $name for ${seconds} s"
  build-fuzz/fuzz/"$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -max_len=16384 -print_final_stats=1 -artifact_prefix=build-fuzz/findings/"$corpus"- \
    "$work" fuzz/corpus/"$corpus" 2>build-fuzz/"$name".log || {
    tail -40 build-fuzz/"$name".log >&2
    echo "[fuzz] $name found a fault (input in build-fuzz/findings/)" >&2
    exit 1
  }
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' build-fuzz/"$name".log | tr '\n' ' '
  echo
done
