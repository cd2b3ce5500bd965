#!/usr/bin/env bash
# Checks where the user's commands work, on a copy of tools/ with stand-ins for apt-get and cmake
# (nothing is installed or built): tools/run, tools/run --build-only, tools/test, tools/snapshot
# and tools/gallery; and where tools/freeglut-for-windows keeps its build.
# Usage: check_clone_commands.sh SOURCE_DIR WORK_DIR CASE, with CASE one of
#   other-owner  run as root in a clone that belongs to another user, each builds as that user and
#                leaves nothing in the clone that is not theirs
#   symlink      called through a symlink in another folder that has a tools/setup.sh of its own,
#                each works on its own clone and leaves that folder as it was
#   freeglut-missing-home  tools/freeglut-for-windows with a HOME that does not exist refuses in one
#                line and makes no HOME
#   freeglut-unset-home    the same with HOME unset
#   freeglut-killed        the work directory of a run killed with SIGKILL is removed by a later run,
#                that of a live run is not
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

# tools/freeglut-for-windows in the clone, with its toolchain file; the tools it checks for that
# this machine lacks are stand-ins that stop any build.
freeglut=$clone/tools/freeglut-for-windows
mkdir -p "$clone/cmake"
cp -R "$source_dir/cmake/toolchains" "$clone/cmake/"
for tool in dpkg-source dpkg-parsechangelog make x86_64-w64-mingw32-gcc-win32; do
  command -v "$tool" >/dev/null || printf '#!/bin/sh\nexit 97\n' >"$work_dir/bin/$tool"
done
chmod 755 "$work_dir"/bin/*
no_cache_named=(-u QUORVANE_CACHE -u XDG_CACHE_HOME)

# Refused in one line that names the way out.
expect_one_line_refusal() {
  ((status == 1)) || fail "[$1] status $status, not 1: $stderr"
  [[ $(wc -l <<<"$stderr") == 1 && $stderr == *QUORVANE_CACHE* ]] ||
    fail "[$1] not one line naming QUORVANE_CACHE: $stderr"
}

# Starts tools/freeglut-for-windows in the background with the cache in $work_dir/cache; its apt-get
# (a stand-in) says "started PID" on the events FIFO (descriptor 5) and waits there until it is
# killed, or fails at once if $work_dir/apt-fails exists. The run's own end comes as "ended
# STATUS". Sets build_pid and apt_pid.
cache=$work_dir/cache/freeglut-windows
start_freeglut_build() {
  local event
  {
    env "${no_cache_named[@]}" QUORVANE_CACHE="$work_dir/cache" "$freeglut" >>"$work_dir/builds.log" 2>&1 &
    echo "pid $!" >&5
    code=0
    wait $! || code=$?
    echo "ended $code" >&5
  } &
  read -r -u 5 _ build_pid
  read -r -u 5 event apt_pid
  [[ $event == started ]] || fail "the run ended (status $apt_pid) before it fetched: $(cat "$work_dir/builds.log")"
}
# Kills the run and its stand-in with SIGKILL; returns once its work directory DIR is no longer
# held by any of its processes.
kill_freeglut_build() {
  local event code
  kill -KILL "$build_pid" "$apt_pid"
  read -r -u 5 event code
  [[ $event == ended ]] || fail "expected the killed run's end, got: $event $code"
  flock "$1/.lock" true
}
work_dirs() { find "$cache" -mindepth 1 -maxdepth 1 -name '.building.*' | sort; }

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
  freeglut-missing-home)
    run "$freeglut" "${no_cache_named[@]}" HOME="$work_dir/missing/home" --
    expect_one_line_refusal "$case"
    [[ ! -e $work_dir/missing ]] || fail "it made the missing HOME: $(find "$work_dir/missing")"
    ;;
  freeglut-unset-home)
    run "$freeglut" "${no_cache_named[@]}" -u HOME --
    expect_one_line_refusal "$case"
    ;;
  freeglut-killed)
    mkfifo "$work_dir/events" "$work_dir/never"
    exec 5<>"$work_dir/events"
    # However the check ends, the stand-ins still waiting are let go (a writer on the FIFO).
    trap 'exec 6<>"$work_dir/never"; kill "$xvfb" 2>/dev/null || true' EXIT
    cat >"$work_dir/bin/apt-get" <<EOF
#!/bin/sh
[ ! -e "$work_dir/apt-fails" ] || exit 1
echo "started \$\$" >"$work_dir/events"
read -r _ <"$work_dir/never"
EOF
    start_freeglut_build
    killed=$(work_dirs)
    [[ -n $killed ]] || fail "the run made no work directory in $cache"
    kill_freeglut_build "$killed"

    start_freeglut_build
    live=$(work_dirs)
    [[ $live != *"$killed"* ]] || fail "the next run left the killed run's $killed"
    [[ $(wc -l <<<"$live") == 1 ]] || fail "expected the live run's work directory alone, found: $live"
    touch "$work_dir/apt-fails"
    run "$freeglut" "${no_cache_named[@]}" QUORVANE_CACHE="$work_dir/cache" --
    ((status == 1)) || fail "with apt failing, status $status, not 1: $stderr"
    [[ $(work_dirs) == "$live" ]] || fail "a run beside a live one left: $(work_dirs), not $live alone"
    kill_freeglut_build "$live"

    run "$freeglut" "${no_cache_named[@]}" QUORVANE_CACHE="$work_dir/cache" --
    [[ -z $(work_dirs) ]] || fail "a run after the killed ones left: $(work_dirs)"
    ;;
  *) fail "no case $case" ;;
esac
echo "the user's commands: $case checked"
