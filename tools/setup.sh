# Sourced by tools/run, tools/test, tools/snapshot and tools/gallery: the project's Debian package
# lists, the installer that brings in the missing ones, the configuring of a gate's build tree, the
# switch to the clone's owner when root runs in someone else's clone, the check that an X display
# answers, and the lock that lets one tools/run, tools/test or tools/snapshot at a time use a
# clone's build trees.
# Tests replace apt-get, dpkg-query (or its DPKG_ADMINDIR) and id on PATH; nothing in the
# environment changes what is installed.

# The same names on Debian 12 and 13; a package that only one release has would say so here.
# What building the viewer and its package needs is the package's Build-Depends in
# debian/control (the tests' own marked <!nocheck>), read by build_depends below, with
# build-essential, which Debian's packages never name; what the viewer needs to run besides
# (libgl1-mesa-dri: Mesa's drivers; x11-utils: xdpyinfo, with which tools/run asks the X display
# whether it answers) is named here.
build_depends() {
  local control
  control=$(dirname -- "${BASH_SOURCE[0]}")/../debian/control
  [[ -f $control ]] || { echo "tools/setup.sh: no $control, whose Build-Depends it reads" >&2; return 1; }
  # The field's lines; each relation's first alternative without its version, architectures,
  # build profiles or :any; debhelper-compat is what debhelper provides.
  awk '/^Build-Depends:/ { field = 1; sub(/^Build-Depends:/, ""); print; next }
       field && /^[ \t]/ { print; next }
       { field = 0 }' "$control" | tr ',' '\n' |
    sed -E 's/\|.*//; s/\([^)]*\)//g; s/\[[^]]*\]//g; s/<[^>]*>//g; s/:any//' |
    tr -d ' \t' | sed -E 's/^debhelper-compat$/debhelper/' | grep -v '^$'
}
mapfile -t release_packages < <(build_depends)
release_packages+=(build-essential x11-utils libgl1-mesa-dri)

# What the tests, the quality gates, the snapshot tool and the Debian package's checks need besides
# (lintian, blhc, appstreamcli (appstream), autopkgtest and piuparts check the package; mmdebstrap: the gates that run
# the suite in a fresh Debian 13 or unstable system; ccache and ninja-build: the compiler cache
# and the build tool of the test and Windows presets; mesa-vulkan-drivers: lavapipe, under which Mesa's zink runs the suite by hand, see
# CONTRIBUTING.md; strace and apitrace: the contract tests' record of the program's system calls
# and GL calls; libfaketime: their clock that runs an hour a second; librapidcheck-dev: the
# explorer's state-machine testing).
test_packages=(
  xvfb mesa-vulkan-drivers
  groff-base file lintian blhc appstream autopkgtest piuparts desktop-file-utils
  git clang clang-format clang-tidy valgrind mmdebstrap ccache ninja-build strace apitrace
  libfaketime librapidcheck-dev
)

# What the Windows zip and its gate need besides: the MinGW-w64 cross compiler (windres too),
# icoutils to make the program's icon and read its resources back, xmllint (libxml2-utils) to read
# its manifest, Info-ZIP's zip, and unzip and 64-bit Wine to run the zip's program (dpkg-source,
# for Debian's freeglut sources, comes with build-essential).
windows_packages=(
  g++-mingw-w64-x86-64-win32 icoutils libxml2-utils zip unzip wine wine64
)

# What the gates of another architecture (debian-arm64, debian-i386) need besides: arch-test, with
# which mmdebstrap and the gate ask whether this machine runs that architecture's programs, and
# qemu-user-static with binfmt-support, which run them where the kernel cannot.
foreign_arch_packages=(arch-test qemu-user-static binfmt-support)

# The names that installed packages answer to: each installed package (held ones too: the status
# "hold ok installed") and every name that it provides, one a line.
installed_names() {
  dpkg-query -W -f='${db:Status-Status} ${Package} ${Provides}\n' 2>/dev/null |
    awk '$1 == "installed" {
      sub(/^installed /, "")
      gsub(/\([^)]*\)/, "")
      gsub(/,/, " ")
      for (i = 1; i <= NF; i++) print $i
    }'
}

is_root() { [[ $(id -u) == 0 ]]; }

