#!/usr/bin/env bash
# Reads back from the unpacked zip what Windows and Explorer read: quorvane.exe's subsystem (a
# window program, so a double-click opens no console), its manifest (well-formed XML, DPI aware per
# monitor, version 2, with the system-aware fallback, Windows 7 to 11 named, asInvoker), its
# icon's sizes and its version information; and that the zip's text files have Windows line ends,
# the licence and README being the project's own files line for line.
# Usage: check_resources.sh FOLDER SOURCE_DIR VERSION DESCRIPTION
# (with objdump, windres, wrestool, icotool and xmllint on PATH or named by OBJDUMP, WINDRES)
set -euo pipefail
folder=$1 source_dir=$2 version=$3 description=$4
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
windres=${WINDRES:-x86_64-w64-mingw32-windres}
exe=$folder/quorvane.exe
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect() {  # WHAT ACTUAL EXPECTED
  if [[ $2 == "$3" ]]; then echo "$1: $2"; else fail "$1 is '$2', not '$3'"; fi
}

subsystem=$("$objdump" -p "$exe" | sed -n 's/^Subsystem[[:space:]]*[0-9a-f]*[[:space:]]*//p')
expect "subsystem" "$subsystem" "(Windows GUI)"

# The manifest, resource type 24 (RT_MANIFEST) with id 1, the one Windows reads for a program.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
manifest=$scratch/manifest.xml
wrestool -x --raw --type=24 --name=1 "$exe" >"$manifest"
if xmllint --noout "$manifest"; then
  xpath() { xmllint --xpath "$1" "$manifest" 2>/dev/null || true; }
  setting() { xpath "string(//*[local-name()='$1' and namespace-uri()='http://schemas.microsoft.com/SMI/$2/WindowsSettings'])"; }
  expect "manifest dpiAwareness" "$(setting dpiAwareness 2016)" "PerMonitorV2"
  expect "manifest dpiAware (before Windows 10 1607)" "$(setting dpiAware 2005)" "true"
  expect "manifest execution level" "$(xpath "string(//*[local-name()='requestedExecutionLevel']/@level)")" "asInvoker"
  # Windows 10 and 11, 8.1, 8 and 7, by the ids Microsoft gives them.
  for os in 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
    4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 35138b9a-5d96-4fbd-8e2d-a2440225f93a; do
    expect "manifest supportedOS {$os}" \
      "$(xpath "count(//*[local-name()='supportedOS' and @Id='{$os}'])")" 1
  done
else
  fail "the manifest is not well-formed XML, and Windows would refuse to start the program"
fi

# The icon group with id 1, the one Explorer shows, as an .ico file.
wrestool -x --type=14 --name=1 "$exe" >"$scratch/quorvane.ico"
sizes=$(icotool -l "$scratch/quorvane.ico" |
  sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\).*/\1x\2/p' | sort -n | tr '\n' ' ')
expect "icon sizes" "$sizes" "16x16 32x32 48x48 256x256 "

# The version information, as windres writes it back out in resource-script form.
script=$("$windres" -i "$exe" -O rc)
value() { sed -n "s/^ *VALUE \"$1\", \"\(.*\)\"$/\1/p" <<<"$script"; }
copyright=$(grep -m1 '^Copyright ' "$source_dir/LICENSE")
expect "FILEVERSION" "$(sed -n 's/^ *FILEVERSION //p' <<<"$script")" "${version//./, }, 0"
expect "PRODUCTVERSION" "$(sed -n 's/^ *PRODUCTVERSION //p' <<<"$script")" "${version//./, }, 0"
expect "ProductName" "$(value ProductName)" "Quorvane"
expect "ProductVersion" "$(value ProductVersion)" "$version"
expect "FileVersion" "$(value FileVersion)" "$version"
expect "OriginalFilename" "$(value OriginalFilename)" "quorvane.exe"
expect "FileDescription" "$(value FileDescription)" "$description"
expect "LegalCopyright" "$(value LegalCopyright)" "$copyright; MIT License"

# Every line of every text file ends in CR LF; the project's own files are the same lines.
for text in LICENSE.txt LICENSE-freeglut.txt README.txt; do
  file=$folder/$text
  bare=$(grep -c $'[^\r]$\|^$' "$file" || true)
  if [[ $bare == 0 && $(tail -c2 "$file" | od -An -tx1 | tr -d ' ') == 0d0a ]]; then
    echo "$text: every line ends in CR LF"
  else
    fail "$text has $bare lines without CR LF, or no CR LF at its end"
  fi
done
cmp -s "$folder/LICENSE.txt" <(sed 's/$/\r/' "$source_dir/LICENSE") || fail "LICENSE.txt is not LICENSE with CR LF"
cmp -s "$folder/README.txt" <(sed 's/$/\r/' "$source_dir/README.md") || fail "README.txt is not README.md with CR LF"

((failures == 0)) || exit 1
