# Sourced first by each check in this folder, as `source prelude.sh NAME "$@"`: takes the check's
# arguments FIRST WORK_DIR [CASE] into the variable NAME (e.g. source_dir), work_dir and case,
# turns on bash's strict mode, gives fail (one FAIL line, then the check ends), and leaves the
# work directory fresh and empty.
set -euo pipefail
printf -v "$1" '%s' "$2"
work_dir=$3
case=${4:-}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -rf "$work_dir"
mkdir -p "$work_dir"
