#!/usr/bin/env bash
# Runs every test: the C++ tests (plain, under AddressSanitizer and
# UndefinedBehaviorSanitizer, and built with clang on the baseline instruction
# set alone, which must give the release build's answer bits),
# a smoke run of the fuzz harnesses, the R tests through the installed
# package, and R CMD check of the package tarball.
# Build trees go under $VORN_BUILD_ROOT (default: build/ in the checkout).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_root="${VORN_BUILD_ROOT:-$root/build}"
jobs=$(nproc 2>/dev/null || echo 2)
"$root/scripts/setup.sh"

build_and_test() {  # name, extra cmake arguments
  local dir="$build_root/$1"; shift
  cmake -S "$root" -B "$dir" -DVORN_BUILD_TESTS=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
}

echo "== C++ tests"
build_and_test release -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_BENCHMARKS=ON
echo "== C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer"
build_and_test sanitize -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=ON

# The answers' bits of another build's library, printed by the release
# build's driver, must equal the release library's.
same_answer_bits() {  # build name
  local driver="$build_root/release/tests/answer_bits/vorn_answer_bits"
  if ! diff -q <("$driver" "$build_root/release/libvorn.so") \
               <("$driver" "$build_root/$1/libvorn.so") >/dev/null; then
    echo "answers of the $1 build differ from the release build's"
    diff <("$driver" "$build_root/release/libvorn.so") <("$driver" "$build_root/$1/libvorn.so") | head -20
    return 1
  fi
  echo "answer bits of the $1 build equal the release build's"
}
# One more build serves both: clang, on the baseline instruction set alone
# (the code of the split filter's default clone), held to the reference by
# the tests and to the release build's bits by the driver.
echo "== C++ tests built with clang, on the baseline instruction set alone"
build_and_test clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DVORN_VECTOR_CLONES=OFF
same_answer_bits clang
echo "== Fuzz harnesses, a few seconds each from their seed corpora"
"$root/scripts/fuzz.sh"

echo "== R tests"
"$root/scripts/build_r_package.sh"
cd "$root/tests"
NOT_CRAN=true R_LIBS="$build_root/r/lib" Rscript -e 'testthat::test_dir("testthat", package = "vorn", load_package = "installed", reporter = testthat::ProgressReporter$new(show_praise = FALSE), stop_on_failure = TRUE)'

echo "== R CMD check"
# R CMD check --as-cran of a tarball with its built vignette. The checks that
# need the network (incoming feasibility against CRAN, the system clock) are
# off; the PDF manual is not built (no LaTeX here), its Rd sources are checked.
"$root/scripts/build_r_package.sh" --vignettes
check_dir="$build_root/r/check"
rm -rf "$check_dir"
mkdir -p "$check_dir"
cp "$build_root"/r/vorn_*.tar.gz "$check_dir"/
cd "$check_dir"
_R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_SYSTEM_CLOCK_=false _R_CHECK_FORCE_SUGGESTS_=false \
  R CMD check --as-cran --no-manual vorn_*.tar.gz >check.out 2>&1 || true
log="$check_dir/vorn.Rcheck/00check.log"
[ -f "$log" ] || { cat check.out; exit 1; }
Rscript "$root/scripts/check_verdict.R" "$log"

echo "== Python package"
"$root/scripts/test_python.sh"
