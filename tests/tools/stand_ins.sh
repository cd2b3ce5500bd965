# Sourced by the checks of the user's commands (tools/run, tools/test, tools/snapshot, tools/gallery):
# stand-ins in the work directory, on PATH, for apt-get and cmake, which note how, by whom and where
# they were called (and whether they could make a temporary file) and stop any build (apt-get
# fails as without a network with STANDIN_APT=offline); a changed copy of this machine's package
# database that dpkg-query reads (DPKG_ADMINDIR); a stand-in id for a user other than root; and a private Xvfb.
# The caller sources prelude.sh first.

# The work directory, the stand-ins, and a calls directory that the clone's owner may write to.
make_stand_ins() {
  mkdir -p "$work_dir/bin" "$work_dir/as-user" "$work_dir/calls"
  chmod 755 "$work_dir" "$work_dir/bin" "$work_dir/as-user"
  chmod 1777 "$work_dir/calls"
  local tool
  for tool in apt-get cmake; do
    cat >"$work_dir/bin/$tool" <<EOF
#!/bin/sh
echo "\$*" >>"$work_dir/calls/$tool"
echo "\$(id -u) \$(pwd)" >>"$work_dir/calls/$tool.by"
if t=\$(mktemp 2>/dev/null); then rm -f "\$t"; else echo "\$(id -u) TMPDIR=\${TMPDIR:-}" >>"$work_dir/calls/$tool.no-tmp"; fi
[ -z "\${CCACHE_DIR:-}" ] || mkdir -p "\$CCACHE_DIR" 2>/dev/null || echo "\$(id -u) CCACHE_DIR=\$CCACHE_DIR" >>"$work_dir/calls/$tool.no-cache"
[ "\$1" != --preset ] || exit 97
EOF
  done
  # STANDIN_APT=offline: apt-get fails to download, as apt does without a network.
  cat >>"$work_dir/bin/apt-get" <<'EOF'
if [ "${STANDIN_APT:-}" = offline ]; then
  echo "Err:1 http://archive.invalid/debian bookworm InRelease"
  echo "  Temporary failure resolving 'archive.invalid'"
  case " $* " in
    *" install "*) echo "E: Failed to fetch http://archive.invalid/debian/pool/main/c/cmake/cmake_1_amd64.deb  Temporary failure resolving 'archive.invalid'"; exit 100 ;;
  esac
  echo "W: Some index files failed to download. They have been ignored, or old ones used instead."
fi
EOF
  printf '#!/bin/sh\n[ "$1" = -u ] && echo 1000 || exec /usr/bin/id "$@"\n' >"$work_dir/as-user/id"
  chmod 755 "$work_dir"/bin/* "$work_dir/as-user/id"
  export PATH="$work_dir/bin:$PATH"
  [[ $(command -v apt-get) == "$work_dir/bin/apt-get" ]] || fail "the stand-in apt-get is not the one found"
}

calls() { cat "$work_dir/calls/$1" 2>/dev/null || true; }
# Who called the stand-in and from where, "UID DIRECTORY" a line.
callers() { cat "$work_dir/calls/$1.by" 2>/dev/null || true; }

# Makes dpkg-query read this machine's package database with changes: "-NAME" leaves package NAME
# out, "hold:NAME" marks it held ("hold ok installed"), "+NAME" adds it as installed where this
# machine lacks it.
package_database() {
  mkdir -p "$work_dir/dpkg"
  local change removed=() held=() added=()
  for change in "$@"; do
    case $change in
      -*) removed+=("${change#-}") ;;
      hold:*) held+=("${change#hold:}") ;;
      +*) added+=("${change#+}") ;;
    esac
  done
  REMOVED="${removed[*]}" HELD="${held[*]}" ADDED="${added[*]}" perl -00 -ne '
    my ($name) = /^Package: (\S+)$/m;
    $seen{$name} = 1;
    next if grep { $_ eq $name } split " ", $ENV{REMOVED};
    s/^Status: install ok installed$/Status: hold ok installed/m if grep { $_ eq $name } split " ", $ENV{HELD};
    print;
    END {
      print "Package: $_\nStatus: install ok installed\nVersion: 1\nArchitecture: all\nMaintainer: none\nDescription: stand-in\n\n" for grep { !$seen{$_} } split " ", $ENV{ADDED};
    }' /var/lib/dpkg/status >"$work_dir/dpkg/status"
  export DPKG_ADMINDIR="$work_dir/dpkg"
}

# Starts a private Xvfb with the given extra arguments; sets display to its name (":N") and
# display_number, and stops it when the check ends (and removes $remove_at_end, if set).
start_xvfb() {
  rm -f "$work_dir/display"
  Xvfb -displayfd 3 -screen 0 64x64x24 "$@" 3>"$work_dir/display" 2>/dev/null &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null || true; [[ -z ${remove_at_end:-} ]] || rm -rf "$remove_at_end"' EXIT
  local _
  for _ in $(seq 100); do
    [[ -s $work_dir/display ]] && break
    sleep 0.1
  done
  [[ -s $work_dir/display ]] || fail "Xvfb did not start"
  display_number=$(cat "$work_dir/display")
  display=:$display_number
}

# Runs COMMAND (a path) with the environment settings before "--" and the arguments after it;
# sets status, stdout and stderr.
run() {
  local command=$1 settings=()
  shift
  while (($# > 0)) && [[ $1 != -- ]]; do
    settings+=("$1")
    shift
  done
  (($# == 0)) || shift
  rm -f "$work_dir"/calls/*
  status=0
  env "${settings[@]}" "$command" "$@" >"$work_dir/stdout" 2>"$work_dir/stderr" </dev/null || status=$?
  stdout=$(cat "$work_dir/stdout")
  stderr=$(cat "$work_dir/stderr")
}
