#!/usr/bin/env bash
# Installs the Python package with pip into a fresh virtual environment, as a
# user would, checks the installed copy and the examples with mypy --strict,
# and runs the tests against that copy from a folder outside the source tree,
# so that nothing is imported from python/. Debian's numpy, Pillow, pytest,
# Dask and mypy serve through --system-site-packages, and the build uses the
# setuptools already installed: nothing is downloaded.
#   scripts/test_python_package.sh [VENV]     (default build/python-venv)
# The tests compare the package with the tool build/release/tools/kvodither
# when it has been built.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
venv=$root/${1:-build/python-venv}
python=${PYTHON:-/usr/bin/python3}

rm -rf "$venv"
"$python" -m venv --system-site-packages "$venv"
"$venv/bin/pip" install --quiet --no-index --no-build-isolation ./python

outside=$(mktemp -d)
trap 'rm -rf "$outside"' EXIT
cd "$outside"
installed=$("$venv/bin/python" -c 'import kvodither; print(kvodither.__file__)')
case "$installed" in
  "$venv"/*) echo "testing kvodither installed at ${installed#"$root"/}" ;;
  *) echo "kvodither was imported from $installed, not from $venv" >&2; exit 1 ;;
esac

check_types() {
  mypy --strict --config-file "$root/python/pyproject.toml" \
    --python-executable "$venv/bin/python" --cache-dir "$outside/mypy" "$@"
}
check_types -p kvodither
check_types "$root"/python/examples/*.py

# Nothing is written into python/tests, not even compiled test modules.
export PYTHONDONTWRITEBYTECODE=1
tool=$root/build/release/tools/kvodither
if [ -x "$tool" ]; then export KVODITHER_TOOL=$tool; fi
status=0
"$venv/bin/python" -m pytest -p no:cacheprovider -q "$root/python/tests" || status=$?
# Exit 5 means pytest collected nothing: the tests went missing, a failure.
if [ "$status" -eq 5 ]; then
  echo "pytest collected no tests from python/tests" >&2
  exit 1
fi
exit "$status"
