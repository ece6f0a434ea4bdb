#!/usr/bin/env bash
# Installs what the build and the tests need when it is missing: the C++
# toolchain pieces (g++, make, and clang with its sanitizer and libFuzzer
# runtimes), ccache (the R package's repeated compiles), what R CMD check
# --as-cran uses, and, through scripts/setup_r.sh, R with the packages the R
# package suggests (Debian packages; as root, or through sudo).
#
#   scripts/setup.sh              what the test command needs
#   scripts/setup.sh --valgrind   valgrind too (scripts/memcheck.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tools="${VORN_BUILD_ROOT:-$root/build}/tools/bin"

missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v g++ >/dev/null || missing+=(g++)
command -v make >/dev/null || missing+=(make)
command -v clang++ >/dev/null || missing+=(clang)
compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null ||
  missing+=(libclang-rt-14-dev)
command -v ccache >/dev/null || missing+=(ccache)
if [ "${1:-}" = "--valgrind" ]; then
  command -v valgrind >/dev/null || missing+=(valgrind)
fi
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev libgmock-dev)
[ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
# The tools R CMD check --as-cran uses: pandoc for NEWS.md, qpdf.
command -v pandoc >/dev/null || missing+=(pandoc)
command -v qpdf >/dev/null || missing+=(qpdf)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
updated=false
apt_update() {
  $updated && return 0
  # Another apt run holding the package lock is waited for, up to five minutes.
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 update -qq
  updated=true
}
apt_install() {  # packages...
  echo "setup: installing $*"
  apt_update
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq \
    --no-install-recommends "$@" >/dev/null
}
[ ${#missing[@]} -eq 0 ] || apt_install "${missing[@]}"
# R, its build tools, testthat, and the vignette's knitr and markdown, the
# suggested partykit.
"$root/scripts/setup_r.sh" --suggests

# checkbashisms, which R CMD check --as-cran runs over configure and cleanup,
# is one Perl script of Debian's devscripts (it needs Perl's base modules
# only); the package's two hundred dependencies serve its other tools. When
# it is missing, the script alone is unpacked from the package into
# $VORN_BUILD_ROOT/tools/bin, which the test command puts on its PATH.
unpack_checkbashisms() {
  local work status=0
  work=$(mktemp -d)
  (cd "$work" && apt-get download devscripts >/dev/null 2>&1 &&
    mkdir -p "$tools" &&
    dpkg-deb --fsys-tarfile devscripts_*.deb | tar -xOf - ./usr/bin/checkbashisms >"$tools/checkbashisms" &&
    chmod 755 "$tools/checkbashisms") || { status=1; rm -f "$tools/checkbashisms"; }
  rm -rf "$work"
  return $status
}
if ! command -v checkbashisms >/dev/null && [ ! -x "$tools/checkbashisms" ]; then
  unpack_checkbashisms || { apt_update && unpack_checkbashisms; } || apt_install devscripts
fi
