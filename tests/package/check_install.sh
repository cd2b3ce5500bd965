#!/usr/bin/env bash
# Checks `cmake --install` and the removal it leaves behind, PREFIX/share/quorvane/uninstall, in a
# private prefix. Usage: check_install.sh BUILD_DIR WORK_DIR CASE, with CASE one of
#   umask-077          installed under umask 077: every file and directory is world-readable
#   after-a-package    installed twice into a prefix that holds others' files, then packaged with
#                      cpack (which rewrites install_manifest.txt): the removal leaves the prefix
#                      exactly as it was
#   relative-prefix    installed with a prefix relative to the working directory: the removal
#                      leaves nothing
#   nothing-to-remove  the installed files are gone already: the removal says so and fails
#   not-its-own        a file changed since the install and one that a Debian package owns are
#                      kept and named, the rest goes, and the removal fails
set -euo pipefail
build_dir=$1
work_dir=$2
case=$3

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work_dir"
mkdir -p "$work_dir/bin"
prefix=$work_dir/prefix
uninstall=$prefix/share/quorvane/uninstall

install_quorvane() { cmake --install "$build_dir" --prefix "$prefix" >"$work_dir/install.log" || fail "the install failed"; }
# The removal's status and output, stdout and stderr together.
remove_quorvane() {
  status=0
  output=$(sh "$uninstall" 2>&1) || status=$?
}
# Every entry below the prefix with its type and mode.
tree() { find "$prefix" -printf '%M %p\n' | sort; }
installed_files() { sed 's/^[0-9a-f]*  //' "$prefix/share/quorvane/installed-files"; }

case $case in
  umask-077)
    (umask 077 && install_quorvane)
    unreadable=$(find "$prefix" \( \( -type d ! -perm -0555 \) -o \( -type f ! -perm -0444 \) \) -printf '%M %p\n')
    [[ -z $unreadable ]] || fail "not readable by everyone after an install under umask 077: $unreadable"
    [[ -x $uninstall ]] || fail "no $uninstall"
    ;;
  after-a-package)
    mkdir -p "$prefix/bin" "$prefix/share/man"
    chmod 2775 "$prefix/share/man"
    echo "another program" >"$prefix/bin/other-program"
    before=$(tree)
    install_quorvane
    install_quorvane
    cmake -E chdir "$build_dir" cpack -G DEB -B "$work_dir/deb" --config "$build_dir/CPackConfig.cmake" \
      >"$work_dir/cpack.log" 2>&1 || { cat "$work_dir/cpack.log" >&2; fail "cpack failed"; }
    remove_quorvane
    ((status == 0)) || fail "the removal ended with status $status: $output"
    grep -q 'removed its 11 files' <<<"$output" || fail "the removal does not say what it removed: $output"
    [[ $(tree) == "$before" ]] || fail "the prefix is not as it was before the install:"$'\n'"$(diff <(echo "$before") <(tree))"
    ;;
  relative-prefix)
    (cd "$work_dir" && timeout 60 cmake --install "$build_dir" --prefix prefix >"$work_dir/install.log") ||
      fail "the install with a relative prefix failed or did not end: $(cat "$work_dir/install.log")"
    remove_quorvane
    ((status == 0)) || fail "the removal ended with status $status: $output"
    [[ ! -e $prefix ]] || fail "the removal left: $(tree)"
    ;;
  nothing-to-remove)
    install_quorvane
    installed_files | xargs -d '\n' rm -f --
    remove_quorvane
    ((status != 0)) || fail "the removal succeeded with nothing to remove: $output"
    grep -q 'nothing to remove' <<<"$output" || fail "the removal does not say that there was nothing to remove: $output"
    [[ ! -e $prefix ]] || fail "the removal left: $(tree)"
    ;;
  not-its-own)
    install_quorvane
    echo "changed" >>"$prefix/bin/quorvane"
    owned=$prefix/share/applications/quorvane.desktop
    printf '#!/bin/sh\n[ "$3" = "%s" ] && echo "rival: $3" && exit 0\nexit 1\n' "$owned" >"$work_dir/bin/dpkg-query"
    chmod +x "$work_dir/bin/dpkg-query"
    status=0
    output=$(PATH="$work_dir/bin:$PATH" sh "$uninstall" 2>&1) || status=$?
    ((status != 0)) || fail "the removal succeeded although it kept files: $output"
    grep -qF "kept $prefix/bin/quorvane: it has changed" <<<"$output" || fail "the changed file is not named: $output"
    grep -qF "kept $owned: it belongs to the Debian package rival" <<<"$output" || fail "the owned file is not named: $output"
    expected=$(printf '%s\n' "$prefix" "$prefix/bin" "$prefix/bin/quorvane" "$prefix/share" \
      "$prefix/share/applications" "$owned" | sort)
    [[ $(find "$prefix" | sort) == "$expected" ]] || fail "the removal left other than the two kept files: $(tree)"
    ;;
  *) fail "unknown case $case" ;;
esac
echo "$case: checked"
