#!/bin/sh
# Installs what is missing, builds and runs every test. Each test starts the X server, window
# manager, D-Bus session and keyring it needs, so no display is required.
#   [RETRATITO_BUILD=pasta] [RETRATITO_SANITIZAR=1] scripts/test.sh [ctest options...]
# RETRATITO_BUILD chooses the build folder: runs in two folders go side by side.
# RETRATITO_SANITIZAR=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer (default folder
# build-san) and runs the suite with leak checking on; any leak or undefined behaviour fails its test.
set -e
cd "$(dirname "$0")/.."
if [ -n "${RETRATITO_SANITIZAR:-}" ]; then
  build=${RETRATITO_BUILD:-build-san}
  sanitizar=ON
else
  build=${RETRATITO_BUILD:-build}
  sanitizar=OFF
fi

# One run at a time per build folder: a second one waits for the first, then finds the build done.
# flock holds the lock itself (-o), so no test program or stray daemon can keep it.
if [ -z "${RETRATITO_TEST_NA_VEZ:-}" ]; then
  mkdir -p "$build"
  export RETRATITO_TEST_NA_VEZ=1
  r=0
  flock -n -E 75 -o "$build/.test.lock" ./scripts/test.sh "$@" || r=$?
  [ "$r" = 75 ] || exit "$r"
  echo "Outra execução usa $build; esperando por ela..."
  exec flock -o "$build/.test.lock" ./scripts/test.sh "$@"
fi

./scripts/install-deps.sh
if [ "$sanitizar" = ON ]; then
  # Full stacks through the libraries (they have no frame pointers); only third-party leaks suppressed.
  export ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  # A copy anyone can read: a test may run the program as another user (setpriv), and the
  # clone may sit in a folder only root can enter.
  supp=$(mktemp /tmp/retratito-lsan.XXXXXX)
  trap 'rm -f "$supp"' EXIT
  cp tests/lsan.supp "$supp"
  chmod 0644 "$supp"
  export LSAN_OPTIONS="suppressions=$supp"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRETRATITO_SANITIZAR=$sanitizar >/dev/null
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
