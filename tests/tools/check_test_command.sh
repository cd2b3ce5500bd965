#!/usr/bin/env bash
# Checks how tools/test runs its gates, in a copy of tools/ with stand-ins for the gates' programs
# (cmake, ctest, git, clang-format) that note their process ids, so that nothing is built.
# Usage: check_test_command.sh SOURCE_DIR WORK_DIR CASE, with CASE one of
#   interrupt      Ctrl-C (SIGINT to its process group) while the gates run, which ignore SIGINT:
#                  it ends non-zero with a summary, and no process of a gate is left
#   terminate      SIGTERM to tools/test alone while the gates ignore SIGTERM too: the same
#   hangup         SIGHUP (a closed terminal) to tools/test alone: the same
#   killed         SIGKILL to tools/test alone: its gates die with it, and their lock is free
#   second-run     a second run in the same tree waits, with one line, until the first has ended
#   snapshot-waits tools/snapshot, which builds in build/test, waits in the same way for a run
#   summary-last   one gate passes and one fails: the output ends with the summary of both,
#                  naming the failed gate's log; and "Running 1 gate" for one
#   named-twice    gates named twice run once each
#   root-gate      root in another user's tree: the gate that needs root runs as root, the others
#                  as that user, and everything in the tree stays theirs
#   root-gate-stopped the same, with the owner's run stopped by Ctrl-C or killed with SIGKILL: the
#                  gate that root runs ends too
source "$(dirname -- "$(readlink -f -- "$0")")/prelude.sh" source_dir "$@"
# Root in another user's tree works where that user can reach, in the temporary directory.
if [[ $case == root-gate* ]]; then
  ((EUID == 0)) || { echo "not root: skipped"; exit 77; }
  work_dir=$(mktemp -d)
  chmod 755 "$work_dir"
  remove_at_end=$work_dir
fi
mkdir -p "$work_dir/bin" "$work_dir/tree"
cp -R "$source_dir/tools" "$work_dir/tree/"
tree=$work_dir/tree
git init -q "$tree"

# The stand-ins. STANDIN=block: start a child and wait, ignoring SIGINT (as the gates' programs
# did, started from a script), and SIGTERM too with STANDIN_STUBBORN=1. STANDIN_FAIL=TOOL: that
# one fails.
cat >"$work_dir/bin/standin" <<'STANDIN'
#!/bin/sh
echo "$$" >>"$STANDIN_PIDS"
[ "$(basename "$0")" != "${STANDIN_FAIL:-}" ] || { echo "$(basename "$0"): failing as asked"; exit 1; }
case ${STANDIN:-pass} in
  block)
    trap '' INT
    [ "${STANDIN_STUBBORN:-}" != 1 ] || trap '' TERM
    sleep 600 &
    echo "$!" >>"$STANDIN_PIDS"
    while :; do wait; done
    ;;
esac
echo "$(basename "$0"): done as uid $(id -u)"
STANDIN
chmod +x "$work_dir/bin/standin"
for tool in cmake ctest clang-format; do ln -s standin "$work_dir/bin/$tool"; done
printf '#!/bin/sh\nprintf "x.cpp\\0"\n' >"$work_dir/bin/git"
chmod +x "$work_dir/bin/git"
export PATH="$work_dir/bin:$PATH"
unset CI

