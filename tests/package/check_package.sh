#!/usr/bin/env bash
# Checks what of the built .deb is the project's own and no tool of Debian checks: its files, its
# control fields, the licence text, the menu entry's icons, and that it unpacks into a runnable
# tree. lintian checks the rest (stripping, hardening, the copyright file's format, the changelog).
# Usage: check_package.sh PACKAGE_DIR UNPACK_DIR LICENSE_FILE
set -euo pipefail
package_dir=$1
unpack_dir=$2
license_file=$3

fail() { echo "FAIL: $*" >&2; exit 1; }

shopt -s nullglob
debs=("$package_dir"/quorvane_*.deb)
((${#debs[@]} == 1)) || fail "expected one quorvane .deb in $package_dir, found ${#debs[@]}"
deb=${debs[0]}

icons=()
for size in 16 32 48 64 128 256; do
  icons+=("usr/share/icons/hicolor/${size}x${size}/apps/quorvane.png")
done
expected_files=(
  usr/bin/quorvane
  usr/share/man/man1/quorvane.1.gz
  usr/share/doc/quorvane/copyright
  usr/share/doc/quorvane/changelog.gz
  usr/share/applications/quorvane.desktop
  usr/share/metainfo/invalid.quorvane.quorvane.metainfo.xml
  "${icons[@]}"
)
contents=$(dpkg-deb -c "$deb" | awk '{print $1, $2, $6}')
grep -qx -- '-rwxr-xr-x root/root ./usr/bin/quorvane' <<<"$contents" || fail "no executable usr/bin/quorvane owned by root in $deb"
for file in "${expected_files[@]:1}"; do
  grep -qx -- "-rw-r--r-- root/root ./$file" <<<"$contents" || fail "no $file (mode 644, owned by root) in $deb"
done
files=$(grep -vc '^d' <<<"$contents")
((files == ${#expected_files[@]})) || fail "expected exactly ${#expected_files[@]} files, found $files: $contents"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == quorvane ]] || fail "Package is '$(field Package)'"
[[ $(field Section) == graphics ]] || fail "Section is '$(field Section)'"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
[[ $(field Homepage) == https://* ]] || fail "Homepage is '$(field Homepage)'"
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
binary=$unpack_dir/usr/bin/quorvane
[[ -x $binary ]] || fail "unpacked binary is not executable"
zcat "$unpack_dir/usr/share/man/man1/quorvane.1.gz" | grep -q '^\.TH QUORVANE 1' || fail "manual page does not unpack"

# The licence in Debian's machine-readable format, with LICENSE's permission text.
copyright=$unpack_dir/usr/share/doc/quorvane/copyright
grep -qx 'Copyright: 2026 the quorvane authors' "$copyright" || fail "copyright names no copyright holder"
grep -qx 'License: Expat' "$copyright" || fail "copyright does not name the MIT (Expat) licence"
licence_text=$(sed -n '/^Permission/,$p' "$license_file")
packaged_text=$(sed -n '/^ Permission/,$p' "$copyright" | sed 's/^ //; s/^\.$//')
[[ $packaged_text == "$licence_text" ]] || fail "copyright's licence text is not LICENSE's"

# The menu entry starts the packaged program with its icon, which comes in every size named.
desktop=$unpack_dir/usr/share/applications/quorvane.desktop
grep -qx 'Exec=quorvane' "$desktop" || fail "the menu entry does not run quorvane"
grep -qx 'Icon=quorvane' "$desktop" || fail "the menu entry does not name the icon quorvane"
for icon in "${icons[@]}"; do
  size=${icon#usr/share/icons/hicolor/}
  size=${size%%x*}
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  read -r width height < <(od -An -tu1 -j16 -N8 "$unpack_dir/$icon" |
    awk '{print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8}')
  [[ $width == "$size" && $height == "$size" ]] || fail "$icon is $width x $height, not $size x $size"
done
echo "package $deb checked"
