#!/usr/bin/env bash
# Checks that help and usage errors come before anything is installed or built: on a machine
# where a package is missing (a changed copy of the package database), with stand-ins for apt-get
# and cmake, tools/run, tools/snapshot, tools/test, tools/release and tools/fresh-release answer a call with help or a mistake at once,
# in the clone or in a copy of its tools without git's records (a tarball's tree).
# Usage: check_usage_first.sh SOURCE_DIR WORK_DIR
source "$(dirname -- "$(readlink -f -- "$0")")/prelude.sh" source_dir "$@"
source "$(dirname -- "$(readlink -f -- "$0")")/stand_ins.sh"

make_stand_ins
package_database -cmake
mkdir "$work_dir/tarball"
cp -R "$source_dir/tools" "$source_dir/debian" "$work_dir/tarball/"

# tree | command and arguments | status | what the one answer holds
cases=(
  "clone|snapshot --help|0|usage: tools/snapshot"
  "clone|snapshot N -h|0|usage: tools/snapshot"
  "clone|snapshot --size 16385x600|2|1 to 16384, the largest the GL driver draws whole"
  "clone|snapshot --size 600x40000 N|2|1 to 16384, the largest the GL driver draws whole"
  "clone|snapshot --size 0x600|2|1 to 16384, the largest the GL driver draws whole"
  "clone|snapshot -o - N|2|the picture is written to a file only"
  "clone|snapshot --size 600|2|--size takes WIDTHxHEIGHT"
  "clone|snapshot N -o|2|-o needs a value"
  "clone|test gcc tidyy|2|No gate 'tidyy'; the gates are:"
  "clone|test --help|0|usage: tools/test"
  "clone|test gcc -h|0|  debian-unstable  the Linux gates and the Windows gate again in a fresh Debian unstable system"
  "clone|run --help|0|usage: tools/run"
  "clone|run -h|0|--build-only"
  "clone|release --help|0|usage: tools/release"
  "clone|release now|2|tools/release: takes no arguments"
  "clone|fresh-release --help|0|usage: tools/fresh-release"
  "clone|fresh-release now|2|tools/fresh-release: takes no arguments"
  "tarball|release|1|is not a git checkout, and a release is made of a commit: run it in a clone"
  "tarball|test|2|the gates that need a git checkout (format tidy debian13) cannot run in $work_dir/tarball, which has none: run it in a git clone, or run just tools/test clang asan windows gcc"
  "tarball|test tidy|2|(tidy) cannot run"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r tree command expected_status expected <<<"$entry"
  read -r -a words <<<"$command"
  top=$source_dir
  [[ $tree == clone ]] || top=$work_dir/tarball
  run "$top/tools/${words[0]}" -- "${words[@]:1}"
  ((status == expected_status)) || fail "[$command] status $status, not $expected_status: $stderr"
  grep -qF -- "$expected" <<<"$stdout$stderr" || fail "[$command] no \"$expected\" in: $stdout$stderr"
  [[ -z $(calls apt-get)$(calls cmake) ]] || fail "[$command] apt-get or cmake was called first"
  ((expected_status == 0)) || (($(wc -l <<<"$stderr") == 1)) || fail "[$command] not one line: $stderr"
done
echo "help and usage errors come first: checked"
