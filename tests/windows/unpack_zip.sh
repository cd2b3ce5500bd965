#!/usr/bin/env bash
# Unpacks the Windows zip into a fresh folder and makes a fresh Wine prefix beside it, as a
# Windows user's machine would have it: nothing of an earlier run is left.
# Wine's server keeps its socket in a directory under TMPDIR that it does not remove, so Wine is
# given one inside FOLDER: the system's temporary directory holds nothing of it.
# Usage: unpack_zip.sh ZIP FOLDER WINE_PREFIX WINE_TMPDIR
set -euo pipefail
zip=$1 folder=$2 prefix=$3
export TMPDIR=$4

# A prefix still in use by an earlier run's Wine server is ended before it goes.
if [[ -d $prefix ]]; then
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
fi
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
