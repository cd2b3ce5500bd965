#!/usr/bin/env bash
# Checks the unpacked zip's program with objdump -p: every DLL that it or a DLL shipped beside it
# imports is either one of Windows' own or shipped beside it, and the program hands GLUT the C
# library's exit through freeglut's exit-taking entry points.
# Usage: check_imports.sh OBJDUMP FOLDER
set -euo pipefail
objdump=$1 folder=$2

fail() { echo "FAIL: $*" >&2; exit 1; }

# The DLLs of a Windows installation that these binaries may import.
windows_own='^(kernel32|user32|gdi32|advapi32|winmm|msvcrt|opengl32|glu32)\.dll$'

imports() { "$objdump" -p "$1" | sed -n 's/^\tDLL Name: //p'; }

checked=()
check() {
  local binary=$1 dll
  for dll in $(imports "$binary"); do
    echo "$(basename "$binary") imports $dll"
    if [[ ${dll,,} =~ $windows_own ]]; then
      continue
    fi
    [[ -f $folder/$dll ]] || fail "$(basename "$binary") imports $dll, which is neither Windows' nor in the zip"
    if [[ " ${checked[*]} " != *" $dll "* ]]; then
      checked+=("$dll")
      check "$folder/$dll"
    fi
  done
}
check "$folder/quorvane.exe"

glut_imports=$("$objdump" -p "$folder/quorvane.exe")
for entry in __glutInitWithExit __glutCreateWindowWithExit; do
  grep -qE "[[:space:]]$entry\$" <<<"$glut_imports" || fail "quorvane.exe does not import $entry"
done
echo "quorvane.exe hands exit to GLUT through __glutInitWithExit and __glutCreateWindowWithExit"
