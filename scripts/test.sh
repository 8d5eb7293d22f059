#!/bin/sh
# Installs the packages, builds and runs every test. Each test starts the X server,
# window manager, D-Bus session and keyring it needs, so no display is required.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
cd build
ctest --output-on-failure -j "$(nproc)" "$@"
