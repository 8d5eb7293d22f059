#!/bin/sh
# Installs what is missing, builds and starts Retratito.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The program alone (its recogniser model comes with it), not the tests and benchmarks.
cmake --build build --target retratito
exec ./build/retratito "$@"
