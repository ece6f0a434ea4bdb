#!/usr/bin/env bash
# The test command. Each configuration is compiled once:
#  - release (g++): the C++ tests;
#  - clang, sanitized, on the baseline instruction set, coverage-instrumented
#    (scripts/cmake_builds.sh): the C++ tests under AddressSanitizer and
#    UndefinedBehaviorSanitizer, its library's answer bits against the release
#    library's, and a smoke run of the fuzz harnesses;
#  - the R package: a tarball with its built vignette and R CMD check
#    --as-cran, whose installation reuses the vignette build's objects
#    (ccache) and which runs the testthat tests; in the background, beside
#    the C++ phases, as R CMD check runs on one core.
# The longest exhaustive checks run a seeded share here and in full in
# scripts/soak.sh. Every phase is timed; the times close the log.
# Build trees go under $VORN_BUILD_ROOT (default: build/ in the checkout).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_root="${VORN_BUILD_ROOT:-$root/build}"
jobs=$(nproc 2>/dev/null || echo 2)
source "$root/scripts/cmake_builds.sh"
source "$root/scripts/r_compiler_cache.sh"

# ---------------------------------------------------------------- phases

# A phase is one step: a title and a command, run in a subshell of its own
# and timed (wall clock, and the CPU time, user and system, of the processes
# it ran). The first failing phase ends the command. A track is a list of
# phases run in the background beside the others, for steps that leave a
# core idle (R CMD check runs on one); its log joins the command's when it
# ends. The times close the log.
phase_dir="$build_root/phases"
rm -rf "$phase_dir"
mkdir -p "$phase_dir"
times_file="$phase_dir/main.times"
ticks=$(getconf CLK_TCK)
cpu_seconds() {  # of the finished children of the shell with this process id
  local stat
  read -r -a stat <"/proc/$1/stat"
  echo $(((stat[15] + stat[16]) / ticks))
}
phase() {  # title, command and its arguments
  local title=$1 start=$SECONDS
  shift
  echo "== $title"
  echo "$title" >"$times_file.running"
  ("$@"; cpu_seconds "$BASHPID" >"$times_file.cpu")
  printf '%5d s %6d s  %s\n' $((SECONDS - start)) "$(cat "$times_file.cpu")" "$title" >>"$times_file"
  rm -f "$times_file.running" "$times_file.cpu"
}

tracks=()
start_track() {  # name, function that runs the track's phases
  local name=$1
  echo "== $name: runs in the background from here on; its log follows when it ends"
  (
    times_file="$phase_dir/$name.times"
    set +e
    (set -e; "$2") >"$phase_dir/$name.log" 2>&1
    echo $? >"$phase_dir/$name.status"
  ) &
  tracks+=("$name")
}
join_tracks() {
  local name status=0
  wait
  for name in "${tracks[@]}"; do
    echo "== $name: the log of the background track"
    cat "$phase_dir/$name.log"
    [ "$(cat "$phase_dir/$name.status" 2>/dev/null)" = 0 ] || status=1
  done
  tracks=()
  return $status
}

finish() {
  local status=$? file
  # After a failure the tracks still running end first, and their logs show.
  [ ${#tracks[@]} -eq 0 ] || join_tracks || status=1
  echo "== Times: wall clock, CPU"
  [ ! -f "$phase_dir/main.times" ] || cat "$phase_dir/main.times"
  for file in "$phase_dir"/*.times; do
    [ "$file" != "$phase_dir/main.times" ] || continue
    sed "s/\$/ (in the background)/" "$file"
  done
  for file in "$phase_dir"/*.running; do
    [ ! -f "$file" ] || echo "failed: $(cat "$file")"
  done
  printf '%5d s %6d s  in all\n' "$SECONDS" "$(cpu_seconds $$)"
  exit $status
}
trap finish EXIT

# ---------------------------------------------------------------- steps

# R CMD check --as-cran of the tarball with its built vignette. The checks
# that need the network (incoming feasibility against CRAN, the system clock)
# are off; the PDF manual is not built (no LaTeX here), its Rd sources are
# checked. NOT_CRAN=true runs the tests that CRAN's machines skip (four
# threads). A failing test's or example's output closes the log.
r_check() {
  local check_dir="$build_root/r/check"
  rm -rf "$check_dir"
  mkdir -p "$check_dir"
  cp "$build_root"/r/vorn_*.tar.gz "$check_dir"/
  (
    use_r_compiler_cache "$build_root" "$jobs"
    export PATH="$build_root/tools/bin:$PATH"  # checkbashisms, when setup unpacked it there
    cd "$check_dir"
    NOT_CRAN=true _R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_SYSTEM_CLOCK_=false \
      _R_CHECK_FORCE_SUGGESTS_=false R CMD check --as-cran --no-manual vorn_*.tar.gz >check.out 2>&1
  ) || true
  local log="$check_dir/vorn.Rcheck/00check.log" failed
  [ -f "$log" ] || { cat "$check_dir/check.out"; return 1; }
  for failed in "$check_dir"/vorn.Rcheck/tests/*.Rout.fail "$check_dir"/vorn.Rcheck/*-Ex.Rout.fail; do
    [ -f "$failed" ] || continue
    echo "-- the last lines of $failed"
    tail -n 60 "$failed"
  done
  Rscript "$root/scripts/check_verdict.R" "$log"
}

# ---------------------------------------------------------------- the command

r_package() {
  phase "R package tarball with its built vignette" "$root/scripts/build_r_package.sh" --vignettes
  phase "R CMD check --as-cran, with the testthat tests" r_check
}

phase "Setup" "$root/scripts/setup.sh"
start_track r_package r_package
phase "C++ release build (g++)" cmake_build release "${release_options[@]}"
phase "C++ tests, release build" run_ctest release
phase "C++ clang build (sanitizers, baseline instruction set, fuzz coverage)" \
  cmake_build clang "${clang_options[@]}"
phase "C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer, clang build" run_ctest clang
phase "Answer bits of the clang build against the release build" same_answer_bits clang
phase "Fuzz harnesses, a few seconds each from their seed corpora" "$root/scripts/fuzz.sh"
join_tracks
# The Python package against the R package that R CMD check installed.
export VORN_R_LIBS="$build_root/r/check/vorn.Rcheck"
phase "Python package: pip install, pytest (with the R comparison)" \
  "$root/scripts/test_python.sh"
