#!/usr/bin/env bash
# Checks `cmake --install` and the removal it leaves behind, PREFIX/share/quorvane/uninstall, in a
# private prefix. Usage: check_install.sh BUILD_DIR WORK_DIR CASE, with CASE one of
#   umask-077          installed under umask 077: every file and directory is world-readable
#   after-a-package    installed twice into a prefix that holds others' files, then installed
#                      into a staging tree with DESTDIR, as debhelper installs for the package
#                      (which rewrites install_manifest.txt): the removal leaves the prefix
#                      exactly as it was
#   relative-prefix    installed with a prefix relative to the working directory: the removal
#                      leaves nothing
#   nothing-to-remove  the installed files are gone already: the removal says so and fails
#   not-its-own        a file changed since the install and one that a Debian package owns are
#                      kept and named, the rest goes, and the removal fails
#   outside            record entries that lead out of the prefix (by "..", or a directory
#                      elsewhere) are kept and named, the rest goes, and the removal fails
#   moved              installed, moved away and installed again: the moved copy's removal takes
#                      its own files and leaves the new install as it was, which removes itself
#   not-allowed        run by a user who may not remove the files: one line that says to run it
#                      as root, and the prefix as it was
#   stray-files        built from a copy of the sources with stray files among the icons: the
#                      install puts only the program's named files in place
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
# The installed files that the record names, relative to the prefix, as paths.
installed_files() { sed "s|^[0-9a-f]*  |$prefix/|" "$prefix/share/quorvane/installed-files"; }

