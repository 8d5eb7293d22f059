#!/bin/sh
# bench/atalho.sh BUILD_DIR: shortcut-to-editor latency on a two-screen 2560x1440 Xvfb with openbox.
set -e
build=${1:-build}
exec "$(dirname "$0")/../tests/ambiente.sh" --xvfb 2560x1440 --duas-telas --wm -- "$build/bench/bench_atalho"
