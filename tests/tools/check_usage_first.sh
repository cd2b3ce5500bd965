#!/usr/bin/env bash
# Checks that help and usage errors come before anything is installed or built: on a machine
# where a package is missing (a changed copy of the package database), with stand-ins for apt-get
# and cmake, tools/snapshot and tools/test answer a call with help or a mistake at once.
# Usage: check_usage_first.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir=$1
work_dir=$2
source "$(dirname -- "$(readlink -f -- "$0")")/stand_ins.sh"

make_stand_ins
package_database -cmake

# command and arguments | status | what the one answer holds
cases=(
  "snapshot --help|0|usage: tools/snapshot"
  "snapshot N -h|0|usage: tools/snapshot"
  "snapshot --size 16385x600|2|1 to 16384, the largest the GL driver draws whole"
  "snapshot --size 600x40000 N|2|1 to 16384, the largest the GL driver draws whole"
  "snapshot --size 0x600|2|1 to 16384, the largest the GL driver draws whole"
  "snapshot -o - N|2|the picture is written to a file only"
  "snapshot --size 600|2|--size takes WIDTHxHEIGHT"
  "snapshot N -o|2|-o needs a value"
  "test gcc tidyy|2|No gate 'tidyy'; the gates are:"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r command expected_status expected <<<"$entry"
  read -r -a words <<<"$command"
  run "$source_dir/tools/${words[0]}" -- "${words[@]:1}"
  ((status == expected_status)) || fail "[$command] status $status, not $expected_status: $stderr"
  grep -qF -- "$expected" <<<"$stdout$stderr" || fail "[$command] no \"$expected\" in: $stdout$stderr"
  [[ -z $(calls apt-get)$(calls cmake) ]] || fail "[$command] apt-get or cmake was called first"
  ((expected_status == 0)) || (($(wc -l <<<"$stderr") == 1)) || fail "[$command] not one line: $stderr"
done
echo "help and usage errors come first: checked"
