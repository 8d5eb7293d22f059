#!/bin/bash
# The fixed-port lock of ambiente.sh --portas is one per machine: a run with another TMPDIR waits for
# the run that holds it, and goes on once it is let go.
#   trava-portas.sh AMBIENTE
set -u
unset RETRATITO_PORTAS_TRAVADAS
ambiente=$1
trava=/tmp/retratito-portas-nuvem.lock
dir=$(mktemp -d /tmp/retratito-trava.XXXXXX)
trap 'exec 3>&- 4>&-; wait; rm -rf "$dir"' EXIT
mkdir "$dir/a" "$dir/b"
mkfifo "$dir/dentro" "$dir/solta"
# Held open both ways here (and by no child), so neither end blocks; once this script ends, the first
# run's wait ends too.
exec 3<>"$dir/solta" 4<>"$dir/dentro"

# The first run says it holds the lock, then keeps it until told.
TMPDIR=$dir/a "$ambiente" --portas -- sh -c 'echo dentro >"$1/dentro"; read -r x <"$1/solta"' sh "$dir" 3>&- 4>&- &
primeira=$!
if ! read -r -t 900 -u 4 x; then
  kill "$primeira" # still waiting in flock, with nothing started
  echo "a primeira execução não tomou a trava"
  exit 1
fi
inode=$(stat -c %i "$trava") || exit 1

# ambiente.sh becomes flock in the same process: the kernel lists that process waiting on the lock.
TMPDIR=$dir/b "$ambiente" --portas -- sh -c ': >"$1/segunda"' sh "$dir" 3>&- 4>&- &
segunda=$!
esperando=0
for _ in $(seq 1200); do
  if [ -e "$dir/segunda" ]; then
    echo "a segunda execução (outro TMPDIR) não esperou pela primeira"
    exit 1
  fi
  # A waiter queued behind another waiter is listed one step further in.
  if grep -Eq "^[0-9]+: +-> FLOCK +ADVISORY +WRITE +$segunda +[0-9a-f]+:[0-9a-f]+:$inode " /proc/locks; then
    esperando=1
    break
  fi
  sleep 0.05
done
[ "$esperando" = 1 ] || { echo "a segunda execução não ficou esperando pela trava"; exit 1; }

echo solta >&3
wait "$segunda" || { echo "a segunda execução falhou"; exit 1; }
[ -e "$dir/segunda" ] || { echo "a segunda execução não rodou"; exit 1; }
echo "as duas execuções se revezaram na trava $trava"
