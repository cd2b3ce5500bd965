#!/usr/bin/env bash
# The gates debian13 and debian-unstable of tools/test: runs tools/test's other gates inside a
# fresh minbase Debian system of the release given (trixie or sid), set up as on a newcomer's
# machine (git, then the packages that tools/setup.sh installs),
# e.g. `tools/gates/debian.sh trixie`. With an architecture after it (debian-amd64, debian-arm64
# and debian-i386: `tools/gates/debian.sh bookworm arm64`), a system of that architecture, run by
# the kernel or, where it cannot, by qemu-user through binfmt_misc, runs the gcc gate alone; its
# systems are kept in RELEASE-ARCH/ (below). In each, beside the gates,
# tools/gates/clean-package.sh builds the package again in a clean minimal system and piuparts
# installs, removes and purges it there; autopkgtest then installs that .deb and runs its tests:
# the installed program draws the start picture.
# Needs root; without an architecture, on a machine of that release itself, it passes at once, for
# anyone (the machine's own gates prove it). With one it always runs: on a machine of that very
# release and architecture too, since the machine's gates build no package in a clean system.
# Its apt sources are the machine's own: each URI that a deb entry of the machine's names for its
# release (its suite, and the -updates and -security suites if it has them) serves the same suites
# of the release built, component main.
# The system is kept in /var/cache/quorvane/debian/RELEASE/systems/KEY, with KEY a hash of the
# lists and installer of tools/setup.sh, of how it is made, and of the release's package indexes
# as fetched through those sources (kept in index/), so that it is made again (with mmdebstrap,
# atomically, under the cache's lock, and synced to disk before it is moved into place) exactly
# when one of them changes. Before each use, every file that dpkg installed in it is checked
# against dpkg's own sums; a damaged system is made again, with one line that says so. It is never
# written to: each run works on an overlay of it, with the downloaded .deb files kept in
# archives/ and the compiler and clang-tidy caches of the gates inside in caches/ (bind-mounted).
# The clone (its commit and the changes not yet committed) is copied in; inside, the setup installs what is
# missing (nothing, as a rule), the versions are logged, and tools/test runs with CI=true, without
# network and without DISPLAY, so its X servers stay in there. Everything runs in a private mount
# and PID namespace, so nothing stays mounted after an interruption or a kill; what a killed run
# leaves is removed by the next, and a system no run uses is removed when another is made.
# Where root may not mount a sysfs or make device nodes (a user namespace's, as in a container),
# the systems get the machine's /sys and device nodes, bound.
# Limits: needs overlayfs on /var/cache, and the machine's sources must name its release with
# apt's usual suite names; an entry's own options (signed-by among them) are not carried over, so
# the archive must be signed with Debian's keys. Each run fetches the release's indexes, each
# download bounded; without a network (or a mirror that answers) a kept system is used as it is,
# with one line that says its indexes could not be refreshed, and with none kept the gate fails in
# one line. A new index of any package, even one that the system does not hold, makes a new
# system. A second run waits for the first's lock with one line; what a stopped or killed run
# leaves in the cache (its half-made system too) is removed once it has ended. Systems made by
# earlier versions of this script, in RELEASE/system, are left alone: remove them by hand.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)

