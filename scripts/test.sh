#!/usr/bin/env bash
# Runs every test: the C++ tests (plain and under AddressSanitizer and
# UndefinedBehaviorSanitizer) and the R tests through the installed package.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
"$root/scripts/setup.sh"

build_and_test() {  # name, extra cmake arguments
  local dir="$root/build/$1"; shift
  cmake -S "$root" -B "$dir" -DVORN_BUILD_TESTS=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
}

echo "== C++ tests"
build_and_test release -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_BENCHMARKS=ON
echo "== C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer"
build_and_test sanitize -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=ON

echo "== R tests"
"$root/scripts/build_r_package.sh"
cd "$root/tests"
R_LIBS="$root/build/r/lib" Rscript -e 'testthat::test_local("testthat", package = "vorn", load_package = "installed", reporter = testthat::ProgressReporter$new(show_praise = FALSE), stop_on_failure = TRUE)'
