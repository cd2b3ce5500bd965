#!/usr/bin/env bash
# Run after the Wine cases: ends the Wine server of each prefix given and removes the directory it
# kept its socket in, which Wine leaves in /tmp: "server-DEVICE-INODE" of the prefix (both in hex),
# inside /tmp/.wine-UID or, with Debian's Wine, a /tmp/wine-XXXXXX of its own, which goes too once
# it is empty. Nothing else there is touched.
# With --after PID it returns at once, and does the same once process PID (the run of the cases)
# has ended, however it ends, so that a run killed outright leaves no server directory behind; a
# prefix made afresh since (another inode: a later run's) is left alone. That waiter runs in a
# session of its own and names itself a cleaner of tools/test's run (QUORVANE_GATE_CLEANERS,
# tools/gates/run-gates), so that a stop of the run's processes spares it until the rest has
# ended; it looks each second whether PID is there with the start time it had (a number that
# another process has taken since is not that run). While it waits it holds a lock
# on .end-wine-after beside the first prefix, which names it: a later call without --after (the
# run's own cleanup, as its last case) ends that waiter and waits until it has gone before it does
# the work itself, so that nothing of a run that ends normally is left running once it returns.
# Usage: end_wine.sh [--after PID] WINE_PREFIX...
set -euo pipefail

# The start time of process $1 (in clock ticks after boot), or nothing if there is none.
started_at() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  read -r -a stat <<<"${stat##*) }"
  echo "${stat[19]}"
}

# The name of the server directory of prefix $1.
server_name() { printf 'server-%x-%x' "0x$(stat -c %D -- "$1")" "$(stat -c %i -- "$1")"; }

# Ends the server of prefix $1 and removes its directory; with $2, only if that is still its name.
end_prefix() {
  local prefix=$1 name server
  [[ -d $prefix ]] || return 0
  name=$(server_name "$prefix")
  [[ -z ${2:-} || $2 == "$name" ]] || return 0
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
  for server in /tmp/.wine-"$(id -u)"/"$name" /tmp/wine-??????/"$name"; do
    [[ -d $server && ! -L $server && -O $server ]] || continue
    rm -rf -- "$server"
    echo "removed $server"
    rmdir -- "$(dirname -- "$server")" 2>/dev/null || true
  done
}

# The file whose lock the waiter of prefixes $@ holds.
waiter_file() { echo "$(dirname -- "$(readlink -f -- "$1")")/.end-wine-after"; }

# Ends the waiter of an earlier --after call for prefixes $@, if one still waits, and waits until
# it has gone: it holds the lock as long as it lives, and its process group is its own session's.
end_waiter() {
  local file lock waiter=''
  file=$(waiter_file "$1")
  [[ -f $file ]] || return 0
  exec {lock}<"$file"
  if ! flock -n "$lock"; then
    for _ in {1..50}; do
      read -r waiter <"$file" || true
      [[ -z $waiter ]] || break
      sleep 0.1
    done
    [[ -z $waiter ]] || kill -TERM -- "-$waiter" 2>/dev/null || true
    flock -w 10 "$lock" || echo "end_wine.sh: the waiter of $file did not end" >&2
  fi
  exec {lock}<&-
  rm -f -- "$file"
}

if [[ ${1:-} == --after ]]; then
  run=$2
  shift 2
  (($# > 0)) || exit 0
  end_waiter "$@"
  pairs=()
  for prefix in "$@"; do
    [[ ! -d $prefix ]] || pairs+=("$(readlink -f -- "$prefix")" "$(server_name "$prefix")")
  done
  file=$(waiter_file "$1")
  exec {lock}>"$file"
  flock "$lock"
  (
    for fd in /proc/$BASHPID/fd/*; do
      fd=${fd##*/}
      ((fd <= 2 || fd == lock)) || eval "exec $fd>&-"
    done
    exec setsid bash -c "$(declare -f started_at server_name end_prefix)"'
      echo "$$" >"$3"
      [[ -z ${QUORVANE_GATE_CLEANERS:-} ]] || : 2>/dev/null >"$QUORVANE_GATE_CLEANERS/$$" || true
      while [[ -n $2 && $(started_at "$1") == "$2" ]]; do sleep 1; done
      shift 3
      while (($# >= 2)); do end_prefix "$1" "$2"; shift 2; done' end_wine "$run" "$(started_at "$run")" "$file" "${pairs[@]}"
  ) </dev/null >/dev/null 2>&1 &
  exit 0
fi
(($# == 0)) || end_waiter "$@"
for prefix in "$@"; do
  end_prefix "$prefix"
done
