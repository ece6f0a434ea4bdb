#!/usr/bin/env bash
# Installs what the build and the tests need when it is missing: the C++
# toolchain pieces (g++, and clang with its sanitizer and libFuzzer runtimes),
# ccache (the R package's repeated compiles), valgrind, and R with testthat
# (Debian packages).
set -euo pipefail

missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v g++ >/dev/null || missing+=(g++)
command -v clang++ >/dev/null || missing+=(clang)
compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null ||
  missing+=(libclang-rt-14-dev)
command -v ccache >/dev/null || missing+=(ccache)
command -v valgrind >/dev/null || missing+=(valgrind)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev libgmock-dev)
[ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
command -v R >/dev/null || missing+=(r-base-core r-base-dev)
if ! command -v Rscript >/dev/null || ! Rscript -e 'quit(status = !requireNamespace("testthat", quietly = TRUE))' >/dev/null 2>&1; then
  missing+=(r-cran-testthat)
fi

# The R package's vignette (knitr, markdown), its suggested partykit, and
# the tools R CMD check --as-cran uses (pandoc for NEWS.md, qpdf,
# checkbashisms from devscripts).
for pkg in knitr markdown partykit; do
  Rscript -e "quit(status = !requireNamespace('$pkg', quietly = TRUE))" >/dev/null 2>&1 ||
    missing+=("r-cran-$pkg")
done
command -v pandoc >/dev/null || missing+=(pandoc)
command -v qpdf >/dev/null || missing+=(qpdf)
command -v checkbashisms >/dev/null || missing+=(devscripts)

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  # Another apt run holding the package lock is waited for, up to five minutes.
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
fi
