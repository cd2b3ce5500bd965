#!/usr/bin/env bash
# Checks where the user's commands work, on a copy of tools/ with stand-ins for apt-get and cmake
# (nothing is installed or built): tools/run, tools/run --build-only, tools/test, tools/snapshot
# and tools/gallery; and where tools/freeglut-for-windows keeps its build.
# Usage: check_clone_commands.sh SOURCE_DIR WORK_DIR CASE, with CASE one of
#   other-owner    run as root in a clone that belongs to another user, each builds as that user and
#                  leaves nothing in the clone that is not theirs
#   unknown-owner  the same in a clone of a uid that has no passwd entry
#   root-tmpdir    the same with a TMPDIR that only root may write to (pam_tmpdir's): the owner's
#                  build gets a temporary directory it can write to
#   unreachable    root in another user's clone under a folder that user cannot enter: each refuses
#                  in one line that says what to do, and builds nothing
#   read-only      the owner in a clone that is read-only to them: the same
#   symlink        called through a symlink in another folder that has a tools/setup.sh of its own,
#                  each works on its own clone and leaves that folder as it was
#   failed-configure  tools/snapshot in a build tree that a failed configure left (a CMakeCache.txt
#                  and no build system) configures it again, each time, and shows why it failed
#   freeglut-missing-home  tools/freeglut-for-windows with a HOME that does not exist refuses in one
#                line and makes no HOME
#   freeglut-unset-home    the same with HOME unset
#   freeglut-killed        the work directory of a run killed with SIGKILL is removed by a later run,
#                that of a live run is not
#   release-uncommitted    tools/release in a clone with a change that is not committed (a changed,
#                staged or removed file, a new one) refuses in one line, and builds nothing
#   release-not-root       tools/release run by a user other than root, or by root in another user's
#                clone, refuses in one line, and builds nothing
#   freeglut-offline       without a network (a network namespace of its own), with the machine's
#                own apt sources: it ends at once, saying in its last line that the network is needed
#   freeglut-no-space      its cache on a 1 MB file system: it says in one line that there is no space
#   freeglut-given-sources given QUORVANE_FREEGLUT_SOURCES whose files have other SHA-256 sums, it
#                refuses, naming the file, and fetches nothing
#   release-files          tools/release, with stand-ins for what builds the files, puts all six in
#                build/release-files at once; a run whose step fails leaves the earlier ones as they
#                were, and no work of its own
#   release-installs       tools/release on a machine without git and qemu-user's packages installs
#                git before it reads the tree, and the emulators with the rest, before its steps
source "$(dirname -- "$(readlink -f -- "$0")")/prelude.sh" source_dir "$@"
source "$(dirname -- "$(readlink -f -- "$0")")/stand_ins.sh"

# The other user must reach the clone and the stand-ins, and a build tree may lie under root's own
# home, which only root can enter: the cases run as root in another user's clone work in a
# directory of their own in the temporary directory, removed at the end.
if [[ $case != symlink ]]; then
  ((EUID == 0)) || { echo "not root: skipped"; exit 77; }
  work_dir=$(mktemp -d)
  chmod 755 "$work_dir"
  remove_at_end=$work_dir
  trap 'rm -rf "$remove_at_end"' EXIT
fi

# The commands meet the caches as a user does: not those of the tools/test that runs this check.
unset QUORVANE_CACHE XDG_CACHE_HOME CCACHE_DIR CCACHE_STATSLOG QUORVANE_FREEGLUT_SOURCES
make_stand_ins
start_xvfb -nolisten tcp
clone=$work_dir/clone
[[ $case != unreachable ]] || clone=$work_dir/closed/clone
mkdir -p "$clone"
cp -R "$source_dir/tools" "$source_dir/debian" "$clone/"
mkdir -p "$clone/docs/gallery"
cp "$source_dir/docs/gallery/pictures" "$clone/docs/gallery/"  # tools/gallery's list of pictures

commands=("run" "run --build-only" "test gcc" "snapshot N" "gallery")

