#!/usr/bin/env bash
# One gate of tools/test, as tools/gates/run-gates starts it: runs COMMAND with ARGS in the top of
# the tree, where COMMAND is a script of the tree (tools/gates/windows.sh) or one of the gates'
# functions below, then names this gate's compiles of the compiler cache. Its output is the gate's
# log. With CI=true, compiler warnings in our code are errors.
# Usage: tools/gates/gate.sh GATE COMMAND [ARGS...]
set -euo pipefail
cd "$(dirname -- "$(readlink -f -- "${BASH_SOURCE[0]}")")/../.."
source tools/setup.sh
gate=$1
shift

strict=OFF
if [[ "${CI:-}" == "true" ]]; then
  strict=ON
fi
jobs=$(nproc)

# The gates run where errexit does not hold, so each chains its steps with &&.

# Configures, builds and runs the test suite in one preset's build tree: in g++'s tree every test,
# in clang's those whose outcome the compiler or the rasterizer can change, in the sanitizers' those
# the sanitizers can, as their labels "depends-on:..." say (tests/CMakeLists.txt); in another
# release's system (tools/gates/debian.sh sets QUORVANE_RELEASE_DEPENDENT_ONLY) of those only the
# ones that the release can change too: the machine's own run has the others. A test without such
# a label runs in every tree, after the others.
build_and_test() {
  local preset=$1 select=() unlabelled
  case $preset in
    clang) select=(--label-regex '^depends-on:.*(compiler|rasterizer)') ;;
    asan) select=(--label-regex '^depends-on:.*sanitizers') ;;
  esac
  [[ ${QUORVANE_RELEASE_DEPENDENT_ONLY:-} != true ]] || select+=(--label-regex '^depends-on:.*release')
  configure_tree "build/$preset" --preset "$preset" -DQUORVANE_WARNINGS_AS_ERRORS="$strict" &&
    cmake --build --preset "$preset" --parallel "$jobs" &&
    env -u DISPLAY ctest --preset "$preset" --parallel "$jobs" "${select[@]}" &&
    if ((${#select[@]} > 0)); then
      unlabelled=$(ctest --preset "$preset" -N --label-exclude '^depends-on:' | sed -n 's/^Total Tests: //p') &&
        { [[ $unlabelled == 0 ]] || env -u DISPLAY ctest --preset "$preset" --parallel "$jobs" --label-exclude '^depends-on:'; }
    fi
}

cxx_files() {
  git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.cc' '*.h' '*.hpp'
}

# A check passes only if its tool really ran: clang-format must report a sample that it knows to
# be misformatted, and clang-tidy a finding that it knows is there (a tool that a crash left empty
# runs as an empty script, and passes everything).
format_really_runs() {
  # The sample comes from a here-string, not a pipe: a tool that ends without reading it would
  # make the writer of a pipe fail, and that failure (pipefail) would pass for the tool's.
  if clang-format --dry-run --Werror --assume-filename=sample.cpp <<<'int  x;' >/dev/null 2>&1; then
    echo "clang-format: $(command -v clang-format) passed a sample that is misformatted ('int  x;'), so it did not really run: reinstall it"
    return 1
  fi
}
tidy_really_runs() {
  local sample status=0
  sample=$(mktemp -d) || return 1
  printf 'int *p = 0;\n' >"$sample/sample.cpp"
  clang-tidy --quiet --config="{Checks: '-*,modernize-use-nullptr', WarningsAsErrors: '*'}" \
    "$sample/sample.cpp" -- -std=c++17 >"$sample/output" 2>&1 || status=$?
  grep -q 'modernize-use-nullptr' "$sample/output" && ((status != 0)) && status=0 || status=1
  rm -rf -- "$sample"
  ((status == 0)) ||
    echo "clang-tidy: $(command -v clang-tidy) found no finding in a sample that has one ('int *p = 0;', modernize-use-nullptr), so it did not really run: reinstall it"
  return "$status"
}

check_format() {
  format_really_runs &&
    cxx_files | xargs -0 -r clang-format --dry-run --Werror &&
    echo "clang-format: every C++ file is formatted"
}

# Headers are checked where the sources include them; clang's count of warnings in system
# headers, which it does not show, is left out of the log. A file whose translation unit, flags,
# .clang-tidy and clang-tidy are unchanged has its earlier result, clean or not, replayed
# (tools/tidy-cache).
check_tidy() {
  tidy_really_runs &&
    configure_tree build/tidy --preset tidy >/dev/null &&
    cxx_files | grep -z -E '\.(cpp|cc)$' |
    xargs -0 -r tools/tidy-cache "$jobs" build/tidy --quiet --warnings-as-errors='*' -- 2>&1 |
    { grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' || true; } &&
    echo "clang-tidy: no findings"
}

# Passes on the output of a gate that root runs for the owner's run (tools/test's keep_root_gate),
# read from descriptor $1, and ends with its status.
relay_root_gate() {
  awk 'NR > 2 { print before } { before = last; last = $0 }
    END {
      if (NR > 1 && before != "") print before
      if (last ~ /^status [0-9]+$/) exit substr(last, 8) + 0
      print "tools/test: the gate that root ran ended without its status"
      exit 1
    }' <&"$1"
}

# Each gate counts its compiles in a log of its own: the gates, and other clones' runs, use the
# cache at once (CCACHE_DIR, which tools/test sets).
export CCACHE_STATSLOG=$PWD/build/gates/$gate.ccache
status=0
"$@" || status=$?
if [[ -s $CCACHE_STATSLOG ]]; then
  echo "ccache ($CCACHE_DIR), this gate's compiles:"
  ccache --show-log-stats | awk '/^(Local storage|Remote storage|Successful lookups):/ { exit } { print }'
fi
exit "$status"
