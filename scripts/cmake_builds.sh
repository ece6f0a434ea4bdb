# Sourced: the CMake configurations of the test command and the soak, named
# once here for scripts/test.sh, scripts/fuzz.sh and scripts/soak.sh, and the
# steps they share. Expects $root, $build_root and $jobs.

# g++ at -O2, the tests and the benchmarks: the library as it ships.
release_options=(-DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=ON -DVORN_BUILD_BENCHMARKS=ON)

# One clang build for three checks: AddressSanitizer and
# UndefinedBehaviorSanitizer, the split filter on the baseline instruction set
# alone (the code of its default clone), and the coverage instrumentation of
# the fuzz harnesses. Floating-point results depend on neither sanitizers nor
# optimisation under -ffp-contract=off; the answer-bits check holds this
# library to the release library's bits. The allocation-failure test, which
# replaces malloc as the sanitizers do, runs in the release build. -O1 with
# line tables (the sanitizers' reports need no more) compiles in half the
# time of -O2 -g.
clang_options=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
               "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" -DVORN_BUILD_TESTS=ON
               -DVORN_SANITIZE=ON -DVORN_BUILD_FUZZERS=ON -DVORN_VECTOR_CLONES=OFF)

# clang on the baseline instruction set alone, without the sanitizers: the
# soak (scripts/soak.sh) holds the default clone to the reference at the full
# case counts, and to the release library's answer bits.
baseline_options=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=ON
                  -DVORN_VECTOR_CLONES=OFF)

# Configures and builds $build_root/<name>: the compilers' warnings and
# errors are shown, the progress lines go to $build_root/<name>.build.log.
cmake_build() {  # name, cmake arguments...
  local dir="$build_root/$1"; shift
  local log="$dir.build.log"
  mkdir -p "$build_root"
  if ! { cmake -S "$root" -B "$dir" "$@" && cmake --build "$dir" -j "$jobs"; } >"$log"; then
    echo "build of $dir failed (log: $log)"
    return 1
  fi
}

# Runs the CTest suite of $build_root/<name>, every test's output shown on failure.
run_ctest() {  # name
  ctest --test-dir "$build_root/$1" -j "$jobs" --output-on-failure
}

# The answers' bits of build <name>'s library, printed by the release
# build's driver, must equal the release library's. A sanitized library is
# loaded with the sanitizers' runtime preloaded into the driver, which is
# not instrumented itself.
same_answer_bits() {  # name
  local driver="$build_root/release/tests/answer_bits/vorn_answer_bits" library="$build_root/$1/libvorn.so"
  local ours="$build_root/answer_bits.release.txt" theirs="$build_root/answer_bits.$1.txt" preload=""
  nm -D "$library" | grep ' U __asan_init' >/dev/null &&
    preload=$(clang++ -print-file-name="libclang_rt.asan-$(uname -m).so")
  "$driver" "$build_root/release/libvorn.so" >"$ours"
  LD_PRELOAD="$preload" "$driver" "$library" >"$theirs"
  if ! cmp -s "$ours" "$theirs"; then
    echo "answers of the $1 build differ from the release build's"
    diff "$ours" "$theirs" | head -20
    return 1
  fi
  echo "answer bits of the $1 build equal the release build's ($(wc -l <"$ours") calls)"
}
