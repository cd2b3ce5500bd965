#!/usr/bin/env bash
# Run after the Wine cases: ends the Wine server of each prefix given and removes the directory it
# kept its socket in, which Wine leaves in /tmp: "server-DEVICE-INODE" of the prefix (both in hex),
# inside /tmp/.wine-UID or, with Debian's Wine, a /tmp/wine-XXXXXX of its own, which goes too once
# it is empty. Nothing else there is touched.
# Usage: end_wine.sh WINE_PREFIX...
set -euo pipefail
for prefix in "$@"; do
  [[ -d $prefix ]] || continue
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
  name=$(printf 'server-%x-%x' "0x$(stat -c %D "$prefix")" "$(stat -c %i "$prefix")")
  for server in /tmp/.wine-"$(id -u)"/"$name" /tmp/wine-??????/"$name"; do
    [[ -d $server && ! -L $server && -O $server ]] || continue
    rm -rf -- "$server"
    echo "removed $server"
    rmdir -- "$(dirname -- "$server")" 2>/dev/null || true
  done
done
