#!/usr/bin/env bash
# The main job on built-in examples: sets up, installs the R package, and lets
# R run the library on data sets that ship with R.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build_r_package.sh"
R_LIBS="$root/build/r/lib" Rscript "$root/scripts/example.R"
