#!/bin/sh
# Installs what is missing, builds and runs every test. Each test starts the X server, window
# manager, D-Bus session and keyring it needs, so no display is required.
#   RETRATITO_BUILD=pasta scripts/test.sh [ctest options...]
# RETRATITO_BUILD (default build) lets two runs at once use two build folders.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build=${RETRATITO_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
