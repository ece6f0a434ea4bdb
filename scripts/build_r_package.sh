#!/usr/bin/env bash
# Builds the R package tarball from the source tree and installs it into a
# private library: $VORN_BUILD_ROOT/r/lib (default build/r/lib). Prints
# nothing but errors. With --vignettes the tarball also holds the built
# vignette (as R CMD check --as-cran expects), and nothing is installed.
#
# The package is built from a staged copy of the tracked and new files, in
# which the public header moves to inst/include, where R packages keep the
# headers they ship. The compiles go through ccache (scripts/r_compiler_cache.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_root="${VORN_BUILD_ROOT:-$root/build}"
out="$build_root/r"
source "$root/scripts/r_compiler_cache.sh"
use_r_compiler_cache "$build_root" "$(nproc 2>/dev/null || echo 2)"
vignettes=false
[ "${1:-}" = "--vignettes" ] && vignettes=true
mkdir -p "$out/lib"

stage="$out/stage/vorn"
rm -rf "$out/stage"
mkdir -p "$stage"
(cd "$root" && git ls-files --cached --others --exclude-standard -z |
  tar --null --ignore-failed-read -cf - -T - 2>/dev/null) | tar -xf - -C "$stage"
mkdir -p "$stage/inst"
mv "$stage/include" "$stage/inst/include"
grep -q -- '-I../include' "$stage/src/Makevars.in" ||
  { echo "build_r_package.sh: src/Makevars.in no longer reads ../include" >&2; exit 1; }
sed -i 's|-I\.\./include|-I../inst/include|' "$stage/src/Makevars.in"
# The stage has no build trees; R CMD build keeps its own build/ (the
# vignette index) only when .Rbuildignore does not drop it.
sed -i '/^\^build\$$/d' "$stage/.Rbuildignore"

cd "$out"
rm -f vorn_*.tar.gz
if $vignettes; then
  R CMD build --no-manual "$stage" >build.log 2>&1 || { cat build.log; exit 1; }
  exit 0
fi
R CMD build --no-build-vignettes --no-manual "$stage" >build.log 2>&1 || { cat build.log; exit 1; }
R CMD INSTALL --no-test-load --library="$out/lib" vorn_*.tar.gz >install.log 2>&1 || { cat install.log; exit 1; }
