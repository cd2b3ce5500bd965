#!/usr/bin/env bash
# Checks the built .deb: its files, its control fields, its documents and menu entry, a binary
# stripped and hardened as Debian's are, and that it unpacks into a runnable tree.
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

# Stripped as Debian strips: no symbol table, no debug information, no compiler notes.
sections=$(readelf -W -S "$binary")
for section in .symtab .debug_info .debug_line .comment '.note '; do
  if grep -qF " $section" <<<"$sections"; then fail "the binary keeps its $section section"; fi
done
# Hardened: a position-independent executable, with full RELRO (read-only after bind-now).
readelf -h "$binary" | grep -qE '^ *Type: *DYN ' || fail "the binary is not a position-independent executable"
readelf -W -l "$binary" | grep -q '^ *GNU_RELRO ' || fail "the binary has no GNU_RELRO segment"
readelf -d "$binary" | grep -qE '\(FLAGS\) +BIND_NOW' || fail "the binary is not linked with -z now (no BIND_NOW)"
readelf -d "$binary" | grep -qE '\(FLAGS_1\) +Flags: .*PIE' || fail "the binary is not flagged PIE"

# The licence in Debian's machine-readable format, with LICENSE's permission text.
copyright=$unpack_dir/usr/share/doc/quorvane/copyright
head -n1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"
grep -qx 'Copyright: 2026 the quorvane authors' "$copyright" || fail "copyright names no copyright holder"
grep -qx 'License: Expat' "$copyright" || fail "copyright does not name the MIT (Expat) licence"
licence_text=$(sed -n '/^Permission/,$p' "$license_file")
packaged_text=$(sed -n '/^ Permission/,$p' "$copyright" | sed 's/^ //; s/^\.$//')
[[ $packaged_text == "$licence_text" ]] || fail "copyright's licence text is not LICENSE's"

# The Debian changelog: for this very version.
changelog_version=$(zcat "$unpack_dir/usr/share/doc/quorvane/changelog.gz" | dpkg-parsechangelog -l - -S Version)
[[ $changelog_version == "$(field Version)" ]] ||
  fail "changelog.gz's latest entry is $changelog_version, the package is $(field Version)"

# The menu entry starts the packaged program with its icon, which comes in every size named.
desktop=$unpack_dir/usr/share/applications/quorvane.desktop
validation=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $validation"
[[ -z $validation ]] || fail "desktop-file-validate: $validation"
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
