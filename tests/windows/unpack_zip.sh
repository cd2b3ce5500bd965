#!/usr/bin/env bash
# Unpacks the Windows zip into a fresh folder and makes a fresh Wine prefix beside it, as a
# Windows user's machine would have it: nothing of an earlier run is left.
# Wine's server keeps its socket in a directory under TMPDIR that it does not remove, so Wine is
# given one inside FOLDER: the system's temporary directory holds nothing of it.
# A copy of the prefix, WINE_PREFIX_144_DPI, has its display set to 144 DPI (150 % scaling), in
# the registry value LogPixels that Wine reads (winecfg's "Screen resolution").
# Usage: unpack_zip.sh ZIP FOLDER WINE_PREFIX WINE_TMPDIR WINE_PREFIX_144_DPI
set -euo pipefail
zip=$1 folder=$2 prefix=$3 prefix_144_dpi=$5
export TMPDIR=$4

# A prefix still in use by an earlier run's Wine server is ended before it goes.
for old in "$prefix" "$prefix_144_dpi"; do
  if [[ -d $old ]]; then
    WINEPREFIX=$old wineserver -k 2>/dev/null || true
  fi
done
rm -rf "$folder"
mkdir -p "$folder" "$TMPDIR"
unzip -q "$zip" -d "$folder"
ls -l "$folder"/*

# Made without a display, with Wine's offers to install .NET and its HTML engine turned off; the
# 64-bit Wine of Debian (wine64) says that it lacks the 32-bit part, which the program does not need.
mkdir -p "$prefix"
env -u DISPLAY WINEPREFIX="$prefix" WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all wineboot --init
WINEPREFIX=$prefix wineserver -w
test -f "$prefix/system.reg"

cp -a "$prefix" "$prefix_144_dpi"
for key in 'HKCU\Control Panel\Desktop' 'HKCC\Software\Fonts'; do
  WINEPREFIX=$prefix_144_dpi WINEDEBUG=-all wine reg add "$key" /v LogPixels /t REG_DWORD /d 144 /f
done
WINEPREFIX=$prefix_144_dpi wineserver -w
grep -qi '"LogPixels"=dword:00000090' "$prefix_144_dpi/user.reg" || { echo "FAIL: LogPixels is not 144 in $prefix_144_dpi" >&2; exit 1; }
