#!/bin/sh
# Removes what quorvane's `cmake --install` put in place; the install writes this script beside its
# record, installed-files (each file with its SHA-256) and installed-directories (those it made).
# A file that a Debian package owns, or that has changed since the install, is kept and named; the
# directories go when they are empty; then the script and its record go too.
# Limits: paths holding a newline, or a backslash, are not handled (the install makes none).
set -u
here=$(cd "$(dirname -- "$0")" && pwd -P) || exit 1
files=$here/installed-files
directories=$here/installed-directories
if [ ! -f "$files" ] || [ ! -f "$directories" ]; then
  echo "uninstall: nothing to remove: the record of the install ($files) is not there" >&2
  exit 1
fi

# The Debian packages that own a path, if dpkg is there and any does.
owners() {
  if command -v dpkg-query >/dev/null 2>&1; then
    dpkg-query -S -- "$1" 2>/dev/null | sed -n 's/: .*//p' | paste -s -d ' ' -
  fi
}

removed=0
kept=0
while IFS= read -r line; do
  sum=${line%%  *}
  file=${line#*  }
  [ -e "$file" ] || [ -L "$file" ] || continue
  packages=$(owners "$file")
  if [ -n "$packages" ]; then
    echo "uninstall: kept $file: it belongs to the Debian package $packages" >&2
    kept=$((kept + 1))
  elif ! printf '%s  %s\n' "$sum" "$file" | sha256sum --status -c - 2>/dev/null; then
    echo "uninstall: kept $file: it has changed since quorvane installed it" >&2
    kept=$((kept + 1))
  elif rm -f -- "$file"; then
    echo "removed $file"
    removed=$((removed + 1))
  else
    kept=$((kept + 1))
  fi
done <"$files"

# Deepest first: a reverse sort puts every directory after those below it.
made=$(sort -r "$directories")
rm -f -- "$files" "$directories" "$here/uninstall"
printf '%s\n' "$made" | while IFS= read -r directory; do
  [ -n "$directory" ] && [ -d "$directory" ] && [ -z "$(owners "$directory")" ] || continue
  rmdir -- "$directory" 2>/dev/null && echo "removed $directory/"
done

if [ "$removed" -eq 0 ] && [ "$kept" -eq 0 ]; then
  echo "uninstall: nothing to remove: none of the files that quorvane installed is there" >&2
  exit 1
fi
if [ "$kept" -gt 0 ]; then
  echo "uninstall: removed $removed files and kept $kept, named above" >&2
  exit 1
fi
echo "quorvane: removed its $removed files"