# Configures the build tree DIR with `cmake ARGS...`; afresh (--fresh) where an older checkout
# made DIR with another generator than the presets' Ninja, which CMake refuses to configure in
# place. The gates' trees are tools/test's own.
# Usage: configure_tree DIR ARGS...
configure_tree() {
  local dir=$1 fresh=()
  shift
  if [[ -f $dir/CMakeCache.txt ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' -- "$dir/CMakeCache.txt"; then
    fresh=(--fresh)
  fi
  cmake "$@" "${fresh[@]}"
}

# The installer's downloads are bounded: apt gives up on a mirror that has not answered within
# 15 s (each of 2 tries), and `timeout` ends the fetch of the package indexes after 2 minutes (a
# mirror that accepts and never answers would hold each index for a minute) and the install after
# 15.
apt_bounds=(-o Acquire::http::Timeout=15 -o Acquire::https::Timeout=15 -o Acquire::ftp::Timeout=15
  -o Acquire::Retries=1)

# Runs apt-get for at most $2 seconds with the bounds and the arguments given, its output shown
# and kept in file $1.
bounded_apt_get() {
  local log=$1 seconds=$2 -
  shift 2
  set -o pipefail
  DEBIAN_FRONTEND=noninteractive timeout --foreground -k 10 "$seconds" apt-get "${apt_bounds[@]}" "$@" 2>&1 |
    tee -a -- "$log"
}

# Installs those of the given Debian packages that are not installed: as root with apt-get,
# non-interactively; as another user it prints the apt-get line to run as root and fails.
# A machine that has them all installs nothing and reads no package index. When apt cannot
# download them (no network, or no mirror answers) it fails with one line that says so.
install_missing_packages() {
  local missing=() package
  local -A installed=()
  while read -r package; do installed[$package]=1; done < <(installed_names)
  for package in "$@"; do
    [[ -v "installed[$package]" ]] && continue
    missing+=("$package")
    installed[$package]=listed # once, where two lists name it
  done
  ((${#missing[@]} > 0)) || return 0

  if is_root; then
    echo "Installing ${#missing[@]} missing Debian packages: ${missing[*]}" >&2
    local log status=0 reason
    log=$(mktemp) || return 1
    { bounded_apt_get "$log" 120 update -q &&
      bounded_apt_get "$log" 900 install -y -q --no-install-recommends "${missing[@]}"; } || status=$?
    if ((status != 0)); then
      reason=$(grep -m1 -E '^E: ' "$log" || echo "apt-get ended with status $status")
      ((status != 124 && status != 137)) || reason="apt-get did not end within its bound: no answer"
      [[ $reason != *"Failed to fetch "*"  "* ]] || reason=${reason#*Failed to fetch * }
      reason=${reason#E: }
      if grep -qE 'Temporary failure resolving|Could not (connect|resolve)|Network is unreachable|Connection (failed|timed out)|[Tt]imed? ?out' "$log"; then
        echo "tools/${0##*/}: the missing Debian packages (${missing[*]}) need the network, which apt could not reach (${reason# }): run this again once it can" >&2
      else
        echo "tools/${0##*/}: apt-get could not install the missing Debian packages (${missing[*]}): ${reason# }" >&2
      fi
    fi
    rm -f -- "$log"
    return "$status"
  else
    echo "These Debian packages are missing. Install them as root (for example with sudo) and run this again:" >&2
    echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
    return 1
  fi
}

# Run as root in a clone that belongs to another user (the packages being installed by now), runs
# the rest of the calling script as that user, so that everything it builds or writes in the clone
# stays theirs: it re-executes SCRIPT with ARGS as the clone's owner, with the owner's HOME, and
# does not return. Otherwise it returns and the script goes on as it is. A uid without a passwd
# entry (a host's folder in a container) goes on with no supplementary groups and HOME=/, as
# container runtimes give it; root's TMPDIR goes with it only if the owner may write there. A
# clone that the owner cannot reach is refused in one line.
# Usage: continue_as_clone_owner CLONE_DIR SCRIPT [ARGS...]
continue_as_clone_owner() {
  local clone=$1 command owner group entry name home groups=(--clear-groups) settings=() unset=() reach
  command=tools/$(basename -- "$2")
  shift
  is_root || return 0
  owner=$(stat -c %u -- "$clone")
  group=$(stat -c %g -- "$clone")
  ((owner != 0)) || return 0
  entry=$(getent passwd "$owner") || entry=
  IFS=: read -r name _ _ _ _ home _ <<<"$entry"
  [[ -z $name ]] || { groups=(--init-groups); settings=(USER="$name" LOGNAME="$name"); }
  local as_owner=(setpriv --reuid="$owner" --regid="$group" "${groups[@]}" --)
  reach=$("${as_owner[@]}" sh -c 'cd -- "$1" 2>/dev/null || echo clone
    [ -z "$2" ] || { [ -d "$2" ] && [ -w "$2" ] && [ -x "$2" ]; } || echo tmpdir' sh "$clone" "${TMPDIR:-}")
  if [[ $reach == *clone* ]]; then
    echo "$command: the clone belongs to ${name:-user $owner}, who cannot reach it at $clone: let them into the folders above it (chmod o+x), or move the clone where they can reach it" >&2
    exit 1
  fi
  [[ $reach != *tmpdir* ]] || unset=(-u TMPDIR)
  echo "$command: the clone belongs to ${name:-user $owner}; going on as ${name:-that user}" >&2
  exec env "${unset[@]}" HOME="${home:-/}" "${settings[@]}" "${as_owner[@]}" "$@"
}

# How long tools/run waits for the X server to answer before it calls the display silent.
display_wait_seconds=5

# Whether the X display that a GLUT program would open answers: Xlib itself (through xdpyinfo)
# opens the display named after -display in the given arguments (GLUT takes the last one and, as
# with -geometry, the word after it), or $DISPLAY when there is none or it is empty; it must
# finish the X handshake within display_wait_seconds. Prints a one-line reason when it does not.
display_answers() {
  local display=${DISPLAY:-} named=
  while (($# > 0)); do
    case $1 in
      -display)
        (($# >= 2)) || { echo "-display needs a display name after it"; return 1; }
        named=$2
        shift
        ;;
      -geometry) (($# < 2)) || shift ;;
    esac
    shift
  done
  [[ -z $named ]] || display=$named
  if [[ -z $display ]]; then
    echo "DISPLAY is not set"
    return 1
  fi
  local status=0
  timeout -k 1 "$display_wait_seconds" xdpyinfo -display "$display" >/dev/null 2>&1 || status=$?
  case $status in
    0) return 0 ;;
    124 | 137) echo "the X server of display ${display@Q} did not answer within $display_wait_seconds s" ;;
    127) echo "xdpyinfo (Debian package x11-utils), with which the display is asked, is not installed" ;;
    *)
      if [[ -n ${display%:*} && ${display%:*} != unix ]] && loopback_down; then
        echo "Xlib cannot open display ${display@Q}, a display over TCP, and this machine's loopback interface (lo) is down, as in a network namespace of its own (unshare -n)"
      else
        echo "Xlib cannot open display ${display@Q}"
      fi
      ;;
  esac
  return 1
}

# Whether the loopback interface is down: a connection to 127.0.0.1 finds no network (where it
# is up, the port, discard's, refuses it or answers).
loopback_down() {
  [[ $( (exec 3<>/dev/tcp/127.0.0.1/9) 2>&1) == *"Network is unreachable"* ]]
}

# Holds this tree's build lock, build/.lock, until the calling script and its children have ended,
# first waiting, with one line, while another command that builds holds it: tools/run, tools/test
# and tools/snapshot share the build trees. Refuses in one line a tree it cannot write to. Takes
# the top of the tree.
hold_build_lock() {
  local path unwritable=
  for path in "$1/build/.lock" "$1/build" "$1"; do
    [[ -e $path ]] || continue
    [[ -w $path ]] || unwritable=$path
    break
  done
  if [[ -n $unwritable ]]; then
    echo "tools/${0##*/}: $(id -un 2>/dev/null || id -u) cannot write to $unwritable, and it builds there (a read-only clone, or another user's): run it in a clone that you can write to" >&2
    return 1
  fi
  mkdir -p "$1/build" && exec {quorvane_build_lock}>>"$1/build/.lock" || return 1
  flock -n "$quorvane_build_lock" && return 0
  echo "Waiting for the other tools/test, tools/run or tools/snapshot in $1 to end (it holds $1/build/.lock)" >&2
  flock "$quorvane_build_lock"
}
