#!/usr/bin/env bash
# The soak: the longest exhaustive checks in full, of which the test command
# runs a seeded share (VORN_SOAK=1, read by tests/cpp/soak.hpp): the share
# table of the largest size followed through 2^31 additions, and the full
# node counts of the differential tests against the straightforward search.
# It also builds clang on the baseline instruction set without the
# sanitizers, so that the split filter's default clone meets every test at
# the full counts, which the test command's sanitized build runs fewer of.
#
#   scripts/soak.sh              the C++ tests of the release, clang and
#                                baseline builds with VORN_SOAK=1 (every other
#                                test as usual), and the baseline build's
#                                answer bits against the release build's
#   scripts/soak.sh --nodes N    then the differential soak: N continuous and
#                                N categorical nodes against the straightforward
#                                search, in 8 shards (seeds 1..8) run side by side
#
# Uses the test command's build trees under $VORN_BUILD_ROOT (default build/),
# building them when they are missing or stale.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_root="${VORN_BUILD_ROOT:-$root/build}"
jobs=$(nproc 2>/dev/null || echo 2)
source "$root/scripts/cmake_builds.sh"
nodes=0
if [ "${1:-}" = "--nodes" ]; then
  nodes="${2:?number of nodes per family test}"
fi

"$root/scripts/setup.sh"
status=0
for build in release clang baseline; do
  start=$SECONDS
  echo "== C++ tests of the $build build, in full"
  case $build in
    release) options=("${release_options[@]}") ;;
    clang) options=("${clang_options[@]}") ;;
    baseline) options=("${baseline_options[@]}") ;;
  esac
  cmake_build "$build" "${options[@]}"
  VORN_SOAK=1 run_ctest "$build" || status=1
  echo "($((SECONDS - start)) s)"
done
same_answer_bits baseline || status=1

if [ "$nodes" -gt 0 ]; then
  echo "== Differential soak: $nodes continuous and $nodes categorical nodes, 8 shards"
  start=$SECONDS
  dir="$build_root/soak"
  rm -rf "$dir"
  mkdir -p "$dir"
  for seed in 1 2 3 4 5 6 7 8; do
    # Shards run side by side, $jobs at a time; each leaves its exit status.
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    (
      code=0
      VORN_SPLIT_CASES=$(((nodes + 7) / 8)) VORN_SPLIT_SEED=$seed \
        "$build_root/release/tests/cpp/vorn_tests" \
        --gtest_filter='FastSplitDifferential.ContinuousFamilies*:FastSplitDifferential.CategoricalFamilies*' \
        >"$dir/shard-$seed.log" 2>&1 || code=$?
      echo "$code" >"$dir/shard-$seed.status"
    ) &
  done
  wait
  for seed in 1 2 3 4 5 6 7 8; do
    if [ "$(cat "$dir/shard-$seed.status")" = 0 ]; then
      echo "shard $seed: passed"
    else
      echo "shard $seed: FAILED (log: $dir/shard-$seed.log)"
      grep -m5 -A8 'Failure' "$dir/shard-$seed.log" || true
      status=1
    fi
  done
  echo "($((SECONDS - start)) s)"
fi
exit $status
