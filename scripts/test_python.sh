#!/usr/bin/env bash
# The Python package's tests: installs it with pip into a fresh virtual
# environment that sees Debian's NumPy, pandas and scikit-learn, as the
# README's set-up does, and runs its pytest suite there, the comparison of
# its trees with the R package's among them (the R package is built and
# installed first, unless VORN_R_LIBS already names a library holding it).
# Build trees go under $VORN_BUILD_ROOT (default: build/ in the checkout).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_root="${VORN_BUILD_ROOT:-$root/build}"
"$root/scripts/setup_python.sh"

venv="$build_root/python/venv"
rm -rf "$venv"
/usr/bin/python3 -m venv --system-site-packages "$venv"
echo "== Python package: pip install --no-build-isolation ./python"
VORN_BUILD_JOBS="${VORN_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}" \
  "$venv/bin/pip" install --quiet --no-build-isolation "$root/python"
(cd "$build_root" && "$venv/bin/python" -c 'import vorn; print("import vorn:", vorn.__version__)')

if [ -z "${VORN_R_LIBS:-}" ]; then
  "$root/scripts/build_r_package.sh"
  export VORN_R_LIBS="$build_root/r/lib"
fi
echo "== Python tests"
cd "$root/python"
VORN_REQUIRE_R=1 MPLBACKEND=Agg "$venv/bin/python" -m pytest -q -p no:cacheprovider tests
