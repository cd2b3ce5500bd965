#!/usr/bin/env bash
# Unpacks the Windows zip into a fresh folder and makes a fresh Wine prefix beside it, as a
# Windows user's machine would have it: nothing of an earlier run is left.
# A copy of the prefix, WINE_PREFIX_144_DPI, has its display set to 144 DPI (150 % scaling), in
# the registry value LogPixels that Wine reads (winecfg's "Screen resolution"), as Wine's own
# `reg query` reads it back (its registry files' sections differ between Wine 8 and 10); another,
# WINE_PREFIX_FAILING_START, is for the start that fails, after whose message box the next program
# in the same prefix was now and then never drawn.
# Wine runs without TMPDIR, as in the cases (Debian 13's Wine 10 aborts at start when it is set);
# end_wine.sh removes the server directories that it leaves in /tmp.
# Usage: unpack_zip.sh ZIP FOLDER WINE_PREFIX WINE_PREFIX_144_DPI WINE_PREFIX_FAILING_START
set -euo pipefail
zip=$1 folder=$2 prefix=$3 prefix_144_dpi=$4 prefix_failing_start=$5
# A step that fails says which one and with what status.
trap 'echo "FAIL: unpack_zip.sh line $LINENO: \"$BASH_COMMAND\" ended with status $?" >&2' ERR

# A prefix still in use by an earlier run's Wine server is ended before it goes.
"$(dirname -- "$0")/end_wine.sh" "$prefix" "$prefix_144_dpi" "$prefix_failing_start"
rm -rf "$folder"
mkdir -p "$folder"
unzip -q "$zip" -d "$folder"
ls -l "$folder"/*
unset TMPDIR

# Wine's own error lines are kept.
export WINEDEBUG=fixme-all

# Made without a display, with Wine's offers to install .NET and its HTML engine turned off; the
# 64-bit Wine of Debian (wine64) says that it lacks the 32-bit part, which the program does not need.
mkdir -p "$prefix"
env -u DISPLAY WINEPREFIX="$prefix" WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init
WINEPREFIX=$prefix wineserver -w
test -f "$prefix/system.reg"

# Each copy's server gets a directory of its own: Debian's Wine names the one it made in the file
# wineserver of the prefix.
for copy in "$prefix_144_dpi" "$prefix_failing_start"; do
  cp -a "$prefix" "$copy"
  rm -f "$copy/wineserver"
done
# The servers of the prefixes are ended, and their directories removed, once this run of the
# cases (ctest) has ended, even killed outright.
"$(dirname -- "$0")/end_wine.sh" --after "$PPID" "$prefix" "$prefix_144_dpi" "$prefix_failing_start"

# Both places that Wine reads the display's DPI from are set by one import (Wine's drive Z: is
# the root directory), so one Wine program runs; its server has saved the registry once it ends.
dpi_reg=$folder/144-dpi.reg
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_CURRENT_USER\Control Panel\Desktop]' '"LogPixels"=dword:00000090' '' \
  '[HKEY_CURRENT_CONFIG\Software\Fonts]' '"LogPixels"=dword:00000090' >"$dpi_reg"
dpi_reg=$(realpath -- "$dpi_reg")
# Wine's registry tool has ended at random, and silently, on a loaded machine: each of its steps
# is tried once more, after that prefix's server has ended.
reg_in_144_dpi_prefix() { # ARGS...: `wine reg ARGS...` there, its output on stdout without CRs
  local attempt
  for attempt in 1 2; do
    if env -u DISPLAY WINEPREFIX="$prefix_144_dpi" wine reg "$@" | tr -d '\r'; then
      return 0
    fi
    echo "wine reg $1 in $prefix_144_dpi failed (attempt $attempt of 2)" >&2
    WINEPREFIX=$prefix_144_dpi wineserver -k 2>/dev/null || true
    WINEPREFIX=$prefix_144_dpi wineserver -w 2>/dev/null || true
  done
  return 1
}
reg_in_144_dpi_prefix import "Z:${dpi_reg//\//\\}" ||
  { echo "FAIL: wine reg import of $dpi_reg into $prefix_144_dpi failed twice" >&2; exit 1; }
WINEPREFIX=$prefix_144_dpi wineserver -w

# Each value as Wine itself reads it back by its key, wherever its registry files keep the key.
for key in 'HKEY_CURRENT_USER\Control Panel\Desktop' 'HKEY_CURRENT_CONFIG\Software\Fonts'; do
  answer=$(reg_in_144_dpi_prefix query "$key" /v LogPixels) ||
    { echo "FAIL: wine reg query of LogPixels in $key of $prefix_144_dpi failed twice" >&2; exit 1; }
  echo "$answer"
  value=$(awk '$1 == "LogPixels" { print $2, $3 }' <<<"$answer")
  [[ $value == 'REG_DWORD 0x90' ]] ||
    { echo "FAIL: LogPixels in $key of $prefix_144_dpi is '${value:-not there}', not REG_DWORD 0x90 (144)" >&2; exit 1; }
done
WINEPREFIX=$prefix_144_dpi wineserver -w
