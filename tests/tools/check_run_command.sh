#!/usr/bin/env bash
# Checks tools/run's set-up on this machine (and the installer's, which the other commands share)
# without installing or building anything, in a copy of tools/: apt-get and cmake are stand-ins
# that note their arguments, dpkg-query reads a changed copy of the package database, and a
# private Xvfb is the display that answers.
# Usage: check_run_command.sh SOURCE_DIR WORK_DIR CASE, with CASE one of
#   everything-installed  the machine has every package: nothing is installed, the build starts
#   missing-as-user       a package is missing, as a user other than root: the apt-get line, failure
#   missing-as-root       a package is missing, as root: apt-get installs just that one, each
#                         download bounded, then the build
#   missing-offline       the same without a network: one line that says the network is needed
#   held-or-provided      held packages, and the real packages behind the old names: nothing missing
#   settings-ignored      no setting in the environment changes what root installs
#   no-display            no display, or one that does not answer: one line, failure, no build
#   display-names         the display names that Xlib opens start the build, the others one line
#                         (with the loopback down, the TCP names are refused in one line naming it)
#   loopback-down         with the loopback down, a TCP display name is refused in one line that
#                         says so
#   build-only            --build-only builds without a display and starts nothing
#   named-twice           a missing package that two lists name is in the apt-get line once
#   build-lock            while another command holds the tree's build lock, it waits with one line
#                         and builds after
source "$(dirname -- "$(readlink -f -- "$0")")/prelude.sh" source_dir "$@"
source "$(dirname -- "$(readlink -f -- "$0")")/stand_ins.sh"

make_stand_ins
start_xvfb -nolisten tcp
mkdir "$work_dir/tree"
cp -R "$source_dir/tools" "$source_dir/debian" "$work_dir/tree/"
tools_run=$work_dir/tree/tools/run

# The build started when cmake was asked to configure the release preset (the stand-in stops it).
expect_build_started() {
  ((status == 97)) || fail "$1: tools/run ended with status $status before the build: $stderr"
  [[ $(calls cmake | head -n1) == "--preset release" ]] || fail "$1: cmake was called as '$(calls cmake)'"
}

# tools/run's own lines on stderr: bash's warning about an uninstalled locale is bash's.
own_lines() { grep -v 'bash: warning: setlocale: ' <<<"$stderr" || true; }

# Refused in one line that names the ways on, with nothing installed or built.
expect_refused_in_one_line() {
  ((status == 1)) || fail "[$1] tools/run ended with status $status without a display"
  (($(own_lines | wc -l) == 1)) || fail "[$1] not one line: $stderr"
  local hint
  for hint in "desktop session" "ssh -X" "--build-only" "tools/snapshot"; do
    grep -qF -- "$hint" <<<"$stderr" || fail "[$1] the line does not mention $hint: $stderr"
  done
  [[ -z $(calls apt-get)$(calls cmake) ]] || fail "[$1] apt-get or cmake was called"
}

