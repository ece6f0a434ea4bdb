#!/usr/bin/env bash
# Installs what the Python package's build and tests need when it is
# missing, from Debian's packages: venv and pip, pybind11, NumPy, pandas,
# scikit-learn, SciPy, matplotlib and pytest (for Debian's /usr/bin/python3).
set -euo pipefail

missing=()
python=/usr/bin/python3
[ -x "$python" ] || missing+=(python3)
have() { [ -x "$python" ] && "$python" -c "import $1" >/dev/null 2>&1; }
have venv && have ensurepip || missing+=(python3-venv)
have pip || missing+=(python3-pip)
have pybind11 || missing+=(python3-pybind11)
[ -f /usr/include/pybind11/pybind11.h ] || missing+=(pybind11-dev)
include=$([ -x "$python" ] && "$python" -c 'import sysconfig; print(sysconfig.get_paths()["include"])' || true)
[ -n "$include" ] && [ -f "$include/Python.h" ] || missing+=(python3-dev)
have numpy || missing+=(python3-numpy)
have pandas || missing+=(python3-pandas)
have sklearn || missing+=(python3-sklearn)
have scipy || missing+=(python3-scipy)
have matplotlib || missing+=(python3-matplotlib)
have pytest || missing+=(python3-pytest)
have setuptools || missing+=(python3-setuptools)
have wheel || missing+=(python3-wheel)
command -v cmake >/dev/null || missing+=(cmake)
command -v g++ >/dev/null || missing+=(g++)

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup_python: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
