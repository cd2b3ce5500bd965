#!/usr/bin/env bash
# Checks where the user's commands work, on a copy of tools/ with stand-ins for apt-get and cmake
# (nothing is installed or built): tools/run, tools/run --build-only, tools/test, tools/snapshot
# and tools/gallery.
# Usage: check_clone_commands.sh SOURCE_DIR WORK_DIR CASE, with CASE one of
#   other-owner  run as root in a clone that belongs to another user, each builds as that user and
#                leaves nothing in the clone that is not theirs
#   symlink      called through a symlink in another folder that has a tools/setup.sh of its own,
#                each works on its own clone and leaves that folder as it was
#   failed-configure  tools/snapshot in a build tree that a failed configure left (a CMakeCache.txt
#                and no build system) configures it again, each time, and shows why it failed
set -euo pipefail
source_dir=$1
work_dir=$2
case=$3
source "$(dirname -- "$(readlink -f -- "$0")")/stand_ins.sh"

# The other user must reach the clone and the stand-ins, and a build tree may lie under root's own
# home, which only root can enter: that case works in a directory of its own in the temporary
# directory, removed at the end.
if [[ $case == other-owner ]]; then
  work_dir=$(mktemp -d)
  chmod 755 "$work_dir"
  remove_at_end=$work_dir
  trap 'rm -rf "$remove_at_end"' EXIT
fi

make_stand_ins
start_xvfb -nolisten tcp
clone=$work_dir/clone
mkdir -p "$clone"
cp -R "$source_dir/tools" "$clone/"

commands=("run" "run --build-only" "test gcc" "snapshot N" "gallery")

case $case in
  other-owner)
    ((EUID == 0)) || { echo "not root: skipped"; exit 77; }
    owner=$(id -u nobody)
    chown -R nobody: "$clone"
    for command in "${commands[@]}"; do
      read -r -a words <<<"$command"
      run "$clone/tools/${words[0]}" DISPLAY="$display" -- "${words[@]:1}"
      [[ -n $(callers cmake) ]] || fail "[$command] cmake was not called: $stderr"
      while read -r uid _; do
        ((uid == owner)) || fail "[$command] cmake ran as user $uid, not as the clone's owner $owner"
      done <<<"$(callers cmake)"
      strays=$(find "$clone" ! -uid "$owner")
      [[ -z $strays ]] || fail "[$command] left files that are not the owner's: $strays"
    done
    ;;
  symlink)
    home=$work_dir/home
    mkdir -p "$home/bin" "$home/tools"
    echo "touch '$home/decoy-sourced'" >"$home/tools/setup.sh"
    for command in "${commands[@]}"; do
      read -r -a words <<<"$command"
      ln -sfn "$clone/tools/${words[0]}" "$home/bin/${words[0]}"
      (cd "$home" && run "$home/bin/${words[0]}" DISPLAY="$display" -- "${words[@]:1}"
        [[ -n $(callers cmake) ]] || fail "[$command] cmake was not called: $stderr"
        while read -r _ directory; do
          [[ $directory == "$clone" || $directory == "$clone"/* ]] ||
            fail "[$command] cmake ran in $directory, not in the clone"
        done <<<"$(callers cmake)")
      left=$(cd "$home" && find . -mindepth 1 | sort | tr '\n' ' ')
      expected="./bin ./bin/${words[0]} ./tools ./tools/setup.sh "
      [[ $left == "$expected" ]] || fail "[$command] the folder it was called from now holds: $left"
      rm "$home/bin/${words[0]}"
    done
    ;;
  failed-configure)
    # A configure that fails as on a full disk, saying why on stderr.
    printf '#!/bin/sh\necho "$*" >>"%s"\n[ "$1" != --preset ] || { echo "CMake Error: No space left on device" >&2; exit 97; }\n' \
      "$work_dir/calls/cmake" >"$work_dir/bin/cmake"
    mkdir -p "$clone/build/test"
    touch "$clone/build/test/CMakeCache.txt"
    for attempt in first second; do
      run "$clone/tools/snapshot" -- N
      ((status == 1)) || fail "[$attempt] status $status: $stderr"
      [[ $(calls cmake | head -n1) == "--preset test" ]] || fail "[$attempt] not configured again; cmake was called as: $(calls cmake)"
      grep -qxF "CMake Error: No space left on device" <<<"$stderr" || fail "[$attempt] the cause is not shown: $stderr"
      [[ $(tail -n1 <<<"$stderr") == "snapshot: the build in $clone/build/test failed, for the reason above; fix that and run tools/snapshot again" ]] ||
        fail "[$attempt] the last line does not say what failed and what to do: $stderr"
    done
    ;;
  *) fail "no case $case" ;;
esac
echo "the user's commands: $case checked"