# The gates of tools/test that run inside: its default gates but the ones that run a system. The
# windows gate's freeglut sources (one pinned version, the same on every release) are fetched
# here, outside, by tools/freeglut-for-windows --fetch into $cache/freeglut-sources, each checked
# against its SHA-256, and handed in read-only; inside, freeglut is built from them with the
# release's own cross compiler. Inside, tools/test runs only the tests whose label depends-on:...
# names the release (QUORVANE_RELEASE_DEPENDENT_ONLY): the machine's own run has given the others.
inner_gates=(format tidy clang asan windows gcc)
freeglut_sources=/var/lib/quorvane/freeglut-sources
# A system of an architecture given runs the gcc gate alone (see the top), with every test: the
# machine's own run says nothing of another architecture's, nor of another release's; the three
# Debian 12 gates are one gate of each architecture, the machine's own among them.
host_arch=$(dpkg --print-architecture 2>/dev/null) arch=${2:-}
arch_given=${arch:+true}
[[ -z $arch_given ]] || inner_gates=(gcc)
# The lists of tools/setup.sh that the system holds: those that tools/test installs for these gates.
system_lists=(release_packages test_packages)
[[ " ${inner_gates[*]} " != *" windows "* ]] || system_lists+=(windows_packages)
install_lists=install_missing_packages
for list in "${system_lists[@]}"; do install_lists+=" \"\${$list[@]}\""; done

cache_top=${QUORVANE_DEBIAN_CACHE:-/var/cache/quorvane/debian}
# The inner run says what still runs every 5 s, which the outer run's line of this gate shows.
environment=(HOME=/root USER=root LOGNAME=root TERM=dumb CI=true QUORVANE_CACHE=/var/cache/quorvane
  QUORVANE_PROGRESS_SECONDS=5 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
[[ ${inner_gates[*]} == gcc ]] || environment+=(QUORVANE_RELEASE_DEPENDENT_ONLY=true)
[[ " ${inner_gates[*]} " != *" windows "* ]] || environment+=("QUORVANE_FREEGLUT_SOURCES=$freeglut_sources")

usage() {
  echo "Usage: $0 trixie|sid [ARCHITECTURE], or $0 bookworm ARCHITECTURE" >&2
  exit 2
}

release=${1:-} arch=${arch:-$host_arch}
case $release in
  bookworm)
    [[ -n $arch_given ]] || usage
    name="Debian 12 (bookworm)"
    suffixes=("" -updates -security)
    ;;
  trixie)
    name="Debian 13 (trixie)"
    gate=debian13
    suffixes=("" -updates -security)
    ;;
  sid)
    name="Debian unstable (sid)"
    gate=debian-unstable
    suffixes=("")
    ;;
  *) usage ;;
esac
cache=$cache_top/$release
# Beside the gates (it is mostly unpacking and installing), the package is built from the clone's
# source package in a clean minimal system and piuparts installs, removes and purges it there
# (tools/gates/clean-package.sh), both from a local repository of the shared archives, mounted
# read-only at $archives; its lines are shown after the gates. Then autopkgtest
# (debian/tests/control) installs and tests that package, on the source it was built from (the
# clone's files as git has them, not the clone, whose build trees autopkgtest would copy whole), in
# the system itself (the virt server null: the system is the run's overlay, thrown away after it,
# and autopkgtest needs no network since the system holds what the tests depend on).
archives=/var/lib/quorvane/archives beside_log=/var/tmp/clean-package.log
beside_gates="tools/gates/clean-package.sh . $archives /var/tmp/clean-package"
after_what="the package's clean build and piuparts (begun beside the gates), then autopkgtest of the package that it built"
after_gates='{ status=0 && wait "$beside" || status=$? && cat '"$beside_log"' && ((status == 0)); } &&
  { deb=$(echo /var/tmp/clean-package/build-root/build/quorvane_*_'"$arch"'.deb) && [[ -f $deb ]] ||
    { echo "FAIL: the clean build left no package for '"$arch"'"; false; }; } &&
  autopkgtest "$deb" /var/tmp/clean-package/source/quorvane -- null'
# An architecture given: the gcc gate alone (see the top), in a cache of its own.
if [[ -n $arch_given ]]; then
  [[ $arch =~ ^[a-z0-9]+$ ]] || usage
  name+=" $arch" gate=debian-$arch cache+=-$arch
