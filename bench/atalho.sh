#!/bin/sh
# bench/atalho.sh [BUILD_DIR] [TRIGGERS]: shortcut to the editor on every screen, as another X client sees
# it, on a 2560x1440 Xvfb split into two 1280x1440 monitors, with openbox; 30 triggers unless told.
set -e
build=${1:-build}
exec "$(dirname "$0")/../tests/ambiente.sh" --xvfb 2560x1440 --duas-telas --wm -- "$build/bench/bench_atalho" ${2:+"$2"}