# Whatever a failed case leaves running goes: each run's process group and each stand-in.
runs=()
clean_up() {
  local run process
  for run in "${runs[@]}"; do kill -KILL -- "-$run" 2>/dev/null || true; done
  cat "$work_dir"/*.pids 2>/dev/null | while read -r process; do kill -KILL "$process" 2>/dev/null || true; done
  [[ -z ${remove_at_end:-} ]] || rm -rf "$remove_at_end"
}
trap clean_up EXIT

# Starts tools/test, or with TOOL=snapshot tools/snapshot, with the given arguments in a session
# and process group of its own, as a terminal starts a command (SIGINT at its default), with its
# output in $work_dir/NAME.out.
start() {
  local name=$1
  shift
  STANDIN_PIDS=$work_dir/$name.pids setsid perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV' \
    "$tree/tools/${TOOL:-test}" "$@" >"$work_dir/$name.out" 2>&1 &
  started=$!
  runs+=("$started")
}
# Waits (up to 30 s) until the condition in the arguments holds.
await() {
  for _ in $(seq 300); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
pids_noted() { [[ -s $work_dir/$1.pids && $(wc -l <"$work_dir/$1.pids") -ge $2 ]]; }
ended() { ! kill -0 "$1" 2>/dev/null; }
# The stand-ins' processes that are still there.
left_over() {
  local process
  while read -r process; do
    if kill -0 "$process" 2>/dev/null; then echo "$process $(tr '\0' ' ' 2>/dev/null </proc/"$process"/cmdline)"; fi
  done <"$work_dir/$1.pids"
}
# Ends when tools/test (pid $1) has ended, within 30 s, keeping its status.
expect_end() {
  await ended "$1" || { kill -KILL -- "-$1" 2>/dev/null; fail "tools/test is still running: $(cat "$work_dir/$2.out")"; }
  status=0
  wait "$1" || status=$?
}
expect_stopped() {
  local name=$1 signal=$2
  expect_end "$started" "$name"
  ((status != 0)) || fail "tools/test ended with status 0 after $signal"
  await eval '[[ -z $(left_over '"$name"') ]]' || fail "processes left after $signal: $(left_over "$name")"
  output=$(cat "$work_dir/$name.out")
  [[ $(tail -n1 <<<"$output") == "Stopped by $signal before the gates had ended." ]] ||
    fail "the output does not end saying that $signal stopped it: $output"
  grep -qE '^  gcc +stopped' <<<"$output" || fail "the summary does not show the gcc gate stopped: $output"
  grep -qF "gcc stopped: its log is $tree/build/gates/gcc.log" <<<"$output" || fail "the stopped gate's log is not named: $output"
}

case $case in
  interrupt)
    STANDIN=block start run format gcc
    await pids_noted run 4 || fail "the gates did not start: $(cat "$work_dir/run.out")"
    kill -INT -- "-$started"
    expect_stopped run SIGINT
    ;;
  terminate)
    STANDIN=block STANDIN_STUBBORN=1 start run format gcc
    await pids_noted run 4 || fail "the gates did not start: $(cat "$work_dir/run.out")"
    kill -TERM "$started"
    expect_stopped run SIGTERM
    ;;
  hangup)
    STANDIN=block start run format gcc
    await pids_noted run 4 || fail "the gates did not start: $(cat "$work_dir/run.out")"
    kill -HUP "$started"
    expect_stopped run SIGHUP
    ;;
  killed)
    STANDIN=block start run format gcc
    await pids_noted run 4 || fail "the gates did not start: $(cat "$work_dir/run.out")"
    kill -KILL "$started"
    await eval '[[ -z $(left_over run) ]]' || fail "processes left after SIGKILL: $(left_over run)"
    # Nothing of the run is left: no process that names the tree (the gates' shells, a watcher).
    mentions_tree() { grep -lsF -- "$tree/" /proc/[0-9]*/cmdline || true; }
    await eval '[[ -z $(mentions_tree) ]]' || fail "processes of the run are left: $(mentions_tree)"
    flock -n "$tree/build/.lock" true || fail "the build lock is still held after SIGKILL"
    ;;
  named-twice)
    STANDIN=pass start run gcc format gcc format
    expect_end "$started" run
    ((status == 0)) || fail "tools/test failed: $(cat "$work_dir/run.out")"
    output=$(cat "$work_dir/run.out")
    grep -qx "Running 2 gates at once; their output follows when all have ended." <<<"$output" ||
      fail "it does not run 2 gates: $output"
    (($(grep -cE '^  (gcc|format) +passed' <<<"$output") == 2)) || fail "the summary does not show each gate once: $output"
    ;;
  root-gate)
    ln -sf "$work_dir/bin/standin" "$tree/tools/gates/debian.sh"
    chown -R nobody: "$tree"
    install -m 666 /dev/null "$work_dir/run.pids"
    STANDIN=pass start run gcc debian13
    expect_end "$started" run
    output=$(cat "$work_dir/run.out")
    ((status == 0)) || fail "tools/test failed: $output"
    grep -qx "debian.sh: done as uid 0" "$tree/build/gates/debian13.log" ||
      fail "the gate that needs root did not run as root: $(cat "$tree/build/gates/debian13.log")"
    grep -qx "ctest: done as uid $(id -u nobody)" "$tree/build/gates/gcc.log" ||
      fail "the gcc gate did not run as the tree's owner: $(cat "$tree/build/gates/gcc.log")"
    (($(grep -cE '^  (gcc|debian13) +passed' <<<"$output") == 2)) || fail "the summary does not show both passed: $output"
    strays=$(find "$tree" ! -user nobody)
    [[ -z $strays ]] || fail "files in the tree that are not the owner's: $strays"
    ;;
  root-gate-stopped)
    ln -sf "$work_dir/bin/standin" "$tree/tools/gates/debian.sh"
    chown -R nobody: "$tree"
    # Ctrl-C (SIGINT to the run's process group), and SIGKILL to tools/test alone.
    for signal in INT KILL; do
      install -m 666 /dev/null "$work_dir/$signal.pids"
      STANDIN=block start "$signal" gcc debian13
      await pids_noted "$signal" 4 || fail "the gates did not start: $(cat "$work_dir/$signal.out")"
      if [[ $signal == INT ]]; then kill -INT -- "-$started"; else kill -KILL "$started"; fi
      await eval '[[ -z $(left_over '"$signal"') ]]' || fail "processes left after SIG$signal: $(left_over "$signal")"
    done
    ;;
  second-run)
    STANDIN=block start first gcc
    first=$started
    await pids_noted first 2 || fail "the first run's gate did not start: $(cat "$work_dir/first.out")"
    STANDIN=pass start second gcc
    second=$started
    await grep -q "^Waiting for the other tools/test" "$work_dir/second.out" ||
      fail "the second run does not say that it waits: $(cat "$work_dir/second.out")"
    [[ ! -e $work_dir/second.pids ]] || fail "the second run started a gate while the first ran"
    [[ $(wc -l <"$work_dir/second.out") == 1 ]] || fail "the second run says more than one line: $(cat "$work_dir/second.out")"
    kill -TERM "$first"
    expect_end "$first" first
    expect_end "$second" second
    ((status == 0)) || fail "the second run failed after the first ended: $(cat "$work_dir/second.out")"
    grep -qx "ctest: done as uid $(id -u)" "$tree/build/gates/gcc.log" || fail "the gcc log is not the second run's: $(cat "$tree/build/gates/gcc.log")"
    ;;
  snapshot-waits)
    STANDIN=block start first gcc
    first=$started
    await pids_noted first 2 || fail "the run's gate did not start: $(cat "$work_dir/first.out")"
    TOOL=snapshot start snapshot N
    snapshot=$started
    await grep -q "^Waiting for the other tools/test" "$work_dir/snapshot.out" ||
      fail "tools/snapshot does not say that it waits: $(cat "$work_dir/snapshot.out")"
    [[ ! -e $work_dir/snapshot.pids ]] || fail "tools/snapshot built while tools/test ran"
    kill -TERM "$first"
    expect_end "$first" first
    await pids_noted snapshot 1 || fail "tools/snapshot did not build after the run: $(cat "$work_dir/snapshot.out")"
    expect_end "$snapshot" snapshot
    ;;
  summary-last)
    STANDIN_FAIL=ctest start run format gcc
    expect_end "$started" run
    ((status != 0)) || fail "tools/test succeeded with a failing gate"
    output=$(cat "$work_dir/run.out")
    expected="
======== Gates ========
 format passed N s clang-format check
 gcc FAILED N s g++ build and tests (preset test)
gcc FAILED: its log is $tree/build/gates/gcc.log
FAILED: gcc (1 of 2)"
    # Spaces squeezed and the seconds left out.
    [[ $(tail -n 6 <<<"$output" | tr -s ' ' | sed -E 's/ [0-9]+ s / N s /') == "$(tail -n 6 <<<"$expected")" ]] || fail "the output does not end with the summary:"$'\n'"$output"
    STANDIN=pass start one gcc
    expect_end "$started" one
    ((status == 0)) || fail "one passing gate failed: $(cat "$work_dir/one.out")"
    grep -qx "Running 1 gate; its output follows when it has ended." "$work_dir/one.out" ||
      fail "no 'Running 1 gate' line: $(cat "$work_dir/one.out")"
    ;;
  *) fail "unknown case $case" ;;
esac
echo "$case: checked"
