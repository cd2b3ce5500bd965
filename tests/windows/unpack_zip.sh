#!/usr/bin/env bash
# Unpacks the Windows zip into a fresh folder and makes a fresh Wine prefix beside it, as a
# Windows user's machine would have it: nothing of an earlier run is left.
# A copy of the prefix, WINE_PREFIX_144_DPI, has its display set to 144 DPI (150 % scaling), in
# the registry value LogPixels that Wine reads (winecfg's "Screen resolution"); another,
# WINE_PREFIX_FAILING_START, is for the start that fails, after whose message box the next program
# in the same prefix was now and then never drawn.
# Wine runs without TMPDIR, as in the cases (Debian 13's Wine 10 aborts at start when it is set);
# end_wine.sh removes the server directories that it leaves in /tmp.
# Usage: unpack_zip.sh ZIP FOLDER WINE_PREFIX WINE_PREFIX_144_DPI WINE_PREFIX_FAILING_START
set -euo pipefail
zip=$1 folder=$2 prefix=$3 prefix_144_dpi=$4 prefix_failing_start=$5

# A prefix still in use by an earlier run's Wine server is ended before it goes.
"$(dirname -- "$0")/end_wine.sh" "$prefix" "$prefix_144_dpi" "$prefix_failing_start"
rm -rf "$folder"
mkdir -p "$folder"
unzip -q "$zip" -d "$folder"
ls -l "$folder"/*
unset TMPDIR

# Made without a display, with Wine's offers to install .NET and its HTML engine turned off; the
# 64-bit Wine of Debian (wine64) says that it lacks the 32-bit part, which the program does not need.
mkdir -p "$prefix"
env -u DISPLAY WINEPREFIX="$prefix" WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all wineboot --init
WINEPREFIX=$prefix wineserver -w
test -f "$prefix/system.reg"

# Each copy's server gets a directory of its own: Debian's Wine names the one it made in the file
# wineserver of the prefix.
for copy in "$prefix_144_dpi" "$prefix_failing_start"; do
  cp -a "$prefix" "$copy"
  rm -f "$copy/wineserver"
done
for key in 'HKCU\Control Panel\Desktop' 'HKCC\Software\Fonts'; do
  WINEPREFIX=$prefix_144_dpi WINEDEBUG=-all wine reg add "$key" /v LogPixels /t REG_DWORD /d 144 /f
done
WINEPREFIX=$prefix_144_dpi wineserver -w
grep -qi '"LogPixels"=dword:00000090' "$prefix_144_dpi/user.reg" || { echo "FAIL: LogPixels is not 144 in $prefix_144_dpi" >&2; exit 1; }
