#!/usr/bin/env bash
# The gates debian13 and debian-unstable of tools/test: runs tools/test's other gates inside a
# fresh minbase Debian system of the release given (trixie or sid), as on a newcomer's machine
# that has only git, e.g. `tools/gates/debian.sh trixie`. Needs root.
# The bootstrapped system is cached in /var/cache/quorvane/debian/RELEASE/system (made once with
# mmdebstrap, atomically) and never written to: each run works on an overlay of it, with the
# downloaded .deb files kept beside it in archives/ (bind-mounted to /var/cache/apt/archives).
# The clone (its commit and the changes not yet committed) is copied in; inside, the setup
# installs what is missing, the versions are logged, and tools/test runs with CI=true, without
# network and without DISPLAY, so its X servers stay in there. Everything runs in a private
# mount and PID namespace, so nothing stays mounted after an interruption or a kill; a run's work
# directory left by a killed run is removed by the next.
# Limits: needs overlayfs on /var/cache and deb.debian.org. The cached system is never updated:
# remove /var/cache/quorvane/debian/RELEASE/system to bootstrap it again (sid's ages quickly).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)

# The gates of tools/test that run inside: its default gates but the ones that run a system. The
# windows gate stays out: it builds freeglut from the release's source package, and trixie's
# freeglut sources are not on every mirror that carries its binaries.
inner_gates=(format tidy clang asan gcc)

cache_top=${QUORVANE_DEBIAN_CACHE:-/var/cache/quorvane/debian}
environment=(HOME=/root USER=root LOGNAME=root TERM=dumb CI=true
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)

usage() {
  echo "Usage: $0 trixie|sid" >&2
  exit 2
}

release=${1:-}
case $release in
  trixie)
    name="Debian 13 (trixie)"
    gate=debian13
    sources=("deb http://deb.debian.org/debian trixie main"
      "deb http://deb.debian.org/debian trixie-updates main"
      "deb http://deb.debian.org/debian-security trixie-security main")
    ;;
  sid)
    name="Debian unstable (sid)"
    gate=debian-unstable
    sources=("deb http://deb.debian.org/debian sid main")
    ;;
  *) usage ;;
esac
cache=$cache_top/$release

# Bootstraps the cached system unless there is one. Runs under the cache's lock, so a temporary
# tree found here is one that a killed run left.
ensure_system() {
  rm -rf "$cache"/system.new.*
  if [[ -d $cache/system ]]; then
    echo "Using the cached $name system in $cache/system, made $(cat "$cache/system.built" 2>/dev/null || echo "at an unknown time")."
    return 0
  fi
  echo "Bootstrapping a minbase $name system with git into $cache/system (once; later runs reuse it)."
  local new
  new=$(mktemp -d "$cache/system.new.XXXXXX")
  mmdebstrap --quiet --variant=minbase --include=git "$release" "$new/root" "${sources[@]}"
  date -u '+%Y-%m-%d %H:%M UTC' >"$new/built"
  mv -T "$new/built" "$cache/system.built"
  mv -T "$new/root" "$cache/system"
  rmdir "$new"
}

# Copies the clone to $1: a clone of the checked-out commit, then the files changed, added or
# removed since, as git sees them (ignored files stay out).
copy_clone() {
  local target=$1 changed
  git -c safe.directory='*' clone --quiet --no-local --no-checkout "$here" "$target"
  git -c safe.directory='*' -C "$target" checkout --quiet "$(git -c safe.directory='*' -C "$here" rev-parse HEAD)"
  (
    cd "$here"
    git -c safe.directory='*' ls-files -z --modified --others --exclude-standard |
      tar --null --no-recursion --ignore-failed-read --files-from=- -cf -
  ) | tar -xf - --no-same-owner -C "$target"
  while IFS= read -r -d '' changed; do
    rm -f -- "$target/$changed"
  done < <(git -c safe.directory='*' -C "$here" ls-files -z --deleted)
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
  '
}

# Inside the private namespaces (as PID 1 of its own): bootstraps if needed, mounts the run's
# system, sets it up and runs the gates. All of it is undone when the namespace ends.
inside() {
  local run=$1
  set -o errtrace
  trap 'echo "$gate: stopped at line $LINENO of $0: $BASH_COMMAND" >&2' ERR
  exec {lock}>"$cache/lock"
  flock "$lock"
  ensure_system
  exec {lock}>&-

  root=$run/root
  mkdir "$run/upper" "$run/work" "$root"
  mount -t overlay overlay -o "lowerdir=$cache/system,upperdir=$run/upper,workdir=$run/work" "$root"
  mount -t proc proc "$root/proc"
  mount -t sysfs -o ro sysfs "$root/sys"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  mount --bind "$cache/archives" "$root/var/cache/apt/archives"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  copy_clone "$root/root/quorvane"
  echo "Copied the clone at $(git -c safe.directory='*' -C "$here" log -1 --format='%h (%s)') and its uncommitted changes to /root/quorvane."

  # apt locks the shared archives/ while it downloads, and gives up at once if another run holds
  # it: runs from other clones take turns here.
  exec {archives_lock}>"$cache/archives.lock"
  flock -n "$archives_lock" || {
    echo "Waiting for another run's install into $cache/archives to end."
    flock "$archives_lock"
  }
  echo "Installing what tools/test needs, as tools/test does:"
  in_system bash -c 'cd /root/quorvane && source tools/setup.sh &&
    install_missing_packages "${release_packages[@]}" "${test_packages[@]}"'
  exec {archives_lock}>&-
  log_versions

  echo "Running \`CI=true tools/test ${inner_gates[*]}\` in /root/quorvane, without network and without DISPLAY:"
  unshare --net sh -c 'ip link set lo up 2>/dev/null || true; exec "$@"' sh \
    chroot "$root" /usr/bin/env -i "${environment[@]}" bash -c 'cd /root/quorvane && exec tools/test "$@"' tools/test \
    "${inner_gates[@]}"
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
  rm -rf "$run"
  exit "$status"
}

main() {
  if ((EUID != 0)); then
    echo "$gate: needs root, to bootstrap and mount a $name system; run tools/test as root." >&2
    exit 1
  fi
  host_codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  if [[ $host_codename == "$release" ]]; then
    echo "$gate: this machine is $name itself, and its own gates prove it: nothing bootstrapped."
    exit 0
  fi
  for tool in mmdebstrap unshare setpriv flock chroot; do
    command -v "$tool" >/dev/null || {
      echo "$gate: $tool is missing (tools/setup.sh's test list has it)." >&2
      exit 1
    }
  done

  umask 022
  mkdir -p "$cache/archives" "$cache/runs"

  # A run holds the lock in its work directory while it lives; one whose lock is free was left by
  # a killed run. Cleaning and making a directory happen under the cache's lock.
  exec {cache_lock}>"$cache/lock"
  flock "$cache_lock"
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

  child=
  trap finish EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP

  # The namespace's first process is killed when this script ends, however it ends, and with it
  # every process inside; the mounts go with the namespace.
  setpriv --pdeathsig KILL unshare --mount --pid --ipc --fork --kill-child --mount-proc --propagation private \
    "$here/tools/gates/debian.sh" "$release" --inside "$run" &
  child=$!
  status=0
  wait "$child" || status=$?
  child=
  exit "$status"
}

# The whole file is read before anything runs, so a checkout that changes it meanwhile does not
# change a run.
if [[ ${2:-} == --inside ]]; then inside "$3"; else main; fi; exit
