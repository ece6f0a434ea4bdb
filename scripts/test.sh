#!/usr/bin/env bash
# Runs every test: the C++ tests (plain and under AddressSanitizer and
# UndefinedBehaviorSanitizer) and the R tests through the installed package.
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

echo "== R tests"
"$root/scripts/build_r_package.sh"
cd "$root/tests"
R_LIBS="$build_root/r/lib" Rscript -e 'testthat::test_dir("testthat", package = "vorn", load_package = "installed", reporter = testthat::ProgressReporter$new(show_praise = FALSE), stop_on_failure = TRUE)'

echo "== R CMD check"
# Checks the tarball built above and fails on any ERROR or WARNING, with two
# exceptions that follow from the library's contract and are accepted only
# with exactly this content: the compiler flags that keep the arithmetic
# bit-exact (-ffp-contract=off -fno-fast-math, and -fvisibility=hidden), and
# the compiled code's use of exit and stderr (the fatal stop ends the process
# with three lines on stderr) and rand (the exported random integer). Every
# NOTE and accepted WARNING is shown.
check_dir="$build_root/r/check"
rm -rf "$check_dir"
mkdir -p "$check_dir"
cp "$build_root"/r/vorn_*.tar.gz "$check_dir"/
cd "$check_dir"
_R_CHECK_FORCE_SUGGESTS_=false R CMD check --no-manual vorn_*.tar.gz >check.out 2>&1 || true
log="$check_dir/vorn.Rcheck/00check.log"
[ -f "$log" ] || { cat check.out; exit 1; }
R --vanilla --slave --args "$log" <<'VERDICT'
log <- readLines(commandArgs(TRUE)[1])
starts <- grep("^\\* ", log)
ends <- c(starts[-1] - 1L, length(log))
accepted <- function(header, body) {
  body <- body[nzchar(trimws(body))]
  if (grepl("checking compilation flags in Makevars", header)) {
    flags <- unlist(strsplit(trimws(body[-1]), "[[:space:]]+"))
    return(length(body) == 2L &&
           body[1] == "Non-portable flags in variable 'PKG_CXXFLAGS':" &&
           all(flags %in% c("-ffp-contract=off", "-fno-fast-math", "-fvisibility=hidden")))
  }
  if (grepl("checking compiled code", header)) {
    found <- grep("^ *Found ", body, value = TRUE)
    symbols <- sub("^ *Found [^A-Za-z_]*([A-Za-z_0-9]+).*$", "\\1", found)
    return(length(found) > 0L && all(grepl(", possibly from ", found)) &&
           all(symbols %in% c("exit", "rand", "stderr")))
  }
  FALSE
}
failed <- FALSE
for (b in seq_along(starts)) {
  header <- log[starts[b]]
  body <- if (ends[b] > starts[b]) log[(starts[b] + 1L):ends[b]] else character()
  verdict <- regmatches(header, regexpr("(NOTE|WARNING|ERROR)$", header))
  if (length(verdict) == 0L) next
  if (verdict == "WARNING" && accepted(header, body)) verdict <- "WARNING (expected)"
  else if (verdict != "NOTE") failed <- TRUE
  cat(header, "\n", sep = "")
  cat(body, sep = "\n")
  if (verdict == "WARNING (expected)") cat("  -> expected: follows from the library's contract\n")
}
status <- grep("^Status:", log, value = TRUE)
cat(sprintf("R CMD check: %s (log: %s)\n",
            if (length(status)) status else "no status", commandArgs(TRUE)[1]))
if (failed || length(status) == 0L) {
  cat("R CMD check failed\n")
  quit(status = 1)
}
VERDICT
