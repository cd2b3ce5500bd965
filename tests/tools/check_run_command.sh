#!/usr/bin/env bash
# Checks tools/run's set-up on this machine without installing or building anything: apt-get and
# cmake are stand-ins that note their arguments, and a private Xvfb is the display that answers.
# Usage: check_run_command.sh SOURCE_DIR WORK_DIR CASE, with CASE one of
#   everything-installed  the machine has every package: nothing is installed, the build starts
#   missing-as-user       a package is missing, as a user other than root: the apt-get line, failure
#   missing-as-root       a package is missing, as root: apt-get installs just that one, then the build
#   no-display            no display or one that does not answer: one line, failure, no build
set -euo pipefail
source_dir=$1
work_dir=$2
case=$3

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work_dir"
mkdir -p "$work_dir/bin"
for tool in apt-get cmake; do
  printf '#!/bin/sh\necho "$*" >>"%s/%s.calls"\n[ "$1" != --preset ] || exit 97\n' "$work_dir" "$tool" >"$work_dir/bin/$tool"
  chmod +x "$work_dir/bin/$tool"
done
export PATH="$work_dir/bin:$PATH"
[[ $(command -v apt-get) == "$work_dir/bin/apt-get" ]] || fail "the stand-in apt-get is not the one found"
unset QUORVANE_SETUP_PACKAGES QUORVANE_SETUP_AS_USER

calls() { cat "$work_dir/$1.calls" 2>/dev/null || true; }

Xvfb -displayfd 3 -screen 0 64x64x24 -nolisten tcp 3>"$work_dir/display" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [[ -s $work_dir/display ]] && break
  sleep 0.1
done
[[ -s $work_dir/display ]] || fail "Xvfb did not start"
display=:$(cat "$work_dir/display")

# Runs tools/run with the environment settings before "--" and the arguments after it; keeps
# its status and its error output.
run() {
  local settings=()
  while (($# > 0)) && [[ $1 != -- ]]; do
    settings+=("$1")
    shift
  done
  (($# == 0)) || shift
  rm -f "$work_dir"/*.calls
  status=0
  env "${settings[@]}" "$source_dir/tools/run" "$@" 2>"$work_dir/stderr" >/dev/null || status=$?
  stderr=$(cat "$work_dir/stderr")
}

# The build started when cmake was asked to configure the release preset (the stand-in stops it).
expect_build_started() {
  ((status == 97)) || fail "tools/run ended with status $status before the build: $stderr"
  [[ $(calls cmake | head -n1) == "--preset release" ]] || fail "cmake was called as '$(calls cmake)'"
}

absent=quorvane-absent-package
case $case in
  everything-installed)
    run DISPLAY="$display"
    expect_build_started
    [[ -z $(calls apt-get) ]] || fail "apt-get was called: $(calls apt-get)"
    ;;
  missing-as-user)
    run DISPLAY="$display" QUORVANE_SETUP_PACKAGES="cmake $absent" QUORVANE_SETUP_AS_USER=1
    ((status != 0)) || fail "tools/run succeeded with a package missing"
    grep -qx "  apt-get install --no-install-recommends $absent" <<<"$stderr" ||
      fail "no apt-get line for just the missing package in: $stderr"
    grep -qi 'as root' <<<"$stderr" || fail "does not say that root must install: $stderr"
    [[ -z $(calls apt-get)$(calls cmake) ]] || fail "apt-get or cmake was called: $(calls apt-get) $(calls cmake)"
    ;;
  missing-as-root)
    ((EUID == 0)) || { echo "not root: skipped"; exit 77; }
    run DISPLAY="$display" QUORVANE_SETUP_PACKAGES="cmake $absent"
    expect_build_started
    expected=$'update -q\ninstall -y -q --no-install-recommends '"$absent"
    [[ $(calls apt-get) == "$expected" ]] || fail "apt-get was called as: $(calls apt-get)"
    ;;
  no-display)
    # Unset, a display where nothing answers, one whose socket is left over from a server that
    # has gone, and a -display argument that overrides DISPLAY.
    silent=$((5000 + RANDOM % 900))
    while [[ -e /tmp/.X11-unix/X$silent || -e /tmp/.X11-unix/X$((silent + 1)) ]]; do silent=$((silent + 2)); done
    stale=$((silent + 1))
    perl -MSocket -e 'my $s; socket($s, AF_UNIX, SOCK_STREAM, 0) && bind($s, pack_sockaddr_un($ARGV[0])) or die "$!\n"' \
      "/tmp/.X11-unix/X$stale"
    trap 'kill "$server" 2>/dev/null || true; rm -f "/tmp/.X11-unix/X$stale"' EXIT
    for setting in "-u DISPLAY" "DISPLAY=:$silent" "DISPLAY=:$stale" "DISPLAY=$display -- -display :$silent"; do
      read -r -a words <<<"$setting"
      run "${words[@]}"
      ((status != 0)) || fail "[$setting] tools/run succeeded without a display"
      (($(wc -l <<<"$stderr") == 1)) || fail "[$setting] not one line: $stderr"
      for hint in "desktop session" "ssh -X" "tools/snapshot"; do
        grep -qF "$hint" <<<"$stderr" || fail "[$setting] the line does not mention $hint: $stderr"
      done
      [[ -z $(calls apt-get)$(calls cmake) ]] || fail "[$setting] apt-get or cmake was called"
    done
    ;;
  *) fail "no case $case" ;;
esac
echo "tools/run: $case checked"
