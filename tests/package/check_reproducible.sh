#!/usr/bin/env bash
# Builds the Debian package twice from the same sources as the release preset does, in two build
# trees of different paths, the second from a copy of the sources (git's records too, but no build
# tree) at another path, as in another clone, one after the other (so every file is made at another
# time) and under different umasks, each with a plain `cpack`, and checks that the two .deb files
# are the same byte for byte and that neither binary records a source or build path.
# Usage: check_reproducible.sh SOURCE_DIR WORK_DIR CXX_COMPILER
set -euo pipefail
source_dir=$1
work_dir=$2
compiler=$3

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work_dir"
mkdir -p "$work_dir"
trees=("$work_dir/first" "$work_dir/the-second-tree")
sources=("$source_dir" "$work_dir/another-clone")
masks=(022 077)
mkdir "${sources[1]}"
tar -C "$source_dir" --exclude=./build -cf - . | tar -C "${sources[1]}" -xf -
for i in 0 1; do
  tree=${trees[i]}
  (
    umask "${masks[i]}"
    cmake -S "${sources[i]}" -B "$tree" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DCMAKE_CXX_COMPILER="$compiler" >"$tree.log" 2>&1 &&
      cmake --build "$tree" --parallel "$(nproc)" >>"$tree.log" 2>&1 &&
      cd "$tree" && env -u SOURCE_DATE_EPOCH cpack >>"$tree.log" 2>&1
  ) || { cat "$tree.log" >&2; fail "the package build in $tree failed"; }
done

debs=()
for tree in "${trees[@]}"; do
  found=("$tree"/quorvane_*.deb)
  [[ -f ${found[0]} ]] || fail "no .deb in $tree"
  debs+=("${found[0]}")
  binary=$tree/_CPack_Packages/Linux/DEB/quorvane-*/usr/bin/quorvane
  for path in "${sources[@]}" "$tree" "$work_dir"; do
    if grep -qF "$path" $binary; then fail "the packaged binary records the path $path"; fi
  done
done

if ! cmp "${debs[0]}" "${debs[1]}"; then
  for deb in "${debs[@]}"; do
    echo "== $deb"
    ar tv "$deb"
    dpkg-deb -c "$deb"
    dpkg-deb -I "$deb"
  done >&2
  fail "two builds of the same sources give different packages"
fi
echo "two builds give the same $(basename "${debs[0]}"), $(stat -c %s "${debs[0]}") bytes"