# Each command, run as root with the given settings, builds as OWNER and leaves nothing that is not
# OWNER's in the clone; and the owner's build had a temporary directory it could write to.
expect_each_builds_as() {
  local owner=$1 command words uid
  shift
  chown -R "$owner:$owner" "$clone"
  for command in "${commands[@]}"; do
    read -r -a words <<<"$command"
    run "$clone/tools/${words[0]}" DISPLAY="$display" "$@" -- "${words[@]:1}"
    [[ -n $(callers cmake) ]] || fail "[$command] cmake was not called: status $status, $stderr"
    while read -r uid _; do
      ((uid == owner)) || fail "[$command] cmake ran as user $uid, not as the clone's owner $owner"
    done <<<"$(callers cmake)"
    [[ -z $(calls cmake.no-tmp) ]] || fail "[$command] the build had no temporary directory to write to: $(calls cmake.no-tmp)"
    [[ -z $(calls cmake.no-cache) ]] || fail "[$command] the build's compiler cache could not be made: $(calls cmake.no-cache)"
    strays=$(find "$clone" ! -uid "$owner")
    [[ -z $strays ]] || fail "[$command] left files that are not the owner's: $strays"
  done
}

# Each command but tools/gallery (whose pictures are its own), run with the given settings and
# command before it, refuses in one line that holds SAYS, and builds nothing.
expect_each_refused() {
  local says=$1 command words
  shift
  for command in "${commands[@]:0:4}"; do
    read -r -a words <<<"$command"
    run "$@" "$clone/tools/${words[0]}" "${words[@]:1}"
    ((status == 1)) || fail "[$command] status $status, not 1: $stderr"
    (($(grep -vc 'bash: warning: setlocale: ' <<<"$stderr") == 1)) || fail "[$command] not one line: $stderr"
    grep -qF -- "$says" <<<"$stderr" || fail "[$command] does not say \"$says\": $stderr"
    [[ -z $(calls cmake) ]] || fail "[$command] cmake was called"
  done
}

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

# tools/release, run with the settings given (setpriv's, say) before it, refuses in one line that
# holds SAYS ($1), and builds and makes nothing.
expect_release_refused() {
  local says=$1
  shift
  run "$@" "$clone/tools/release"
  ((status == 1)) || fail "[$step] status $status, not 1: $stderr"
  (($(grep -vc 'bash: warning: setlocale: ' <<<"$stderr") == 1)) || fail "[$step] not one line: $stderr"
  grep -qF -- "$says" <<<"$stderr" || fail "[$step] does not say \"$says\": $stderr"
  [[ -z $(calls cmake)$(calls apt-get) ]] || fail "[$step] cmake or apt-get was called"
  [[ -z $(find "$clone" -path "$clone/.git" -prune -o -name 'release-files*' -print) ]] || fail "[$step] release files were made"
}
# Stand-ins make each release file, of version 9.8.7: cmake the zip (its workflow), dpkg-buildpackage
# the source package and a package of amd64 beside it, and the Debian gate a package of its
# architecture, each with its .buildinfo. The step STEP fails where $work_dir/fail-STEP exists.
release_stand_ins() {
  echo 'project(quorvane VERSION 9.8.7 LANGUAGES CXX)' >"$clone/CMakeLists.txt"
  sed -i '1s/([^)]*)/(9.8.7)/' "$clone/debian/changelog"
  cat >"$work_dir/bin/make-deb" <<STANDIN
#!/bin/sh
[ ! -e "$work_dir/fail-\$1" ] || exit 1
tree=\$(mktemp -d) && mkdir "\$tree/DEBIAN" &&
  printf 'Package: quorvane\nVersion: 9.8.7\nArchitecture: %s\nMaintainer: none\nDescription: stand-in\n' "\$1" >"\$tree/DEBIAN/control" &&
  dpkg-deb --root-owner-group --build "\$tree" "\$2/quorvane_9.8.7_\$1.deb" >/dev/null && rm -r "\$tree" &&
  echo "built on \$(date)" >"\$2/quorvane_9.8.7_\$1.buildinfo"
STANDIN
  cat >"$work_dir/bin/cmake" <<STANDIN
#!/bin/bash
case " \$* " in
  *" --workflow "*) [[ ! -e $work_dir/fail-windows ]] && mkdir -p build/windows && echo zip >build/windows/quorvane-9.8.7-win64.zip ;;
