#!/usr/bin/env bash
# The windows gate of tools/test: installs the Debian packages it needs that are missing (the
# lists of tools/setup.sh), builds the Windows zip with the preset windows, builds it a second
# time in another tree under another umask and checks that both zips are the same bytes, then
# builds the Wine cases (tests/windows) in a Linux tree of their own, build/windows-tests, and
# runs them: the zip unpacked into a fresh folder with fresh Wine prefixes, its program's
# resources and imports, its text files' line ends, and the program under Wine on private X
# servers, at 96 and 144 DPI. With CI=true, compiler warnings in
# our code are errors. Run it alone as tools/gates/windows.sh.
# Limits: freeglut is built once into a cache (tools/freeglut-for-windows), for each cross
# toolchain; the first run needs the archives of the machine's apt sources for its sources, unless
# QUORVANE_FREEGLUT_SOURCES names a directory they were fetched into (as in the Debian gates).
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/../.."

source tools/setup.sh
install_missing_packages "${release_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}"

strict=OFF
if [[ "${CI:-}" == "true" ]]; then
  strict=ON
fi
jobs=$(nproc)

configure_tree build/windows --preset windows -DQUORVANE_WARNINGS_AS_ERRORS="$strict"
cmake --build --preset windows --parallel "$jobs"
cpack --preset windows
zips=(build/windows/quorvane-*-win64.zip)
zip=$PWD/${zips[0]}
[[ -f $zip ]] || { echo "FAIL: cpack left no zip in build/windows" >&2; exit 1; }

# The same commit in another tree, at another time and under another umask: the same zip. This
# build bypasses ccache, so that it is compiled afresh from the tree's own paths.
again=build/windows-again
(
  umask 077
  export CCACHE_DISABLE=1
  configure_tree "$again" --preset windows -B "$again" -DQUORVANE_WARNINGS_AS_ERRORS="$strict" >/dev/null &&
    cmake --build "$again" --parallel "$jobs" >/dev/null &&
    cd "$again" && env -u SOURCE_DATE_EPOCH cpack >/dev/null
)
if ! cmp "$zip" "$again/$(basename "$zip")"; then
  unzip -lv "$zip" >&2
  unzip -lv "$again/$(basename "$zip")" >&2
  echo "FAIL: two builds of the same commit give different zips" >&2
  exit 1
fi
echo "two builds give the same $(basename "$zip"): $(stat -c %s "$zip") bytes, sha256 $(sha256sum <"$zip" | cut -c1-64)"
unzip -l "$zip"

# Compiled through ccache as the test preset is, the clone's path mapped out of the debug
# information so that another clone finds the same objects.
tests=build/windows-tests
configure_tree "$tests" -S . -B "$tests" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_FLAGS="${CXXFLAGS:-} -fdebug-prefix-map=$PWD=." \
  -DQUORVANE_VALGRIND_TESTS=OFF -DQUORVANE_WARNINGS_AS_ERRORS="$strict" -DQUORVANE_WINDOWS_ZIP="$zip"
cmake --build "$tests" --parallel "$jobs" --target wine_viewer_tests
env -u DISPLAY ctest --test-dir "$tests" --label-regex '^windows$' --parallel "$jobs" --output-on-failure
