#!/usr/bin/env bash
# Checks the built .deb: its files, its control fields, and that it unpacks into a runnable tree.
# Usage: check_package.sh PACKAGE_DIR UNPACK_DIR
set -euo pipefail
package_dir=$1
unpack_dir=$2

fail() { echo "FAIL: $*" >&2; exit 1; }

shopt -s nullglob
debs=("$package_dir"/quorvane_*.deb)
((${#debs[@]} == 1)) || fail "expected one quorvane .deb in $package_dir, found ${#debs[@]}"
deb=${debs[0]}

contents=$(dpkg-deb -c "$deb" | awk '{print $1, $6}')
grep -qx -- '-rwxr-xr-x ./usr/bin/quorvane' <<<"$contents" || fail "no executable usr/bin/quorvane in $deb"
grep -qx -- '-rw-r--r-- ./usr/share/man/man1/quorvane.1.gz' <<<"$contents" || fail "no manual page in $deb"
files=$(grep -vc '^d' <<<"$contents")
((files == 2)) || fail "expected exactly the binary and the manual page, found $files files"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == quorvane ]] || fail "Package is '$(field Package)'"
[[ $(field Section) == graphics ]] || fail "Section is '$(field Section)'"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
description=$(field Description)
[[ $(head -n1 <<<"$description") == "interactive viewer of the three coordinate axes" ]] ||
  fail "Description summary is '$(head -n1 <<<"$description")'"
(($(wc -l <<<"$description") > 1)) || fail "Description has no long text"

# Read off the binary by dpkg-shlibdeps: each library it links, with a version where Debian knows one.
depends=$(field Depends)
for library in 'libc6 (>= ' libglut 'libglu1'; do
  grep -qF -- "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
grep -qE 'libopengl0|libgl1' <<<"$depends" || fail "Depends lacks an OpenGL library: $depends"

rm -rf "$unpack_dir"
dpkg-deb -x "$deb" "$unpack_dir"
[[ -x $unpack_dir/usr/bin/quorvane ]] || fail "unpacked binary is not executable"
zcat "$unpack_dir/usr/share/man/man1/quorvane.1.gz" | grep -q '^\.TH QUORVANE 1' || fail "manual page does not unpack"
echo "package $deb checked"
