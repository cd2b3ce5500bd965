#!/usr/bin/env bash
# Validates the AppStream metainfo as software centres' tools do (appstreamcli validate --pedantic
# --no-net, which fetches nothing) and fails on any remark but those it names here: that the
# placeholder home's top-level domain, .invalid, is none the validator knows (cid-maybe-not-rdns),
# and, before AppStream 1.0 (Debian 12 has 0.16), that the developer tag, which 1.0 asks for, is
# new to it (unknown-tag developer).
# Usage: check_metainfo.sh APPSTREAMCLI METAINFO
set -uo pipefail
appstreamcli=$1
metainfo=$2

output=$("$appstreamcli" validate --pedantic --no-net --no-color "$metainfo" 2>&1)
status=$?
echo "$output"
((status == 0)) || { echo "FAIL: appstreamcli validate ended with status $status" >&2; exit 1; }
allowed=' cid-maybe-not-rdns '
major=$("$appstreamcli" --version | sed -nE 's/^AppStream version: ([0-9]+)\..*/\1/p')
((${major:-1} >= 1)) || allowed+='|:[0-9]+: unknown-tag developer$'
remarks=$(grep -E '^[EWIP]: ' <<<"$output" | grep -Ev "$allowed")
[[ -z $remarks ]] || { echo "FAIL: appstreamcli's remarks beyond the placeholder home's: $remarks" >&2; exit 1; }
