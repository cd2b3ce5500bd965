# Sourced by tools/run and tools/test: the project's Debian package lists, the installer that
# brings in the missing ones, and the check that an X display answers.
# For the tests of this file: QUORVANE_SETUP_PACKAGES replaces the list that is asked for, and
# QUORVANE_SETUP_AS_USER=1 acts as a user other than root.

# The same names on Debian 12 and 13; a package that only one release has would say so here.
# What the release build needs to build the viewer and to run it (libgl1-mesa-dri: Mesa's drivers).
release_packages=(
  cmake g++ make pkgconf gzip
  libgl-dev libglu1-mesa-dev libglut-dev libgl1-mesa-dri
)

# What the tests, the quality gates, the snapshot tool and the Debian package need besides
# (mmdebstrap: the gates that run the suite in a fresh Debian 13 or unstable system).
test_packages=(
  libx11-dev libgtest-dev libpng-dev libxtst-dev libxdamage-dev xvfb
  groff-base dpkg-dev file lintian desktop-file-utils
  git clang clang-format clang-tidy valgrind mmdebstrap
)

# Installs those of the given Debian packages that are not installed: as root with apt-get,
# non-interactively; as another user it prints the apt-get line to run as root and fails.
# A machine that has them all installs nothing and reads no package index.
install_missing_packages() {
  local wanted=("$@") missing=() package
  if [[ -n ${QUORVANE_SETUP_PACKAGES:-} ]]; then
    read -r -a wanted <<<"$QUORVANE_SETUP_PACKAGES"
  fi
  for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  ((${#missing[@]} > 0)) || return 0

  if ((EUID == 0)) && [[ ${QUORVANE_SETUP_AS_USER:-} != 1 ]]; then
    echo "Installing ${#missing[@]} missing Debian packages: ${missing[*]}" >&2
    DEBIAN_FRONTEND=noninteractive apt-get update -q &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  else
    echo "These Debian packages are missing. Install them as root (for example with sudo) and run this again:" >&2
    echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
    return 1
  fi
}

# Whether the X display that a GLUT program would open (the one after -display in the given
# arguments, or else $DISPLAY) accepts a connection: a local display on its socket in
# /tmp/.X11-unix (or the abstract one of that name), host:N on TCP port 6000 + N.
# Needs only perl-base, which every Debian system has. Prints a one-line reason when it does not.
display_answers() {
  local display=${DISPLAY:-}
  while (($# > 0)); do
    if [[ $1 == -display && $# -ge 2 ]]; then
      display=$2
      shift
    fi
    shift
  done
  if [[ -z $display ]]; then
    echo "DISPLAY is not set"
    return 1
  fi
  perl -MIO::Socket::UNIX -MIO::Socket::INET -MSocket -e '
    my $display = shift;
    my ($host, $number) = $display =~ m{^(?:[a-z]+/)?([^:/]*):(\d+)(?:\.\d+)?$}
      or do { print "DISPLAY=$display is not a display name like :0 or host:10.0\n"; exit 1 };
    my $socket = "/tmp/.X11-unix/X$number";
    if ($host eq "" || $host eq "unix") {
      for my $path ("\0$socket", $socket) {
        socket(my $s, AF_UNIX, SOCK_STREAM, 0) or next;
        exit 0 if connect($s, pack_sockaddr_un($path));
      }
      exit 0 if $host eq "" && IO::Socket::INET->new(PeerAddr => "localhost", PeerPort => 6000 + $number, Timeout => 3);
    } else {
      exit 0 if IO::Socket::INET->new(PeerAddr => $host, PeerPort => 6000 + $number, Timeout => 3);
    }
    print "nothing answers on display $display\n";
    exit 1;
  ' "$display"
}
