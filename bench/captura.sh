#!/bin/sh
# bench/captura.sh BUILD_DIR: the capture benchmark on a two-screen 2560x1440 Xvfb.
set -e
build=${1:-build}
exec "$(dirname "$0")/../tests/ambiente.sh" --xvfb 2560x1440 --duas-telas -- "$build/bench/bench_captura"