# A copy of the sources in WORK_DIR/source, a git checkout of one commit made at commit_date,
# configured and built as release in WORK_DIR/build, which becomes build_dir.
commit_date=2001-02-03T04:05:06Z
build_copy() {
  local source_dir compiler
  source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build_dir/CMakeCache.txt")
  compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
  mkdir "$work_dir/source"
  tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$work_dir/source" -xf -
  (cd "$work_dir/source" && git init -q && git add -A &&
    GIT_AUTHOR_DATE=$commit_date GIT_COMMITTER_DATE=$commit_date \
      git -c user.name=check -c user.email=check@quorvane.invalid commit -q -m copy) ||
    fail "the copy of the sources could not be committed"
  build_dir=$work_dir/build
  cmake -S "$work_dir/source" -B "$build_dir" -DBUILD_TESTING=OFF -DCMAKE_CXX_COMPILER="$compiler" \
    >"$work_dir/build.log" 2>&1 && cmake --build "$build_dir" --parallel 4 >>"$work_dir/build.log" 2>&1 ||
    { cat "$work_dir/build.log" >&2; fail "the copy did not build"; }
}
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
    DESTDIR=$work_dir/stage cmake --install "$build_dir" --prefix /usr >"$work_dir/stage.log" 2>&1 ||
      { cat "$work_dir/stage.log" >&2; fail "the staged install failed"; }
    remove_quorvane
    ((status == 0)) || fail "the removal ended with status $status: $output"
    grep -q 'removed its 12 files' <<<"$output" || fail "the removal does not say what it removed: $output"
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
    printf '#!/bin/sh\nshift 2\nfor path; do [ "$path" != "%s" ] || echo "rival: $path"; done\nexit 1\n' "$owned" \
      >"$work_dir/bin/dpkg-query"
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
  outside)
    install_quorvane
    # Entries that lead out of the prefix, with the real sums of what they lead to: a file by
    # "..", in both of the record's forms, and an empty directory.
    mkdir -p "$work_dir/outside/empty"
    echo "not quorvane's" >"$work_dir/outside/victim"
    echo "not quorvane's either" >"$work_dir/outside/other"
    {
      sha256sum "$work_dir/outside/victim" | sed "s|  .*|  $prefix/share/../../outside/victim|"
      sha256sum "$work_dir/outside/other" | sed 's|  .*|  share/../../outside/other|'
    } >>"$prefix/share/quorvane/installed-files"
    echo "$work_dir/outside/empty" >>"$prefix/share/quorvane/installed-directories"
    remove_quorvane
    ((status != 0)) || fail "the removal succeeded although it kept what lies outside: $output"
    [[ -f $work_dir/outside/victim && -f $work_dir/outside/other && -d $work_dir/outside/empty ]] ||
      fail "the removal took what lies outside the prefix: $output"
    for kept in "$prefix/share/../../outside/victim" "$prefix/share/../../outside/other" "$work_dir/outside/empty/"; do
      grep -qF "kept $kept: it lies outside $prefix" <<<"$output" || fail "$kept is not named: $output"
    done
    [[ ! -e $prefix ]] || fail "the removal left: $(tree)"
    ;;
  moved)
    # Installed, moved away, installed again: the moved copy's removal takes the moved files only.
    install_quorvane
    mv "$prefix" "$work_dir/moved"
    install_quorvane
    reinstalled=$(tree)
    status=0
    output=$(sh "$work_dir/moved/share/quorvane/uninstall" 2>&1) || status=$?
    ((status == 0)) || fail "the moved copy's removal ended with status $status: $output"
    grep -q 'removed its 12 files' <<<"$output" || fail "the moved copy's removal does not say what it removed: $output"
    [[ ! -e $work_dir/moved ]] || fail "the moved copy's removal left: $(find "$work_dir/moved")"
    [[ $(tree) == "$reinstalled" ]] || fail "the moved copy's removal changed the new install:"$'\n'"$(diff <(echo "$reinstalled") <(tree))"
    remove_quorvane
    ((status == 0)) && [[ ! -e $prefix ]] || fail "the new install's removal ended with status $status, leaving $(tree): $output"
    ;;
  not-allowed)
    # Run by a user who may not remove the files: as root, the user nobody on a prefix in a
    # directory of its own that nobody may enter; otherwise the prefix's directories made read-only.
    if ((EUID == 0)); then
      work_dir=$(mktemp -d)
      chmod 755 "$work_dir"
      trap 'rm -rf "$work_dir"' EXIT
      prefix=$work_dir/prefix
      uninstall=$prefix/share/quorvane/uninstall
      install_quorvane
      as_other=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    else
      install_quorvane
      find "$prefix" -type d -exec chmod a-w {} +
      trap 'chmod -R u+w "$work_dir"' EXIT
      as_other=()
    fi
    before=$(tree)
    status=0
    output=$("${as_other[@]}" sh "$uninstall" 2>&1) || status=$?
    ((status == 1)) || fail "the removal ended with status $status: $output"
    (($(wc -l <<<"$output") == 1)) || fail "not one line: $output"
    grep -qF "run it as root: sudo sh $uninstall" <<<"$output" || fail "the line does not say what to do: $output"
    [[ $(tree) == "$before" ]] || fail "the removal changed the prefix:"$'\n'"$(diff <(echo "$before") <(tree))"
    ;;
  stray-files)
    # A built copy of the sources, then stray files among its icons, as an interrupted
    # tools/snapshot or an editor leaves them: only the named files are installed.
    build_copy
    icons=$work_dir/source/docs/icons/hicolor
    echo "half a picture" >"$icons/48x48/apps/.quorvane.png.AbC123"
    echo "notes" >"$icons/notes.txt"
    mkdir -p "$icons/512x512/apps" && echo "not an icon of the program" >"$icons/512x512/apps/other.png"
    install_quorvane
    expected=(bin/quorvane share/man/man1/quorvane.1.gz share/applications/quorvane.desktop
      share/metainfo/invalid.quorvane.quorvane.metainfo.xml share/doc/quorvane/copyright share/doc/quorvane/changelog.gz
      share/quorvane/installed-files share/quorvane/installed-directories share/quorvane/uninstall)
    for size in 16 32 48 64 128 256; do
      expected+=("share/icons/hicolor/${size}x${size}/apps/quorvane.png")
    done
    installed=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort)
    [[ $installed == "$(printf '%s\n' "${expected[@]}" | sort)" ]] ||
      fail "the install holds other than the named files:"$'\n'"$(diff <(printf '%s\n' "${expected[@]}" | sort) <(echo "$installed"))"
    ;;
  *) fail "unknown case $case" ;;
esac
echo "$case: checked"
