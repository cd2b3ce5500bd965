#!/bin/sh
# Debian's own QA of a built package, as the package tests and the clean build of the Debian
# systems' gates run it:
#   lintian FILE...  lintian --pedantic on .changes and .dsc files: every tag, the experimental and
#                    informational ones too, fails it (the overrides in
#                    debian/source/lintian-overrides name their reasons). lintian gets a TMPDIR of
#                    its own, removed afterwards, since it leaves a file (mldbm-elf-*) there.
#   blhc LOG         blhc on a build log: a compile or link line without the flags of
#                    dpkg-buildflags fails it.
# Usage: check_with_debian_tools.sh lintian FILE... | blhc LOG
set -u
tool=$1
shift
case $tool in
  lintian)
    scratch=$(mktemp -d) || exit 1
    TMPDIR=$scratch lintian --fail-on error,warning,info,pedantic,experimental --info --display-experimental \
      --pedantic "$@"
    status=$?
    rm -rf "$scratch"
    exit "$status"
    ;;
  blhc) exec blhc "$1" ;;
  *) echo "usage: $0 lintian FILE... | blhc LOG" >&2; exit 2 ;;
esac