fi
# For tools/release: QUORVANE_PACKAGE_INTO=DIR runs no gate, but builds the binary package in the
# system from its source package (dpkg-buildpackage) and copies it, with its .buildinfo, into DIR.
if [[ -n ${QUORVANE_PACKAGE_INTO:-} ]]; then
  inner_gates=() beside_gates= after_what="the package's build by dpkg-buildpackage"
  after_gates='env -u SOURCE_DATE_EPOCH dpkg-buildpackage --build=binary -us -uc >/dev/null'
fi

# The release's sources, one "URI SUITE" a line, from the machine's own: apt names the package
# indexes of each deb entry it has (in every format of sources it reads), and the entries for the
# machine's release, or its -updates or -security suite, give the same suite of this release.
release_sources() {
  local host_codename suffix
  host_codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [[ -n $host_codename ]] || return 0
  apt-get update --print-uris -o Debug::NoLocking=1 2>/dev/null |
    sed -nE "s|^'(.+)/dists/([^/]+)/[^/]+/binary-[^/]+/Packages[^']*'.*|\1 \2|p" | sort -u |
    while read -r uri suite; do
      for suffix in "${suffixes[@]}"; do
        [[ $suite != "$host_codename$suffix" ]] || echo "$uri $release$suffix"
      done
    done
}

# Every download is bounded: apt gives up on a mirror that does not answer within
# apt_seconds (each try; apt_tries tries; for each index apt tries two files), and `timeout` ends
# the fetch of the indexes after index_seconds (a mirror that accepts and never answers: 3 suites,
# 2 files, 2 tries of 15 s would take 180 s) and the making of a system after step_seconds.
apt_seconds=15 apt_tries=2 index_seconds=120 step_seconds=900
apt_bounds=(-o "Acquire::http::Timeout=$apt_seconds" -o "Acquire::https::Timeout=$apt_seconds"
  -o "Acquire::ftp::Timeout=$apt_seconds" -o "Acquire::Retries=$((apt_tries - 1))")

