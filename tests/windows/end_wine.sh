#!/usr/bin/env bash
# Run after the Wine cases: ends the Wine server of each prefix given and removes the directory it
# kept its socket in, which Wine leaves in /tmp: "server-DEVICE-INODE" of the prefix (both in hex),
# inside /tmp/.wine-UID or, with Debian's Wine, a /tmp/wine-XXXXXX of its own, which goes too once
# it is empty. Nothing else there is touched.
# With --after PID it returns at once, and does the same once process PID (the run of the cases)
# has ended, however it ends, so that a run killed outright leaves no server directory behind; a
# prefix made afresh since (another inode: a later run's) is left alone. That waiter runs in a
# session of its own and without the mark of tools/test's run, so that a stop of the run's
# processes spares it; it looks each second whether PID is there with the start time it had (a
# number that another process has taken since is not that run).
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

if [[ ${1:-} == --after ]]; then
  run=$2
  shift 2
  pairs=()
  for prefix in "$@"; do
    [[ ! -d $prefix ]] || pairs+=("$(readlink -f -- "$prefix")" "$(server_name "$prefix")")
  done
  (
    for fd in /proc/$BASHPID/fd/*; do
      fd=${fd##*/}
      ((fd <= 2)) || eval "exec $fd>&-"
    done
    exec env -u QUORVANE_GATE_RUN setsid bash -c "$(declare -f started_at server_name end_prefix)"'
      while [[ -n $2 && $(started_at "$1") == "$2" ]]; do sleep 1; done
      shift 2
      while (($# >= 2)); do end_prefix "$1" "$2"; shift 2; done' end_wine "$run" "$(started_at "$run")" "${pairs[@]}"
  ) </dev/null >/dev/null 2>&1 &
  exit 0
fi
for prefix in "$@"; do
  end_prefix "$prefix"
done
