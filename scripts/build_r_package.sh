#!/usr/bin/env bash
# Builds the R package tarball from the source tree and installs it into a
# private library: $VORN_BUILD_ROOT/r/lib (default build/r/lib). Prints
# nothing but errors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="${VORN_BUILD_ROOT:-$root/build}/r"
mkdir -p "$out/lib"
cd "$out"
rm -f vorn_*.tar.gz
R CMD build --no-build-vignettes --no-manual "$root" >build.log 2>&1 || { cat build.log; exit 1; }
R CMD INSTALL --no-test-load --library="$out/lib" vorn_*.tar.gz >install.log 2>&1 || { cat install.log; exit 1; }
