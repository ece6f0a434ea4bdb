#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, coverage-instrumented library) and runs them
# from their checked-in seed corpora (tests/fuzz/corpus/<harness>/).
#
#   scripts/fuzz.sh              smoke run: each harness for a few seconds (CI),
#                                in the test command's clang build (build/clang:
#                                the split filter on the baseline instruction set)
#   scripts/fuzz.sh --long [N]   each harness for N executions (default 10^7),
#                                all in parallel on sixteen processes, in
#                                build/fuzz: the same sanitizers at -O2, with
#                                the split filter's vector clones this machine runs
#   scripts/fuzz.sh --for S      as --long, but each harness for S seconds
#
# Work corpora, logs and findings go to $VORN_BUILD_ROOT/fuzz-runs/<mode>/<harness>/
# (default build/). A finding is a crash-*, leak-*, timeout-* or oom-* file
# there; replay one with: build/<clang or fuzz>/tests/fuzz/<harness>_fuzzer FILE.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_root="${VORN_BUILD_ROOT:-$root/build}"
jobs=$(nproc 2>/dev/null || echo 2)
source "$root/scripts/cmake_builds.sh"
mode=smoke
executions=10000000
limit=()
if [ "${1:-}" = "--long" ]; then
  mode=long
  executions="${2:-$executions}"
elif [ "${1:-}" = "--for" ]; then
  mode=long
  limit=(-max_total_time="${2:?seconds}")
fi

# Harness and its number of parallel processes in the long run (seventeen in
# all), in proportion to their cost per execution: about 2,000 executions per
# second per process for split, 800 for tree, 5,000 to 15,000 for the others.
harnesses=(split:4 mixed_split:2 missing_split:1 index_sort:2 mutual_information:1 node_criterion:1 tree:6)

# The harnesses alone are built (the clang build's tests too when the test
# command builds it).
tree=clang
options=("${clang_options[@]}")
if [ "$mode" = long ]; then
  tree=fuzz
  options+=(-DVORN_VECTOR_CLONES=ON -DVORN_BUILD_TESTS=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g")
fi
build="$build_root/$tree"
targets=()
for entry in "${harnesses[@]}"; do targets+=(--target "${entry%%:*}_fuzzer"); done
cmake -S "$root" -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" -j "$jobs" "${targets[@]}" >/dev/null
fuzz_options=(-timeout=20 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1)

# One harness: a fresh work corpus, the seeds read after it (libFuzzer adds
# what it finds to the first directory only).
run_harness() {  # name, processes
  local name=$1 processes=$2 dir="$build_root/fuzz-runs/$mode/$1" start=$SECONDS
  rm -rf "$dir"
  mkdir -p "$dir/corpus"
  local binary="$build/tests/fuzz/${name}_fuzzer" seeds="$root/tests/fuzz/corpus/$name"
  cd "$dir"
  if [ "$mode" = smoke ]; then
    "$binary" "${fuzz_options[@]}" -max_total_time=5 -artifact_prefix="$dir/" corpus "$seeds" \
      >fuzz.log 2>&1 || true
  else
    "$binary" "${fuzz_options[@]}" -runs=$((executions / processes)) "${limit[@]}" -jobs="$processes" \
      -workers="$processes" -artifact_prefix="$dir/" corpus "$seeds" >fuzz.log 2>&1 || true
  fi
  echo $((SECONDS - start)) >seconds
}

# Executions (every process's final statistics, interrupted ones included),
# wall-clock seconds and findings of one harness.
report() {  # name
  local dir="$build_root/fuzz-runs/$mode/$1"
  local runs findings
  # With -jobs the workers log to fuzz-<i>.log, and fuzz.log repeats them.
  local logs=("$dir"/fuzz-*.log)
  [ -e "${logs[0]}" ] || logs=("$dir/fuzz.log")
  runs=$(cat "${logs[@]}" | awk '/^stat::number_of_executed_units:/ {s += $2} END {print s + 0}')
  findings=$(find "$dir" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  echo "$1: $runs executions in $(cat "$dir/seconds") s, $findings findings"
  [ "$findings" -eq 0 ] && [ "$runs" -gt 0 ]
}

pids=()
for entry in "${harnesses[@]}"; do
  run_harness "${entry%%:*}" "${entry##*:}" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

status=0
for entry in "${harnesses[@]}"; do
  report "${entry%%:*}" || status=1
done
if [ $status -ne 0 ]; then
  for entry in "${harnesses[@]}"; do
    log="$build_root/fuzz-runs/$mode/${entry%%:*}/fuzz.log"
    grep -B2 -A30 -m1 -E 'ERROR|fuzz check failed|runtime error' "$log" || true
  done
fi
exit $status
