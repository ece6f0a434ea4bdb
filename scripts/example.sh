#!/usr/bin/env bash
# The main job on built-in examples: installs what running them needs,
# builds and installs the R package into build/r/lib (or
# $VORN_BUILD_ROOT/r/lib), and lets R run each scripts/examples/*.R on data
# sets that ship with R. The package stays installed there: start R with
# R_LIBS=build/r/lib R and library(vorn) finds it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup_r.sh"
"$root/scripts/build_r_package.sh"
lib="${VORN_BUILD_ROOT:-$root/build}/r/lib"
for example in "$root"/scripts/examples/*.R; do
  R_LIBS="$lib" Rscript "$example"
done
echo
echo "The package is installed in $lib: start R with R_LIBS=$lib R, then library(vorn)."
