#!/usr/bin/env bash
# The package built and its install checked as Debian's build daemons and QA do, without the
# network, inside a Debian system gate's system (tools/gates/debian.sh runs it there, as root):
#   - a local repository of the gate's downloaded archives (ARCHIVES, a directory of .deb files):
#     WORK/repo, whose Packages (dpkg-scanpackages, every version) and Release make it an apt
#     repository and whose pool is a link to ARCHIVES;
#   - a minimal system of the release, mmdebstrap's minbase from that repository alone, as a
#     gzipped tarball (the only kind that Debian 12's piuparts reads);
#   - the clean build: that tarball unpacked, `apt-get build-dep ./` on the source package (SOURCE:
#     a .dsc, or a tree whose files as git has them dpkg-source makes one of, unpacked there) installs build-essential and Build-Depends, and nothing else, from the
#     repository, and dpkg-buildpackage builds the binary package as a user of its own, its log in
#     WORK/build.log (dh_auto_test runs the in-process tests there); a Build-Depends that is
#     missing fails it;
#   - lintian --pedantic finds nothing in its .changes and the .dsc, nor blhc in its build log
#     (tests/package/check_with_debian_tools.sh, which the package tests run too);
#   - piuparts installs, removes and purges the built .deb on the same minimal system, with the
#     same repository: a file left after the purge, or one changed that is not the package's,
#     fails it.
# The minimal system, and the build system made of it (build-essential and Build-Depends installed,
# the builder's account added), are kept as tarballs in $QUORVANE_CACHE/clean-package when that is
# set, and made only when their key changes: a SHA-256 of this script, the release and
# architecture, the repository's Packages and the source package's Build-Depends fields, all that
# decides what they hold. Each is written to a temporary file and renamed into place, and entries
# not used for two days are removed. Only systems are kept: the build and piuparts run every time.
# The built .deb is left in WORK/build-root/build. Limits: the repository holds what the gate's
# system was made of, so a Build-Depends that is in no tools/setup.sh list is not found there.
# Usage: clean-package.sh SOURCE.dsc|TREE ARCHIVES WORK
set -euo pipefail
source=$(realpath "$1") archives=$(realpath "$2") work=$3

fail() { echo "FAIL: $*" >&2; exit 1; }

release=$(. /etc/os-release && echo "$VERSION_CODENAME")
rm -rf "$work"
dsc=$source
if [[ -d $source ]]; then
  mkdir -p "$work/source/quorvane"
  git -c safe.directory='*' -C "$source" ls-files -z --cached --others --exclude-standard |
    (cd "$source" && tar --null --no-recursion --ignore-failed-read -T - -cf -) | tar -C "$work/source/quorvane" -xf -
  (cd "$work/source" && dpkg-source -b quorvane >/dev/null)
  dsc=$(echo "$work"/source/quorvane_*.dsc)
fi
repo=$work/repo
mkdir -p "$repo"
ln -s "$archives" "$repo/pool"
(cd "$repo" && dpkg-scanpackages --multiversion pool 2>/dev/null) >"$repo/Packages"
# Its Release names the release, which mmdebstrap selects the required packages by.
{
  printf 'Suite: %s\nCodename: %s\nArchitectures: %s all\nSHA256:\n' "$release" "$release" "$(dpkg --print-architecture)"
  printf ' %s %s Packages\n' "$(sha256sum <"$repo/Packages" | cut -d' ' -f1)" "$(stat -c %s "$repo/Packages")"
} >"$repo/Release"
sources="deb [trusted=yes] file://$repo ./"
# The repository and its pool are mounted at their own paths inside (piuparts bind-mounts each
# directory it is given, not what is mounted below it).
bind_repo='for dir in '$repo' '$archives'; do mkdir -p "$1$dir" && mount --bind "$dir" "$1$dir"; done'
unbind_repo='umount "$1'$repo'" "$1'$archives'" && rmdir "$1'$repo'" "$1'$archives'"'
arch=$(dpkg --print-architecture)
kept=${QUORVANE_CACHE:+$QUORVANE_CACHE/clean-package}
key=$({ sha256sum <"${BASH_SOURCE[0]}"; echo "$release $arch"; sha256sum <"$repo/Packages"
  grep -E '^Build-(Depends|Conflicts)(-Arch|-Indep)?:' "$dsc"; } | sha256sum | cut -d' ' -f1)
made_now=true
if [[ -n $kept && -f $kept/$key.minbase.tar.gz && -f $kept/$key.build-system.tar && -f $kept/$key.install.log ]]; then
  touch "$kept/$key".*
  minbase=$kept/$key.minbase.tar.gz build_system=$kept/$key.build-system.tar install_log=$kept/$key.install.log
  made_now=false
fi