esac
STANDIN
  printf '#!/bin/sh\necho dsc >../quorvane_9.8.7.dsc && echo tar >../quorvane_9.8.7.tar.xz && exec make-deb amd64 ..\n' \
    >"$work_dir/bin/dpkg-buildpackage"
  printf '#!/bin/sh\nexec make-deb "$2" "$QUORVANE_PACKAGE_INTO"\n' >"$clone/tools/gates/debian.sh"
  chmod 755 "$work_dir/bin/make-deb" "$work_dir/bin/cmake" "$work_dir/bin/dpkg-buildpackage" "$clone/tools/gates/debian.sh"
}
# The clone as a git checkout of one commit, root's.
commit_clone() {
  git -C "$clone" init -q
  git -C "$clone" add -A
  git -C "$clone" -c user.name=check -c user.email=check@invalid commit -q -m "The clone's files"
}

case $case in
  other-owner) expect_each_builds_as "$(id -u nobody)" ;;
  unknown-owner)
    owner=4242
    ! getent passwd "$owner" >/dev/null || { echo "uid $owner has a passwd entry here: skipped"; exit 77; }
    expect_each_builds_as "$owner"
    ;;
  root-tmpdir)
    mkdir -m 700 "$work_dir/root-tmp"
    expect_each_builds_as "$(id -u nobody)" TMPDIR="$work_dir/root-tmp"
    ;;
  unreachable)
    chown -R nobody: "$clone"
    chmod 700 "$work_dir/closed"
    expect_each_refused "chmod o+x" /usr/bin/env DISPLAY="$display" --
    ;;
  read-only)
    chown -R nobody: "$clone"
    chmod -R a-w "$clone"
    expect_each_refused "cannot write to $clone, and it builds there (a read-only clone, or another user's): run it in a clone that you can write to" /usr/bin/setpriv DISPLAY="$display" -- \
      --reuid=nobody --regid=nogroup --clear-groups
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
    trap 'exec 6<>"$work_dir/never"; kill "$xvfb" 2>/dev/null || true; [[ -z ${remove_at_end:-} ]] || rm -rf "$remove_at_end"' EXIT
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
  release-uncommitted)
    commit_clone
    for step in changed staged removed new; do
      case $step in
        changed) echo "# changed" >>"$clone/tools/run" ;;
        staged) echo "# changed" >>"$clone/tools/run" && git -C "$clone" add tools/run ;;
        removed) rm "$clone/tools/snapshot" ;;
        new) touch "$clone/tools/new-file" ;;
      esac
      expect_release_refused "the tree has changes that are not committed"
      git -C "$clone" reset -q --hard
      git -C "$clone" clean -q -f
    done
    ;;
  release-not-root)
    commit_clone
    step="a user other than root"
    expect_release_refused "needs root" /usr/bin/setpriv -- --reuid=nobody --regid=nogroup --clear-groups
    step="root in another user's clone"
    chown -R nobody: "$clone"
    expect_release_refused "the clone belongs to nobody"
    ;;
  freeglut-offline)
    command -v unshare >/dev/null && unshare -n true 2>/dev/null || exit 77
    # apt-get names the machine's own archives.
    printf '#!/bin/sh\nexec /usr/bin/apt-get "$@"\n' >"$work_dir/bin/apt-get"
    status=0
    stderr=$(unshare -n env "${no_cache_named[@]}" QUORVANE_CACHE="$work_dir/cache" "$freeglut" 2>&1 >/dev/null) ||
      status=$?
    ((status == 1)) || fail "status $status, not 1, without a network: $stderr"
    [[ $(tail -n1 <<<"$stderr") == "freeglut-for-windows: the Windows gate's freeglut needs the network to be built the first time, and no archive of the machine's apt sources ("*") could be reached (apt: "*"); the other gates ran" ]] ||
      fail "the last line does not say that the network is needed: $stderr"
    [[ -z $(work_dirs) ]] || fail "it left: $(work_dirs)"
    ;;
  freeglut-no-space)
    command -v unshare >/dev/null || exit 77
    mkdir "$work_dir/small"
    status=0
    stderr=$(unshare -m sh -c 'mount -t tmpfs -o size=1m tmpfs "$1" && shift && exec env "$@"' sh "$work_dir/small" \
      "${no_cache_named[@]}" QUORVANE_CACHE="$work_dir/small/cache" "$freeglut" 2>&1 >/dev/null) || status=$?
    ((status == 1)) || fail "status $status, not 1, with no room: $stderr"
    [[ $stderr == "freeglut-for-windows: no space left on $work_dir/small/cache/freeglut-windows: freeglut's build needs about "*" MB there, and "*" kB are free; make room, or set QUORVANE_CACHE to a directory with room" ]] ||
      fail "not the one line that there is no space: $stderr"
    ;;
  freeglut-given-sources)
    sources=$work_dir/sources
    mkdir -p "$sources"
    names=$(sed -n 's/^  "\(freeglut_[^ ]*\) [0-9a-f]\{64\}"$/\1/p' "$freeglut")
    [[ $(wc -l <<<"$names") == 3 ]] || fail "expected three pinned files in $freeglut, found: $names"
    while read -r name; do echo "not $name" >"$sources/$name"; done <<<"$names"
    run "$freeglut" "${no_cache_named[@]}" QUORVANE_CACHE="$work_dir/cache" QUORVANE_FREEGLUT_SOURCES="$sources" --
    ((status == 1)) || fail "status $status, not 1: $stderr"
    [[ $(tail -n1 <<<"$stderr") == *"$sources/$(head -n1 <<<"$names") (QUORVANE_FREEGLUT_SOURCES) is missing or its SHA-256 is not "* ]] ||
      fail "the last line does not name the file and its sum: $stderr"
    [[ -z $(calls apt-get) ]] || fail "it fetched: apt-get was called as $(calls apt-get)"
    ;;
  release-files)
    [[ $(. /etc/os-release && echo "${VERSION_CODENAME:-}")/$(dpkg --print-architecture) == bookworm/amd64 ]] ||
      { echo "tools/release makes releases on Debian 12 amd64 alone: skipped"; exit 77; }
    release_stand_ins
    commit_clone
    files=$clone/build/release-files
    step="a release"
    run "$clone/tools/release"
    ((status == 0)) || fail "[$step] status $status: $stderr"
    listed=$(cd "$files" && LC_ALL=C ls | tr '\n' ' ')
    [[ $listed == "SHA256SUMS quorvane-9.8.7-win64.zip quorvane_9.8.7.dsc quorvane_9.8.7.tar.xz quorvane_9.8.7_amd64.buildinfo quorvane_9.8.7_amd64.deb quorvane_9.8.7_arm64.buildinfo quorvane_9.8.7_arm64.deb quorvane_9.8.7_i386.buildinfo quorvane_9.8.7_i386.deb " ]] ||
      fail "[$step] build/release-files holds: $listed"
    [[ $(wc -l <"$files/SHA256SUMS") == 9 ]] || fail "[$step] SHA256SUMS is not nine lines: $(cat "$files/SHA256SUMS")"
    (cd "$files" && sha256sum --check --strict --quiet SHA256SUMS) || fail "[$step] the files are not those of SHA256SUMS"
    before=$(cd "$files" && sha256sum -- *)
    for failing in windows arm64 amd64; do
      step="the $failing step failing"
      touch "$work_dir/fail-$failing"
      run "$clone/tools/release"
      ((status == 1)) || fail "[$step] status $status, not 1: $stderr"
      [[ $(cd "$files" && sha256sum -- *) == "$before" ]] || fail "[$step] the earlier release files changed: $(ls -l "$files")"
      left=$(find "$clone/build" -maxdepth 1 -name 'release-files.new.*')
      [[ -z $left ]] || fail "[$step] its work is left: $left"
      rm "$work_dir/fail-$failing"
    done
    ;;
  release-installs)
    [[ $(. /etc/os-release && echo "${VERSION_CODENAME:-}")/$(dpkg --print-architecture) == bookworm/amd64 ]] ||
      { echo "tools/release makes releases on Debian 12 amd64 alone: skipped"; exit 77; }
    # A fresh machine: git and the foreign architectures' emulators are not installed (the
    # stand-in apt-get installs nothing, and this machine's git reads the tree).
    release_stand_ins
    commit_clone
    package_database -git -arch-test
    run "$clone/tools/release"
    ((status == 0)) || fail "status $status: $stderr"
    installs=$(calls apt-get | sed -n 's/.* install -y -q --no-install-recommends //p')
    [[ $(sed -n 1p <<<"$installs") == git ]] || fail "the first install is not of git alone, before the tree is read: $installs"
    [[ " $(sed -n 2p <<<"$installs") " == *" arch-test "* ]] ||
      fail "the emulators are not in the one install before the steps, which would each install them at once: $installs"
    (($(wc -l <<<"$installs") == 2)) || fail "not two installs: $installs"
    ;;
  *) fail "no case $case" ;;
esac
echo "the user's commands: $case checked"
