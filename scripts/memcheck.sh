#!/usr/bin/env bash
# Memory checks of the R package, beside the test command (too slow for CI):
#  1. valgrind memcheck over the R examples (scripts/examples/*.R) and the
#     testthat suite, with the package installed; errors and bytes definitely
#     or indirectly lost are split into those whose stack passes through the
#     package's shared object (vorn.so) and R's own.
#  2. RSS of one R process over 10^4 repeated calls of each R function,
#     sampled every 10^3 calls: flat when nothing accumulates.
# Logs go to $VORN_BUILD_ROOT/memcheck/ (default build/). Exits non-zero when
# the package has an error or a lost byte. Options: --valgrind-only, --rss-only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_root="${VORN_BUILD_ROOT:-$root/build}"
out="$build_root/memcheck"
"$root/scripts/setup.sh" --valgrind
"$root/scripts/build_r_package.sh"
export R_LIBS="$build_root/r/lib"
mkdir -p "$out"
run_valgrind=1 run_rss=1
[ "${1:-}" = "--rss-only" ] && run_valgrind=0
[ "${1:-}" = "--valgrind-only" ] && run_rss=0

valgrind_options="--tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect \
--errors-for-leak-kinds=definite,indirect --num-callers=50 --track-origins=yes"

# Sums a valgrind log: errors and lost bytes, the package's and R's.
summarise() {  # log
  awk '
    function flush() {
      if (block == "") return
      ours = block ~ /vorn\.so/
      if (block ~ /are (definitely|indirectly) lost in loss record/) {
        match(block, /[0-9,]+ (\([0-9,]+ direct, [0-9,]+ indirect\) )?bytes in/)
        bytes = substr(block, RSTART, RLENGTH); gsub(/[^0-9 ]/, "", bytes); split(bytes, b, " ")
        lost = (b[2] != "") ? b[2] : b[1]
        if (ours) pkg_lost += lost; else r_lost += lost
      } else if (block ~ /(Invalid|uninitialised|Conditional jump|Syscall param|Mismatched|overlap|fishy)/) {
        if (ours) pkg_errors++; else r_errors++
      }
      block = ""
    }
    { line = $0; sub(/^==[0-9]+== ?/, "", line) }
    line == "" { flush(); next }
    { block = block "\n" line }
    END { flush(); printf "package: %d errors, %d bytes lost; R: %d errors, %d bytes lost\n",
          pkg_errors, pkg_lost, r_errors, r_lost }' "$1"
}

status=0
if [ $run_valgrind -eq 1 ]; then
  echo "== valgrind memcheck"
  for example in "$root"/scripts/examples/*.R; do
    name=$(basename "$example" .R)
    start=$SECONDS
    R -d "valgrind $valgrind_options --log-file=$out/$name.valgrind" --vanilla --quiet \
      --file="$example" >"$out/$name.out" 2>&1 || { echo "$name failed"; tail "$out/$name.out"; status=1; }
    line=$(summarise "$out/$name.valgrind")
    echo "$name ($((SECONDS - start)) s): $line"
    case $line in "package: 0 errors, 0 bytes lost"*) ;; *) status=1 ;; esac
  done
  start=$SECONDS
  (cd "$root/tests" && R -d "valgrind $valgrind_options --log-file=$out/testthat.valgrind" --vanilla --quiet \
    -e 'testthat::test_dir("testthat", package = "vorn", load_package = "installed", stop_on_failure = TRUE)' \
    >"$out/testthat.out" 2>&1) || { echo "testthat failed"; tail "$out/testthat.out"; status=1; }
  line=$(summarise "$out/testthat.valgrind")
  echo "testthat ($((SECONDS - start)) s): $line"
  case $line in "package: 0 errors, 0 bytes lost"*) ;; *) status=1 ;; esac
fi

if [ $run_rss -eq 1 ]; then
  echo "== RSS over 10^4 repeated calls (MB, sampled every 10^3 calls)"
  Rscript --vanilla "$root/scripts/rss_repeated_calls.R" | tee "$out/rss.txt"
fi
exit $status