root=$work/build-root
mkdir "$root"
mount_repo() {
  mount -t proc proc "$root/proc"
  for dir in "$repo" "$archives"; do mkdir -p "$root$dir" && mount --bind "$dir" "$root$dir"; done
}
unmount_repo() { umount "$root$repo" "$root$archives" "$root/proc"; }
trap 'unmount_repo 2>/dev/null || true' EXIT
# Makes the minimal system and the build system in WORK, and keeps them.
make_systems() {
  minbase=$work/minbase.tar.gz build_system=$work/build-system.tar install_log=$work/install.log made_now=true
  # apt named: the repository's priorities are the packages' own, not the archive's (apt's own is
  # important, the archive's required), and Debian 12's mmdebstrap takes minbase's apt from
  # Priority: required alone, so it would make a system without apt.
  mmdebstrap --quiet --variant=minbase --include=apt --setup-hook="$bind_repo" --customize-hook="$unbind_repo" \
    "$release" "$minbase" "$sources" >"$work/minbase.log" 2>&1 ||
    { tail -n 20 "$work/minbase.log" >&2; fail "mmdebstrap made no minimal $release system from $repo"; }
  tar -C "$root" -xf "$minbase"
  mount_repo
  chroot "$root" useradd --home-dir /build --no-create-home builder
  mkdir "$root/build"
  dpkg-source --no-check -x "$dsc" "$root/build/source" >/dev/null
  {
    echo "Installing build-essential and Build-Depends from $repo:"
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
      sh -c 'apt-get -q update && cd /build/source && apt-get -q -y --no-install-recommends build-dep ./'
  } >"$install_log" 2>&1 || { tail -n 30 "$install_log" >&2; fail "the clean build's install failed (its log: $install_log)"; }
  unmount_repo
  tar -C "$root" --exclude=./build/source -cf "$build_system" .
  [[ -n $kept ]] && mkdir -p "$kept" || return 0
  for part in minbase.tar.gz build-system.tar install.log; do
    cp -- "$work/$part" "$kept/$key.$part.$$" && mv -f -- "$kept/$key.$part.$$" "$kept/$key.$part" ||
      rm -f -- "$kept/$key.$part.$$"
  done
  find "$kept" -maxdepth 1 -type f -mtime +2 -delete
}
# A kept system that cannot be unpacked (removed meanwhile as unused by another run) is made again.
if $made_now || ! tar -C "$root" -xf "$build_system" 2>/dev/null; then
  rm -rf -- "$root" && mkdir "$root"
  make_systems
else
  dpkg-source --no-check -x "$dsc" "$root/build/source" >/dev/null
fi
mount_repo
chroot "$root" chown -R builder:builder /build
log=$work/build.log
{
  cat "$install_log"
  $made_now || echo "(that build system kept from an earlier run: $build_system)"
  echo "Building as builder:"
  chroot --userspec=builder:builder "$root" /usr/bin/env -i HOME=/build PATH=/usr/bin:/bin \
    sh -c 'cd /build/source && dpkg-buildpackage --build=binary -us -uc'
} >"$log" 2>&1 || {
  # CMake's first error too: dh_auto_configure prints CMake's own logs after it, past the tail.
  { tail -n 30 "$log" && grep -m 1 -A 2 '^CMake Error' "$log" || true; } >&2
  fail "the clean build failed (its log: $log)"
}
debs=("$root"/build/quorvane_*.deb)
[[ -f ${debs[0]} ]] || fail "the clean build left no .deb in $root/build"
# Debian's QA of what the clean build made: lintian on its .changes and the .dsc, blhc on its log.
qa=$(dirname -- "$(readlink -f -- "${BASH_SOURCE[0]}")")/../../tests/package/check_with_debian_tools.sh
"$qa" lintian "$root"/build/quorvane_*.changes "$dsc" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian --pedantic found the above in the clean build's .changes and .dsc"; }
"$qa" blhc "$log" >"$work/blhc.log" 2>&1 || { cat "$work/blhc.log" >&2; fail "blhc found the above in $log"; }
echo "lintian --pedantic: nothing in $(cd "$root/build" && echo quorvane_*.changes) and ${dsc##*/}; blhc: nothing in the build log"
echo "clean build: $(cd "$root/build" && echo quorvane_*.deb), with only build-essential and Build-Depends installed ($(grep -c '^Setting up ' "$install_log") packages set up$($made_now || echo ", in a build system kept from an earlier run")), dh_auto_test's $(grep -oE '[0-9]+ tests failed out of [0-9]+' "$log"), after $SECONDS s"
unmount_repo
trap - EXIT

# piuparts' own chroot is the minimal system; the repository is mounted into it for apt.
piuparts --basetgz="$minbase" --distribution="$release" --keep-sources-list --no-eatmydata \
  --bindmount="$repo" --bindmount="$archives" --tmpdir="$work" "${debs[0]}" >"$work/piuparts.log" 2>&1 ||
  { grep -B 3 -A 6 -m 1 ' ERROR: ' "$work/piuparts.log" >&2; fail "piuparts failed (its log: $work/piuparts.log)"; }
grep -E "INFO: (PASS:|Can.t test|piuparts run ends)" "$work/piuparts.log" | sed "s/^[0-9ms.]* INFO: /piuparts: /"
echo "clean build and piuparts: $SECONDS s"
