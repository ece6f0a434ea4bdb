#!/usr/bin/env bash
# Installs what building the R package and running its examples needs, when
# it is missing: R with its build tools (a C++20 compiler and make; Debian's
# r-base-dev brings them). The examples use only data sets that ship with R.
# With --suggests it also installs the packages the R package suggests
# (testthat, knitr, markdown, partykit), which its tests and vignette use.
# Debian packages, installed as root or through sudo.
set -euo pipefail

missing=()
# Debian's r-base-core ships R's headers; r-base-dev only adds the build
# tools (and a Fortran and BLAS stack the package does not need).
command -v R >/dev/null || missing+=(r-base-core)
command -v g++ >/dev/null && command -v make >/dev/null || missing+=(r-base-dev)
if command -v R >/dev/null && [ ! -f "$(R RHOME)/include/R.h" ]; then missing+=(r-base-dev); fi

has_r_package() {
  command -v Rscript >/dev/null &&
    Rscript -e "quit(status = !requireNamespace('$1', quietly = TRUE))" >/dev/null 2>&1
}
if [ "${1:-}" = "--suggests" ]; then
  for pkg in testthat knitr markdown partykit; do
    has_r_package "$pkg" || missing+=("r-cran-$pkg")
  done
fi

if [ ${#missing[@]} -gt 0 ]; then
  # One name once, in the order first asked for.
  readarray -t missing < <(printf '%s\n' "${missing[@]}" | awk '!seen[$0]++')
  echo "setup_r: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