case $case in
  everything-installed)
    run "$tools_run" DISPLAY="$display"
    expect_build_started "$case"
    [[ -z $(calls apt-get) ]] || fail "apt-get was called: $(calls apt-get)"
    ;;
  missing-as-user)
    package_database -cmake
    run "$tools_run" DISPLAY="$display" PATH="$work_dir/as-user:$PATH"
    ((status != 0)) || fail "tools/run succeeded with a package missing"
    grep -qx "  apt-get install --no-install-recommends cmake" <<<"$stderr" ||
      fail "no apt-get line for just the missing package in: $stderr"
    grep -qi 'as root' <<<"$stderr" || fail "does not say that root must install: $stderr"
    [[ -z $(calls apt-get)$(calls cmake) ]] || fail "apt-get or cmake was called: $(calls apt-get) $(calls cmake)"
    ;;
  missing-as-root)
    ((EUID == 0)) || { echo "not root: skipped"; exit 77; }
    package_database -cmake
    run "$tools_run" DISPLAY="$display"
    expect_build_started "$case"
    bounds='-o Acquire::http::Timeout=15 -o Acquire::https::Timeout=15 -o Acquire::ftp::Timeout=15 -o Acquire::Retries=1'
    expected="$bounds update -q"$'\n'"$bounds install -y -q --no-install-recommends cmake"
    [[ $(calls apt-get) == "$expected" ]] || fail "apt-get was called as: $(calls apt-get)"
    ;;
  missing-offline)
    ((EUID == 0)) || { echo "not root: skipped"; exit 77; }
    package_database -cmake
    run "$tools_run" DISPLAY="$display" STANDIN_APT=offline
    ((status != 0)) || fail "tools/run went on without the missing package"
    [[ -z $(calls cmake) ]] || fail "tools/run built without the missing package: $(calls cmake)"
    [[ $(own_lines | tail -n1) == "tools/run: the missing Debian packages (cmake) need the network, which apt could not reach (Temporary failure resolving 'archive.invalid'): run this again once it can" ]] ||
      fail "tools/run does not end saying that the network is needed: $stderr"
    ;;
  held-or-provided)
    # Held packages are installed; pkgconf provides pkg-config, and libglut-dev is what the old
    # name freeglut3-dev stood for. The old names' own (transitional) packages are left out.
    package_database hold:cmake hold:g++ -pkg-config -freeglut3-dev
    run "$tools_run" DISPLAY="$display"
    expect_build_started "$case"
    [[ -z $(calls apt-get) ]] || fail "apt-get was called: $(calls apt-get)"
    [[ -z $stderr ]] || fail "tools/run said: $stderr"
    ;;
  settings-ignored)
    run "$tools_run" DISPLAY="$display" QUORVANE_SETUP_AS_USER=1 \
      QUORVANE_SETUP_PACKAGES='-oDPkg::Pre-Invoke::=touch${IFS}'"$work_dir"'/touched hello'
    expect_build_started "$case"
    [[ -z $(calls apt-get) ]] || fail "apt-get was called: $(calls apt-get)"
    ;;
  no-display)
    # Unset; a display where nothing answers; a socket left over from a server that has gone; a
    # -display argument that overrides DISPLAY; a listener that never says a word; a stopped Xvfb.
    silent=$((5000 + RANDOM % 900))
    taken() { local i; for i in 0 1 2 3; do [[ -e /tmp/.X11-unix/X$(($1 + i)) ]] && return 0; done; return 1; }
    while taken "$silent"; do silent=$((silent + 4)); done
    stale=$((silent + 1)) mute=$((silent + 2)) stopped_number=$((silent + 3))
    perl -MSocket -e 'my $s; socket($s, AF_UNIX, SOCK_STREAM, 0) && bind($s, pack_sockaddr_un($ARGV[0])) or die "$!\n"' \
      "/tmp/.X11-unix/X$stale"
    perl -MSocket -e 'my $s; socket($s, AF_UNIX, SOCK_STREAM, 0) && bind($s, pack_sockaddr_un($ARGV[0])) && listen($s, 5) or die "$!\n";
      open(STDOUT, ">", $ARGV[1]); print "listening\n"; close STDOUT; sleep 600' "/tmp/.X11-unix/X$mute" "$work_dir/mute" &
    listener=$!
    Xvfb ":$stopped_number" -screen 0 64x64x24 -nolisten tcp 2>/dev/null &
    stopped=$!
    trap 'kill "$xvfb" "$listener" 2>/dev/null || true; kill -CONT "$stopped" 2>/dev/null; kill "$stopped" 2>/dev/null;
      rm -f "/tmp/.X11-unix/X$stale" "/tmp/.X11-unix/X$mute"' EXIT
    for _ in $(seq 100); do
      [[ -s $work_dir/mute && -S /tmp/.X11-unix/X$stopped_number ]] && break
      sleep 0.1
    done
    kill -STOP "$stopped"
    # setting | what the line says
    for entry in "-u DISPLAY|not set" "DISPLAY=:$silent|cannot open" "DISPLAY=:$stale|cannot open" \
      "DISPLAY=$display -- -display :$silent|cannot open" "DISPLAY=:$mute|did not answer" \
      "DISPLAY=:$stopped_number|did not answer"; do
      IFS='|' read -r setting says <<<"$entry"
      read -r -a words <<<"$setting"
      run "$tools_run" "${words[@]}"
      expect_refused_in_one_line "$setting"
      grep -qF "$says" <<<"$stderr" || fail "[$setting] does not say \"$says\": $stderr"
    done
    ;;
  display-names)
    # Xlib (and so GLUT) opens these as the display that listens on :N and on TCP port 6000 + N...
    kill "$xvfb"
    start_xvfb -listen tcp
    n=$display_number
    # (unix:N is left out: Debian 12's libxcb opens it on the socket, Debian 13's does not, and
    # tools/run follows the machine's own.)
    accepted=(":$n" ":0$n" ":$n.0" "localhost:$n" "[::1]:$n" "::1:$n")
    # With the loopback down (a network namespace of its own), the names over TCP are refused.
    lo_down=false
    [[ $( (exec 3<>/dev/tcp/127.0.0.1/9) 2>&1) != *"Network is unreachable"* ]] || lo_down=true
    for name in "${accepted[@]}"; do
      run "$tools_run" DISPLAY=:0.99 -- -display "$name"
      if $lo_down && [[ -n ${name%:*} ]]; then
        expect_refused_in_one_line "-display $name with the loopback down"
      else
        expect_build_started "-display $name"
      fi
    done
    run "$tools_run" DISPLAY="$display" -- -display ''
    expect_build_started "-display '' with DISPLAY set"
    run "$tools_run" DISPLAY=:0.99 -- -geometry -display -display "$display"
    expect_build_started "-geometry takes the word after it"
    # ... and refuses these, which tools/run refuses in one line, before any build.
    refused=(":$n.5" "tcp/:$n" $':'"$n"$'\n' ":99999" "$n" "")
    for name in "${refused[@]}"; do
      run "$tools_run" DISPLAY="$display" -- -display "$name"
      [[ -z $name ]] || expect_refused_in_one_line "-display ${name@Q}"
      run "$tools_run" DISPLAY="$name"
      expect_refused_in_one_line "DISPLAY=${name@Q}"
    done
    run "$tools_run" DISPLAY="$display" -- -display
    expect_refused_in_one_line "-display with no name"
    run "$tools_run" DISPLAY=":$n.5" LC_ALL=xx_YY.UTF-8
    expect_refused_in_one_line "a locale that is not installed"
    ;;
  loopback-down)
    # In a network namespace of its own, whose loopback is down: the TCP names of a display that
    # listens on TCP are refused, the line naming the loopback.
    command -v unshare >/dev/null && unshare -n true 2>/dev/null || exit 77
    kill "$xvfb"
    start_xvfb -listen tcp
    printf '#!/bin/sh\nexec unshare -n "%s" "$@"\n' "$tools_run" >"$work_dir/bin/offline-run"
    chmod 755 "$work_dir/bin/offline-run"
    for name in "localhost:$display_number" "[::1]:$display_number"; do
      run "$work_dir/bin/offline-run" DISPLAY=:0.99 -- -display "$name"
      expect_refused_in_one_line "-display $name"
      grep -qF "Xlib cannot open display ${name@Q}, a display over TCP, and this machine's loopback interface (lo) is down" <<<"$stderr" ||
        fail "[-display $name] the line does not say that the loopback is down: $stderr"
    done
    ;;
  build-only)
    run "$tools_run" -u DISPLAY -- --build-only
    expect_build_started "$case"
    run "$tools_run" -u DISPLAY -- --build-only -geometry +0+0
    ((status == 2)) && [[ -z $(calls cmake) ]] || fail "--build-only with viewer arguments: status $status, $stderr"
    ;;
  named-twice)
    # The copy's windows list names a package of the test list too; every other package of the
    # lists is there, whether or not this machine has it.
    echo 'windows_packages+=(lintian)' >>"$work_dir/tree/tools/setup.sh"
    others=$(source "$work_dir/tree/tools/setup.sh" &&
      printf '+%s\n' "${release_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}" | grep -vx '+lintian')
    # shellcheck disable=SC2086 # one package a word
    package_database -lintian $others
    run "$work_dir/tree/tools/test" PATH="$work_dir/as-user:$PATH" -- windows
    ((status != 0)) || fail "tools/test succeeded with a package missing"
    [[ $(grep '^  apt-get' <<<"$stderr") == "  apt-get install --no-install-recommends lintian" ]] ||
      fail "the apt-get line is not for lintian once: $stderr"
    ;;
  build-lock)
    mkdir -p "$work_dir/tree/build"
    rm -f "$work_dir/calls"/*
    # Another command that builds: it holds the lock until its FIFO is written to.
    mkfifo "$work_dir/release"
    sh -c 'exec 9>>"$1" && flock 9 && echo held >"$2" && read -r _ <"$3"' sh \
      "$work_dir/tree/build/.lock" "$work_dir/held" "$work_dir/release" &
    holder=$!
    trap 'kill "$xvfb" "$holder" "${waiting:-}" 2>/dev/null || true' EXIT
    for _ in $(seq 300); do [[ -s $work_dir/held ]] && break; sleep 0.1; done
    [[ -s $work_dir/held ]] || fail "the other command did not take the lock"
    "$tools_run" --build-only >"$work_dir/stdout" 2>"$work_dir/stderr" </dev/null &
    waiting=$!
    for _ in $(seq 300); do
      grep -q "^Waiting for " "$work_dir/stderr" || ! kill -0 "$waiting" 2>/dev/null && break
      sleep 0.1
    done
    grep -q "^Waiting for the other tools/test, tools/run or tools/snapshot in $work_dir/tree to end" "$work_dir/stderr" ||
      fail "tools/run does not say that it waits: $(cat "$work_dir/stderr")"
    [[ -z $(calls cmake) ]] || fail "tools/run built while the other command held the lock"
    echo >"$work_dir/release"
    wait "$holder"
    status=0
    wait "$waiting" || status=$?
    stderr=$(cat "$work_dir/stderr")
    expect_build_started "$case"
    (($(own_lines | wc -l) == 1)) || fail "more than the one line while it waited: $stderr"
    ;;
  *) fail "no case $case" ;;
esac
echo "tools/run: $case checked"