# Why apt could not fetch, in a few words, from its log ($1): the cause of its first error, or,
# with none, that the step's bound ($2 seconds) ended it.
apt_failure() {
  local line
  line=$(grep -m1 '^E: ' "$1" || grep -m1 -E '^(W|Err):' "$1" || true)
  [[ $line != *"Failed to fetch "*"  "* ]] || line=${line#*Failed to fetch * }
  line=${line#E: }
  [[ -n $line ]] || line="no answer within $2 s"
  echo "${line# }"
}

# Waits for the lock on descriptor $1, saying once what it waits for ($2) when another run has it.
wait_for_lock() {
  flock -n "$1" && return 0
  echo "Waiting for $2."
  flock "$1"
}

# The system's key (see the top), from the package indexes fetched now into $cache/index. Where
# they cannot be fetched (no network, or no mirror answers), those of the last fetch are used, and
# $cache/index/refresh-failed says why.
# Runs under the cache's lock.
system_key() {
  local index=$cache/index
  mkdir -p "$index/lists/partial" "$index/cache/archives/partial"
  printf 'deb %s main\n' "${sources[@]}" >"$index/sources.list"
  local apt_options=(-o "Dir::Etc::SourceList=$index/sources.list" -o "Dir::Etc::SourceParts=$index/none"
    -o "APT::Architecture=$arch" -o "APT::Architectures=$arch"
    -o "Dir::State::Lists=$index/lists" -o "Dir::Cache=$index/cache" -o Debug::NoLocking=1
    -o APT::Sandbox::User=root -o Acquire::Languages=none)
  rm -f "$index/refresh-failed"
  timeout --foreground -k 10 "$index_seconds" apt-get -q "${apt_options[@]}" "${apt_bounds[@]}" update --error-on=any \
    >"$index/update.log" 2>&1 || apt_failure "$index/update.log" "$index_seconds" >"$index/refresh-failed"
  local indexes=()
  mapfile -t indexes < <(find "$index/lists" -maxdepth 1 -type f -name '*_Packages*' | sort)
  if ((${#indexes[@]} == 0)); then
    [[ -e $index/refresh-failed ]] && needs_network "$(cat "$index/refresh-failed")"
    echo "$gate: apt fetched no package index of $name through the machine's apt sources." >&2
    return 1
  fi
  {
    (source "$here/tools/setup.sh" && declare -p "${system_lists[@]}" &&
      declare -f installed_names install_missing_packages)
    declare -f build_system mount_system
    printf '%s\n' "$arch" "${sources[@]}"
    for file in "${indexes[@]}"; do /usr/lib/apt/apt-helper cat-file "$file" | sha256sum; done
  } | sha256sum | cut -c1-16
}

# Makes the system of the key $1 into $cache/systems/$1, unless it is there: mmdebstrap's minbase
# with git, and then tools/setup.sh's installer run inside it, as a newcomer runs it. Runs under
# the cache's lock, in the private mount namespace; the run's temporary tree ($2) is removed by
# the run that made it, or by the next one if it was killed.
build_system() {
  local key=$1 new=$2 made
  local system=$cache/systems/$key damage refresh_failed=
  [[ ! -e $cache/index/refresh-failed ]] || refresh_failed=$(cat "$cache/index/refresh-failed")
  if [[ -d $system ]]; then
    made=$(cat "$system.built" 2>/dev/null || echo "at an unknown time")
    damage=$(system_damage "$system")
    if [[ -z $damage ]]; then
      if [[ -n $refresh_failed ]]; then
        echo "$gate: the package indexes of $name could not be refreshed ($refresh_failed): using the kept system $system, made $made, as it is."
      else
        echo "Using the $name system $system, made $made: tools/setup.sh's lists and the release's package indexes are the same since."
      fi
      return 0
    fi
    echo "$gate: the kept system $system is damaged ($damage): making it again."
    discard_system "$system"
  fi
  [[ -z $refresh_failed ]] || needs_network "$refresh_failed"
  echo "Making a $name system in $cache/systems/$key: minbase with git, then what tools/setup.sh installs (once for these lists and package indexes)."
  mkdir -p "$new/tmp" "$cache/systems"
  # mmdebstrap's temporary files (its gpghome among them) go with the run's tree.
  local entries=() source
  for source in "${sources[@]}"; do entries+=("deb $source main"); done
  local apt_options=() option
  for option in "${apt_bounds[@]}"; do [[ $option == -o ]] || apt_options+=("--aptopt=${option%%=*} \"${option#*=}\""); done
  # mmdebstrap's own downloads (the essential packages too) join the shared archives, so that
  # they hold every package of the system: the local repository of the package's clean build.
  TMPDIR=$new/tmp timeout --foreground -k 10 "$step_seconds" mmdebstrap --quiet --variant=minbase --architectures="$arch" --include=git \
    --skip=essential/unlink --customize-hook="sync-out /var/cache/apt/archives $cache/archives" \
    "${apt_options[@]}" "$release" "$new/root" "${entries[@]}"
  root=$new/root
  mount_system
  mkdir -p "$root/tmp/quorvane/tools" "$root/tmp/quorvane/debian"
  cp "$here/tools/setup.sh" "$root/tmp/quorvane/tools/setup.sh"
  cp "$here/debian/control" "$root/tmp/quorvane/debian/control"
  in_system bash -c "source /tmp/quorvane/tools/setup.sh && $install_lists"
  rm -rf "$root/tmp/quorvane"
  # The machine's /sys, where it is bound, holds mounts that are unmounted only with it (--lazy).
  umount --recursive "$root/proc" "$root/dev/pts" "$root/dev/shm" "$root/var/cache/apt/archives"
  ! mountpoint -q "$root/dev" || umount --recursive "$root/dev"
  umount --lazy "$root/sys"
  rm -f "$root/etc/resolv.conf"
  date -u '+%Y-%m-%d %H:%M UTC' >"$new/built"
  # On disk before it is in place, so that a crash never leaves a kept system with lost files.
  sync -f "$new/root"
  mv -T "$new/built" "$cache/systems/$key.built"
  mv -T "$new/root" "$cache/systems/$key"
  sync -f "$cache/systems"
}

# The first files (up to 3) of the system at $1 that differ from what dpkg installed, by the MD5
# sums that dpkg noted for each package (what `dpkg --verify` checks), or a word on a system with
# no such sums; nothing if it is whole.
system_damage() {
  local system=$1
  [[ -n $(find "$system/var/lib/dpkg/info" -maxdepth 1 -name '*.md5sums' -print -quit 2>/dev/null) ]] ||
    { echo "it has no dpkg file sums"; return 0; }
  (cd "$system" && find var/lib/dpkg/info -maxdepth 1 -name '*.md5sums' -print0 |
    xargs -0 -r -n 32 -P "$(nproc)" sh -c 'cat -- "$@" | md5sum --quiet -c - 2>/dev/null' sh |
    sed 's|^|/|' | head -n 3 | paste -sd ';' | sed 's/;/; /g') || true
}

# Takes a damaged system out of use: removed at once if no run uses it, otherwise renamed, with
# its lock, for remove_unused_systems to remove once none does. Runs under the cache's lock.
discard_system() {
  local system=$1 aside
  exec {probe}>"$system.lock"
  if flock -n -x "$probe"; then
    rm -rf "$system" "$system.built" "$system.lock"
  else
    aside=$system-damaged-$(date +%s)
    mv -T "$system" "$aside" && mv -T "$system.lock" "$aside.lock"
    rm -f "$system.built"
  fi
  exec {probe}>&-
}

# Fails in one line: the system cannot be made without the network ($1: apt's reason).
needs_network() {
  echo "$gate: the ${name% (*} system needs the network to be made; the other gates ran (apt: $1)." >&2
  exit 1
}

# Removes the systems of other keys that no run uses (a run holds its system's lock shared).
# Runs under the cache's lock.
remove_unused_systems() {
  local key=$1 other
  for other in "$cache"/systems/*/; do
    other=${other%/}
    [[ -d $other && ${other##*/} != "$key" ]] || continue
    if flock -n -x "$other.lock" true; then
      echo "Removing $other, a system of other lists or package indexes that no run uses."
      rm -rf "$other" "$other.built" "$other.lock"
    fi
  done
}

# Mounts what a command in the system at $root needs, and the shared .deb cache. A root that may
# not mount a sysfs of its own (a user namespace's, as in a container, without a network namespace
# of its own) gives the system the machine's own, read-only, as mmdebstrap does.
mount_system() {
  mount -t proc proc "$root/proc"
  mount -t sysfs -o ro sysfs "$root/sys" 2>/dev/null ||
    { mount --rbind /sys "$root/sys" && mount -o remount,bind,ro,nosuid,nodev,noexec "$root/sys"; }
  # A root that may not make device nodes (mmdebstrap leaves the system's /dev empty then) gives
  # the system the machine's own, on a /dev of its own that goes with the mounts.
  if [[ ! -c $root/dev/null ]]; then
    local node
    mount -t tmpfs -o mode=755,nosuid tmpfs "$root/dev"
    for node in null zero full random urandom tty; do
      touch "$root/dev/$node" && mount --bind "/dev/$node" "$root/dev/$node"
    done
    ln -s /proc/self/fd "$root/dev/fd" && ln -s /proc/self/fd/0 "$root/dev/stdin" &&
      ln -s /proc/self/fd/1 "$root/dev/stdout" && ln -s /proc/self/fd/2 "$root/dev/stderr" &&
      ln -s pts/ptmx "$root/dev/ptmx" && mkdir "$root/dev/pts" "$root/dev/shm"
  fi
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  mount --bind "$cache/archives" "$root/var/cache/apt/archives"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
}

# Copies the clone to $1: a clone of the checked-out commit, then the files changed, added or
# removed since, as git sees them, staged or not (ignored files stay out).
copy_clone() {
  local target=$1 changed
  git -c safe.directory='*' clone --quiet --no-local --no-checkout "$here" "$target"
  git -c safe.directory='*' -C "$target" checkout --quiet "$(git -c safe.directory='*' -C "$here" rev-parse HEAD)"
  (
    cd "$here"
    { git -c safe.directory='*' diff -z --name-only --no-renames HEAD &&
      git -c safe.directory='*' ls-files -z --others --exclude-standard; } |
      tar --null --no-recursion --ignore-failed-read --files-from=- -cf -
  ) | tar -xf - --no-same-owner -C "$target"
  while IFS= read -r -d '' changed; do
    rm -f -- "$target/$changed"
  done < <(git -c safe.directory='*' -C "$here" diff -z --name-only --no-renames --diff-filter=D HEAD)
}

# Runs a command as root in the system at $root, with a clean environment.
in_system() {
  chroot "$root" /usr/bin/env -i "${environment[@]}" "$@"
}

log_versions() {
  echo "Ran with:"
  in_system bash -c '
    . /etc/os-release
    echo "  $PRETTY_NAME, /etc/debian_version $(cat /etc/debian_version), kernel $(uname -r)"
    echo "  $(gcc --version | head -n 1)"
    echo "  $(clang --version | head -n 1)"
    echo "  $(clang-format --version), clang-tidy $(clang-tidy --version | sed -n "s/.*LLVM version //p")"
    echo "  $(cmake --version | head -n 1), $(valgrind --version)"
    dpkg-query -W -f="  \${Package} \${Version}\n" libgl1-mesa-dri libglx-mesa0 "libglut3*" libgtest-dev lintian xvfb
    ! command -v wine >/dev/null || echo "  $(wine --version 2>/dev/null), $(x86_64-w64-mingw32-gcc-win32 --version | head -n 1)"
  '
}

# Inside the private namespaces (as PID 1 of its own): finds or makes the system, mounts the
# run's overlay of it, sets it up and runs the gates. All of it is undone when the namespace ends.
inside() {
  local run=$1 key system
  set -o errtrace
  trap 'echo "$gate: stopped at line $LINENO of $0: $BASH_COMMAND" >&2' ERR
  mapfile -t sources < <(release_sources)
  # The cache's lock is held while a system is made, so a temporary tree found here is one that a
  # killed run left. apt locks the shared archives/ while it downloads, and gives up at once if
  # another run holds it: runs from other clones take turns there.
  exec {lock}>"$cache/lock"
  wait_for_lock "$lock" "another run of the $gate gate, which holds $cache/lock while it makes or checks the system"
  rm -rf "$cache"/system.new.*
  key=$(system_key) || exit 1
  system=$cache/systems/$key
  exec {archives_lock}>"$cache/archives.lock"
  [[ -d $system ]] || wait_for_lock "$archives_lock" "another run's install into $cache/archives to end"
  build_system "$key" "$cache/system.new.${run##*/}"
  exec {archives_lock}>&-
  exec {system_lock}>"$system.lock"
  flock -s "$system_lock"
  remove_unused_systems "$key"
  exec {lock}>&-

  root=$run/root
  mkdir "$run/upper" "$run/work" "$root"
  # The system's root is this mount, so the gates' cases that make a mount namespace of their own
  # (unshare --propagation, which needs the root to be a mount point) run in it as on a machine.
  mount -t overlay overlay -o "lowerdir=$system,upperdir=$run/upper,workdir=$run/work" "$root"
  mount_system
  mkdir -p "$cache/caches" "$root/var/cache/quorvane"
  mount --bind "$cache/caches" "$root/var/cache/quorvane"
  if [[ " ${inner_gates[*]} " == *" windows "* ]]; then
    "$here/tools/freeglut-for-windows" --fetch "$cache/freeglut-sources" >/dev/null
    mkdir -p "$root$freeglut_sources"
    mount --bind -o ro "$cache/freeglut-sources" "$root$freeglut_sources"
  fi
  copy_clone "$root/root/quorvane"
  echo "Copied the clone at $(git -c safe.directory='*' -C "$here" log -1 --format='%h (%s)') and its uncommitted changes to /root/quorvane."

  echo "Installing what tools/test needs that the system lacks, as tools/test does:"
  exec {archives_lock}>"$cache/archives.lock"
  wait_for_lock "$archives_lock" "another run's install into $cache/archives to end"
  in_system bash -c "cd /root/quorvane && source tools/setup.sh && $install_lists"
  exec {archives_lock}>&-
  # Nothing is downloaded from here on; apt inside (autopkgtest's) takes the lock of the system's
  # own archives, not of the shared ones, which another run may hold.
  umount "$root/var/cache/apt/archives"
  if [[ -n $beside_gates ]]; then
    mkdir -p "$root$archives"
    mount --bind -o ro "$cache/archives" "$root$archives"
  fi
  log_versions

  echo "In /root/quorvane, without network and without DISPLAY:${inner_gates[*]:+ \`CI=true tools/test ${inner_gates[*]}\`}${after_gates:+${inner_gates[*]:+, then} $after_what}:"
  unshare --net sh -c 'ip link set lo up 2>/dev/null || true; exec "$@"' sh \
    chroot "$root" /usr/bin/env -i "${environment[@]}" after="${after_gates:-}" beside_gates="$beside_gates" \
    beside_log="$beside_log" bash -c 'cd /root/quorvane && beside= &&
      { [[ -z $beside_gates ]] || { $beside_gates >"$beside_log" 2>&1 & beside=$!; }; } &&
      { (($# == 0)) || tools/test "$@"; } && eval "$after"' tools/test "${inner_gates[@]}"
  [[ -z ${QUORVANE_PACKAGE_INTO:-} ]] || cp "$root"/root/quorvane_*_"$arch".deb "$root"/root/quorvane_*_"$arch".buildinfo "$QUORVANE_PACKAGE_INTO/"
}

# What a run leaves in the cache goes once it has ended, however it ends (SIGKILL, or the SIGKILL
# that tools/gates/run-gates sends a gate 5 s after SIGTERM, while a half-made system is being
# removed): a remover that waits for the run's lock (held by the run and its namespace) removes
# the paths given. It runs in a session of its own, which a stop of the gate's process group
# spares, and names itself a cleaner of tools/test's run (QUORVANE_GATE_CLEANERS,
# tools/gates/run-gates), which spares it while it ends the rest; it holds no descriptor of the
# run's (its locks among them).
remove_when_ended() {
  (
    for fd in /proc/$BASHPID/fd/*; do
      fd=${fd##*/}
      ((fd <= 2)) || eval "exec $fd>&-"
    done
    [[ -z ${QUORVANE_GATE_CLEANERS:-} ]] || : >"$QUORVANE_GATE_CLEANERS/$BASHPID" || true
    exec setsid flock "$1/lock" rm -rf -- "$@"
  ) </dev/null >/dev/null 2>&1 &
}

# Stops the namespace, if it runs, and removes the run's work directory.
finish() {
  local status=$?
  trap - EXIT INT TERM HUP
  # unshare does not pass a signal on to the namespace's first process, which would ignore it
  # anyway: killing unshare kills that process, and the whole namespace with it.
  if [[ -n ${child:-} ]]; then
    kill -KILL "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
  fi
  rm -rf "$run" "$cache/system.new.${run##*/}"
  exit "$status"
}

# Where no init system did it (a container, a fresh machine), makes qemu-user's emulators work
# as binfmt-support's own service leaves them at boot: binfmt_misc mounted, and each of qemu-user's
# entries that binfmt-support knows enabled, saying so in one line. They are the system's, and stay.
# Nothing happens where binfmt-support knows no qemu-user entry.
enable_emulators() {
  local entries=() entry binfmt=/proc/sys/fs/binfmt_misc
  mapfile -t entries < <(update-binfmts --display 2>/dev/null | sed -nE 's/^(qemu-[^ ]+) \(disabled\):$/\1/p')
  ((${#entries[@]} > 0)) || return 0
  [[ -e $binfmt/register ]] || mount -t binfmt_misc binfmt_misc "$binfmt" || return 0
  for entry in "${entries[@]}"; do update-binfmts --enable "$entry" >/dev/null 2>&1 || true; done
  echo "$gate: enabled qemu-user's emulators in binfmt_misc (mounted at $binfmt), as binfmt-support's service does at boot where an init system runs it."
}

main() {
  host_codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  if [[ $host_codename == "$release" && -z $arch_given ]]; then
    echo "$gate: this machine is $name itself, and its own gates prove it: nothing bootstrapped."
    exit 0
  fi
  if ((EUID != 0)); then
    echo "$gate: needs root, to bootstrap and mount a $name system; run tools/test as root." >&2
    exit 1
  fi
  if [[ -z $(release_sources) ]]; then
    echo "$gate: no deb entry of this machine's apt sources names its release (${host_codename:-unknown}), so none serves $name; add one, as apt-get update reads them." >&2
    exit 1
  fi
  for tool in mmdebstrap unshare setpriv flock chroot; do
    command -v "$tool" >/dev/null || {
      echo "$gate: $tool is missing (tools/setup.sh's test list has it)." >&2
      exit 1
    }
  done
  [[ $arch == "$host_arch" ]] ||
    (source "$here/tools/setup.sh" && install_missing_packages "${foreign_arch_packages[@]}") || exit 1
  [[ $arch == "$host_arch" ]] || arch-test "$arch" >/dev/null 2>&1 || enable_emulators
  if [[ $arch != "$host_arch" ]] && ! arch-test "$arch" >/dev/null 2>&1; then
    echo "$gate: this machine runs no $arch program (\`arch-test $arch\` fails), so none of the gate ran: install tools/setup.sh's foreign_arch_packages and, where no init system did it, enable their emulators in binfmt_misc (as root: update-binfmts --enable)." >&2
    exit 1
  fi

  umask 022
  mkdir -p "$cache/archives" "$cache/runs"

  # A run holds the lock in its work directory while it lives; one whose lock is free was left by
  # a killed run. Cleaning and making a directory happen under the cache's lock.
  exec {cache_lock}>"$cache/lock"
  wait_for_lock "$cache_lock" "another run of the $gate gate, which holds $cache/lock while it makes or checks the system"
  for stale in "$cache"/runs/*/; do
    [[ -d $stale ]] || continue
    if flock -n "$stale/lock" true 2>/dev/null; then
      echo "Removing $stale, left by a run that was killed."
      rm -rf "$stale"
    fi
  done
  run=$(mktemp -d "$cache/runs/XXXXXX")
  exec {run_lock}>"$run/lock"
  flock "$run_lock"
  flock -u "$cache_lock"
  exec {cache_lock}>&-
  remove_when_ended "$run" "$cache/system.new.${run##*/}"

  child=
  trap finish EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP

  # The namespace's first process is killed when this script ends, however it ends, and with it
  # every process inside; the mounts go with the namespace.
  setpriv --pdeathsig KILL unshare --mount --pid --ipc --fork --kill-child --mount-proc --propagation private \
    "$here/tools/gates/debian.sh" "$release" "${arch_given:+$arch}" --inside "$run" &
  child=$!
  status=0
  wait "$child" || status=$?
  child=
  exit "$status"
}

# The whole file is read before anything runs, so a checkout that changes it meanwhile does not
# change a run.
if [[ ${3:-} == --inside ]]; then inside "$4"; else main; fi; exit
