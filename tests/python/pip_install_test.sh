#!/usr/bin/env bash
# `pip install --no-build-isolation .` from a copy of the source tree, into a virtual environment
# that sees Debian's packages and no package index, and the installed module reproduces the seed
# 5 reference log. About 30 s: the install configures and builds the module from scratch.
set -euo pipefail
: "${SOURCE:?} ${GOLDEN:?} ${PYTHON:?}"
work=$(mktemp -d "${TMPDIR:-/tmp}/organisms-pip.XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir "$work/source"
tar -C "$SOURCE" --exclude='./build*' --exclude=./.git --exclude=./node_modules -cf - . |
    tar -C "$work/source" -xf -
"$PYTHON" -m venv --system-site-packages "$work/venv"
(cd "$work/source" && "$work/venv/bin/pip" install --no-build-isolation --no-index --quiet .) ||
    { echo "FAIL: pip install --no-build-isolation . failed" >&2; exit 1; }
cd "$work"
"$work/venv/bin/python" -c '
import sys, organisms
assert organisms.__file__.startswith(sys.argv[1]), organisms.__file__
for line in organisms.run(5, 3000).log_lines():
    print(line)' "$work/venv" >"$work/module.log"
cmp <(gzip -dc "$GOLDEN") "$work/module.log" ||
    { echo "FAIL: the pip-installed module's log differs from the reference" >&2; exit 1; }
echo "pip install: organisms $("$work/venv/bin/python" -c 'import organisms; print(organisms.__version__)') reproduces the reference run"
