#!/usr/bin/env bash
# The main job on built-in examples: sets up, installs the R package, and lets
# R run the library on data sets that ship with R.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build_r_package.sh"
for example in "$root"/scripts/examples/*.R; do
  R_LIBS="${VORN_BUILD_ROOT:-$root/build}/r/lib" Rscript "$example"
done
