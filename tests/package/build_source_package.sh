#!/usr/bin/env bash
# Builds the Debian package as Debian does, from its source package (debian/), twice: each time
# the sources as git has them (the commit and the changes not yet committed; without git's records
# every file but the build trees) are copied to a path of their own, and `dpkg-buildpackage` makes
# the .dsc with its tarball, the .deb files, the .buildinfo and the .changes beside them, its log
# kept as build.log. The second build runs later, at a longer path, under umask 077 and in another
# time zone, so that whatever of those leaks into the package makes the two .deb files differ
# (tests/package/CMakeLists.txt compares them, and runs lintian and blhc on the first). Both are
# nocheck builds, with every core: the in-process tests that dh_auto_test runs are the ones this
# tree has built and run already, and the Debian 13 gate's clean build runs dh_auto_test itself
# (tools/gates/clean-package.sh); a build profile must not change the package either.
# Usage: build_source_package.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work_dir=$2

fail() { echo "FAIL: $*" >&2; exit 1; }

copy_sources() {
  mkdir -p "$1"
  if [[ -e $source_dir/.git ]]; then
    git -c safe.directory='*' -C "$source_dir" ls-files -z --cached --others --exclude-standard |
      (cd "$source_dir" && tar --null --no-recursion --ignore-failed-read -T - -cf -) | tar -C "$1" -xf -
  else
    tar -C "$source_dir" --exclude=./build -cf - . | tar -C "$1" -xf -
  fi
}

rm -rf "$work_dir"
builds=("$work_dir/first" "$work_dir/the-second-build-at-a-longer-path")
masks=(022 077)
zones=(UTC Pacific/Auckland)
options="parallel=$(nproc) nocheck"
for i in 0 1; do
  build=${builds[i]}
  (
    umask "${masks[i]}"
    copy_sources "$build/quorvane"
    cd "$build/quorvane" &&
      env -u SOURCE_DATE_EPOCH TZ="${zones[i]}" DEB_BUILD_OPTIONS="$options" dpkg-buildpackage --build=full -us -uc >"$build/build.log" 2>&1
  ) || { tail -n 40 "$build/build.log" >&2; fail "dpkg-buildpackage failed in $build (its log: $build/build.log)"; }
  [[ -f $(echo "$build"/quorvane_*.changes) ]] || fail "dpkg-buildpackage left no .changes in $build"
done
echo "built the source package twice: $(cd "${builds[0]}" && echo quorvane*.*)"
