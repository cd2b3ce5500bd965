#!/bin/sh
# Removes what quorvane's `cmake --install` put in place; the install writes this script beside its
# record, installed-files (each file with its SHA-256) and installed-directories (those it made),
# which name them relative to the prefix. It removes only what lies in the prefix that it itself
# lies in (PREFIX/share/quorvane/uninstall), once every symbolic link above it is followed: an
# entry that leads elsewhere is kept and named, so a prefix that was moved, or installed again
# after a move, removes its own files only. A file that a Debian package owns, or that has changed
# since the install, is kept and named; the directories go when they are empty; then the script
# and its record go too. It stops, in one line, before removing anything when its user may not.
# Limits: paths holding a newline, or a backslash, are not handled (the install makes none); it
# trusts the prefix's directories not to be changed by others while it runs.
set -u
unset CDPATH
here=$(cd "$(dirname -- "$0")" && pwd -P) || exit 1
# The path from this script's directory to the prefix, filled in by the install.
prefix=$(cd "$here/@QUORVANE_PREFIX_FROM_RECORD@" && pwd -P) || exit 1
files=$here/installed-files
directories=$here/installed-directories
if [ ! -f "$files" ] || [ ! -f "$directories" ]; then
  echo "uninstall: nothing to remove: the record of the install ($files) is not there" >&2
  exit 1
fi

# The record's entry as a path: a relative one lies below the prefix; an absolute one (from an
# older record) is taken as it is.
path_of() {
  case $1 in
    /*) printf '%s\n' "$1" ;;
    .) printf '%s\n' "$prefix" ;;
    *) printf '%s\n' "$prefix/$1" ;;
  esac
}

# The directory's path with every symbolic link followed, or nothing when it is not a directory.
physical() { (cd -- "$1" 2>/dev/null && pwd -P); }

# Whether a physical directory path is the prefix or lies in it.
in_prefix() { case $1/ in "${prefix%/}"/*) return 0 ;; esac; return 1; }

# Whether the file lies in the prefix once the links in the directories above it are followed.
file_inside_prefix() {
  case ${1##*/} in . | .. | '') return 1 ;; esac
  parent=$(physical "$(dirname -- "$1")") && [ -n "$parent" ] && in_prefix "$parent"
}

# Whether the directory, its links followed, is the prefix or lies in it.
directory_inside_prefix() { resolved=$(physical "$1") && [ -n "$resolved" ] && in_prefix "$resolved"; }

# Which of the paths on stdin, one a line, Debian packages own, if dpkg is there: "PACKAGES: PATH"
# lines, from one dpkg-query for them all, since each reads the whole package database.
query_owners() {
  if command -v dpkg-query >/dev/null 2>&1; then
    grep -v '^$' | tr '\n' '\0' | xargs -0 -r dpkg-query -S -- 2>/dev/null
  fi
}

# The Debian packages that own a path, as the one query found them ($owned).
owners() {
  printf '%s\n' "$owned" | while IFS= read -r line; do
    [ "${line#*: }" != "$1" ] || printf '%s\n' "${line%%: *}"
  done | paste -s -d ' ' -
}

# Each file of the record that is there and in the prefix; "SUM  PATH" a line.
present_files() {
  while IFS= read -r line; do
    file=$(path_of "${line#*  }")
    if { [ -e "$file" ] || [ -L "$file" ]; } && file_inside_prefix "$file"; then
      printf '%s  %s\n' "${line%%  *}" "$file"
    fi
  done <"$files"
}

present=$(present_files)

# Removing needs write access to the record's directory and to each file's directory.
may_remove() {
  [ -w "$here" ] || return 1
  printf '%s\n' "$present" | while IFS= read -r line; do
    [ -n "$line" ] || continue
    [ -w "$(dirname -- "${line#*  }")" ] || exit 1
  done
}
if ! may_remove; then
  echo "uninstall: you may not remove quorvane's files in $prefix; run it as root: sudo sh $here/uninstall" >&2
  exit 1
fi

# Deepest first: a reverse sort puts every directory after those below it.
made=$(while IFS= read -r entry; do [ -z "$entry" ] || path_of "$entry"; done <"$directories" | sort -r)
owned=$({ printf '%s\n' "$present" | sed 's/^[^ ]*  //'; printf '%s\n' "$made"; } | query_owners)

removed=0
kept=0
while IFS= read -r line; do
  file=$(path_of "${line#*  }")
  { [ -e "$file" ] || [ -L "$file" ]; } || continue
  if ! file_inside_prefix "$file"; then
    echo "uninstall: kept $file: it lies outside $prefix, where this uninstall is" >&2
    kept=$((kept + 1))
  fi
done <"$files"
while IFS= read -r line; do
  [ -n "$line" ] || continue
  sum=${line%%  *}
  file=${line#*  }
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
done <<EOF
$present
EOF

rm -f -- "$files" "$directories" "$here/uninstall"
while IFS= read -r directory; do
  [ -n "$directory" ] && [ -d "$directory" ] || continue
  if ! directory_inside_prefix "$directory"; then
    echo "uninstall: kept $directory/: it lies outside $prefix, where this uninstall is" >&2
    kept=$((kept + 1))
  elif [ -z "$(owners "$directory")" ]; then
    rmdir -- "$directory" 2>/dev/null && echo "removed $directory/"
  fi
done <<EOF
$made
EOF

if [ "$removed" -eq 0 ] && [ "$kept" -eq 0 ]; then
  echo "uninstall: nothing to remove: none of the files that quorvane installed is there" >&2
  exit 1
fi
if [ "$kept" -gt 0 ]; then
  echo "uninstall: removed $removed files and kept $kept, named above" >&2
  exit 1
fi
echo "quorvane: removed its $removed files"
