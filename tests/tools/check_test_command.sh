#!/usr/bin/env bash
# Checks how tools/test runs its gates, in a copy of tools/ with stand-ins for the gates' programs
# (cmake, ctest, git, clang-format) that note their process ids, so that nothing is built.
# Usage: check_test_command.sh SOURCE_DIR WORK_DIR CASE, with CASE one of
#   interrupt      Ctrl-C (SIGINT to its process group) while the gates run, which ignore SIGINT:
#                  it ends non-zero with a summary, and no process of a gate is left
#   terminate      SIGTERM to tools/test alone while the gates ignore SIGTERM too: the same
#   hangup         SIGHUP (a closed terminal) to tools/test alone: the same
#   killed         SIGKILL to tools/test alone: its gates die with it, and their lock is free
#   killed-early   SIGKILL to tools/test alone at 0, 0.01, 0.05, 0.1, 0.5 and 2 s after its start,
#                  with every exec slow (as under qemu): nothing of the run is left, however far
#                  it got (TRIES=N tries each, 2 by default)
#   reused-group   SIGTERM, then SIGKILL, to tools/test alone after one gate has ended and another
#                  program, in a PID namespace of the check's own, has taken that gate's process
#                  group number: the other program lives on, the gate still running does not
#   left-daemon    a gate's program that leaves a daemon in a session of its own (as Wine's server
#                  does): nothing of it is left once a run that ends by itself has returned, nor
#                  after SIGTERM or SIGKILL to tools/test alone
#   second-run     a second run in the same tree waits, with one line, until the first has ended
#   snapshot-waits tools/snapshot, which builds in build/test, waits in the same way for a run
#   summary-last   one gate passes and one fails: the output ends with the summary of both,
#                  naming the failed gate's log; and "Running 1 gate" for one
#   no-space       a gate that stops for lack of space: the summary says where there is none left
#   tools-no-op    clang-format and clang-tidy that are empty files: the format and tidy gates
#                  fail, each saying that its tool did not really run
#   named-twice    gates named twice run once each
#   makefile-tree  a gate's tree that an older checkout made with Makefiles is configured afresh
#                  for the presets' Ninja; one made with Ninja is configured as it is
#   root-gate      root in another user's tree: the gate that needs root runs as root, the others
#                  as that user, and everything in the tree stays theirs
#   root-gate-stopped the same, with the owner's run stopped by Ctrl-C or killed with SIGKILL: the
#                  gate that root runs ends too
#   tidy-cache     tools/tidy-cache on a file with a finding, as the file, its NOLINT comments and
#                  .clang-tidy change, with its entries' statuses turned over or their ends cut, and
#                  in another clone: each run reports what clang-tidy finds in the file as it is,
#                  replays it when it can, and names each damaged entry it drops
#   debian-same-release
#                  the Debian 13 gate, run by a user other than root on a Debian 13 machine, passes
#                  at once, and with the machine's architecture given asks for root
#   debian-bootstrap-interrupt
#                  SIGTERM while a Debian gate bootstraps: no process, no temporary tree, and none
#                  of mmdebstrap's temporary folders in TMPDIR, is left
#   debian-no-emulator
#                  a gate of another architecture on a machine that runs none of its programs:
#                  it fails in one line that says so, and fetches and makes nothing
#   debian-bootstrap-killed
#                  the same with SIGKILL, which no trap sees: nothing is left once it has ended
#   debian-kept-system
#                  the Debian 13 gate's kept system: made once, then used; made again, in one line,
#                  once a file of it is damaged; used as it is, in one line, without a network;
#                  and without a network or a kept system the gate fails in one line
#   debian-lock-wait
#                  a second Debian gate waiting for a first that makes the system says so
#   wine-killed    the Wine cases' run killed outright: the server directory that Wine left in /tmp
#                  goes once the run has ended (tests/windows/end_wine.sh --after)
#   wine-ended     the Wine cases' run ending normally: its last case, end_wine.sh without --after,
#                  ends the waiter of --after before it returns, and the server directory is gone
source "$(dirname -- "$(readlink -f -- "$0")")/prelude.sh" source_dir "$@"
# The process numbers that the check hands out are its own in a PID namespace of its own.
if [[ $case == reused-group && -z ${IN_PID_NAMESPACE:-} ]]; then
  unshare --pid --fork --mount-proc true 2>/dev/null || { echo "no PID namespace for the check: skipped"; exit 77; }
  exec unshare --pid --fork --mount-proc env IN_PID_NAMESPACE=1 "$0" "$@"
fi
# Root in another user's tree works where that user can reach, in the temporary directory.
if [[ $case == root-gate* ]]; then
  ((EUID == 0)) || { echo "not root: skipped"; exit 77; }
  work_dir=$(mktemp -d)
  chmod 755 "$work_dir"
  remove_at_end=$work_dir
fi
# Readable by all whatever the umask, for the tree's owner in the root-gate cases.
mkdir -p -m 755 "$work_dir/bin" "$work_dir/tree"
cp -R "$source_dir/tools" "$source_dir/debian" "$work_dir/tree/"
tree=$work_dir/tree
git init -q "$tree"

# The stand-ins. STANDIN=block: start a child and wait, ignoring SIGINT (as the gates' programs
# did, started from a script), and SIGTERM too with STANDIN_STUBBORN=1; STANDIN_BLOCK=TOOL: that
# one alone does. STANDIN_DAEMON=TOOL: that one leaves a sleep running in a session of its own, as
# a daemon. STANDIN_FAIL=TOOL: that one fails, saying STANDIN_FAIL_SAYS if it is set. Each notes its process id in STANDIN_PIDS, and
# its name and process group in NAME.groups beside it.
cat >"$work_dir/bin/standin" <<'STANDIN'
#!/bin/sh
# The sample that the format check gives first is misformatted, as clang-format would say.
case " $* " in *" --assume-filename=sample.cpp "*) echo "sample.cpp: misformatted"; exit 1 ;; esac
echo "$$" >>"$STANDIN_PIDS"
echo "$(basename "$0") $(cut -d' ' -f5 /proc/$$/stat)" >>"${STANDIN_PIDS%.pids}.groups"
[ "$(basename "$0")" != "${STANDIN_BLOCK:-}" ] || STANDIN=block
if [ "$(basename "$0")" = "${STANDIN_DAEMON:-}" ]; then
  setsid sleep 600 </dev/null >/dev/null 2>&1 &
  echo "$!" >>"$STANDIN_PIDS"
fi
[ -z "${STANDIN_CALLS:-}" ] || echo "$(basename "$0") $*" >>"$STANDIN_CALLS"
[ "$(basename "$0")" != "${STANDIN_FAIL:-}" ] || { echo "$(basename "$0"): ${STANDIN_FAIL_SAYS:-failing as asked}"; exit 1; }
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
chmod 755 "$work_dir/bin/standin"
for tool in cmake ctest clang-format; do ln -s standin "$work_dir/bin/$tool"; done
printf '#!/bin/sh\nprintf "x.cpp\\0"\n' >"$work_dir/bin/git"
chmod 755 "$work_dir/bin/git"
export PATH="$work_dir/bin:$PATH"
unset CI

# Whatever a failed case leaves running goes: each run's process group and each stand-in. A process
# id noted earlier may by now be another program's (ids come round again on a busy machine), so
# only a process that still has this check's STANDIN_PIDS in its environment is ended.
runs=()
ours() { tr '\0' '\n' 2>/dev/null <"/proc/$1/environ" | grep -qF "STANDIN_PIDS=$work_dir/"; }
clean_up() {
  local run process
  for run in "${runs[@]}"; do
    for process in $(pgrep -g "$run" || true); do
      ! ours "$process" || kill -KILL "$process" 2>/dev/null || true
    done
  done
  cat "$work_dir"/*.pids 2>/dev/null | while read -r process; do
    ! ours "$process" || kill -KILL "$process" 2>/dev/null || true
  done || true
  [[ -z ${remove_at_end:-} ]] || rm -rf "$remove_at_end"
  [[ -z ${outside:-} ]] || rm -rf "$outside"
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
# The processes of the run NAME that are still there: those whose environment names its STANDIN_PIDS.
of_run() {
  perl -e 'my $mark = "\0STANDIN_PIDS=$ARGV[0]\0";
    for my $dir (glob "/proc/[0-9]*") {
      next if $dir eq "/proc/$$";
      open my $in, "<", "$dir/environ" or next;
      my $environment = do { local $/; <$in> } // next;
      next if index("\0$environment", $mark) < 0;
      open $in, "<", "$dir/cmdline" or next;
      print "${\ substr($dir, 6)} ", join(" ", split /\0/, do { local $/; <$in> } // ""), "\n";
    }' "$work_dir/$1.pids"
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
  { wait "$1"; } 2>/dev/null || status=$?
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

# For the Debian gates: stand-ins for apt-get (the machine's own sources are a fixture naming
# this machine's release; its update writes one package index, or, with STANDIN_APT=offline,
# fails as apt does without a network), for mmdebstrap (STANDIN_MMDEBSTRAP=block: makes its
# temporary gpghome in TMPDIR as mmdebstrap does, notes it in STANDIN_GPGHOME and waits; otherwise
# makes a tiny system, one program of which dpkg's sums note) and for chroot (runs nothing). Each
# notes its arguments in WORK_DIR/TOOL.calls. gate_processes lists what is left of the gates.
debian_stand_ins() {
  ((EUID == 0)) && command -v unshare >/dev/null && command -v setpriv >/dev/null || exit 77
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [[ -n $codename ]] || exit 77
  mkdir -p "$work_dir/apt/lists" "$work_dir/tmp"
  echo "deb http://archive.invalid/debian $codename main" >"$work_dir/apt/sources.list"
  printf 'Dir::Etc::SourceList "%s";\nDir::Etc::SourceParts "%s";\nDir::State::Lists "%s";\n' \
    "$work_dir/apt/sources.list" "$work_dir/apt/none" "$work_dir/apt/lists" >"$work_dir/apt/apt.conf"
  cat >"$work_dir/bin/apt-get" <<APT
#!/bin/sh
case " \$* " in *" --print-uris "*) exec /usr/bin/apt-get "\$@" ;; esac
echo "\$*" >>"$work_dir/apt-get.calls"
if [ "\${STANDIN_APT:-}" = offline ]; then
  echo "Err:1 http://archive.invalid/debian trixie InRelease"
  echo "  Temporary failure resolving 'archive.invalid'"
  echo "E: Failed to fetch http://archive.invalid/debian/dists/trixie/InRelease  Temporary failure resolving 'archive.invalid'"
  echo "E: Some index files failed to download. They have been ignored, or old ones used instead."
  case " \$* " in *" --error-on=any "*) exit 100 ;; esac
  exit 0
fi
for word; do
  case \$word in Dir::State::Lists=*) echo "Package: stand-in" >"\${word#*=}/stand-in_Packages" ;; esac
done
APT
  # Its processes have pids of their own namespace: they are found by their command lines.
  cat >"$work_dir/bin/mmdebstrap" <<MMDEBSTRAP
#!/bin/sh
echo "\$*" >>"$work_dir/mmdebstrap.calls"
if [ "\${STANDIN_MMDEBSTRAP:-}" = block ]; then
  mktemp -d "\${TMPDIR:-/tmp}/mmdebstrap.gpghome.XXXXXXXXXXXX" >"\$STANDIN_GPGHOME"
  "\$(dirname "\$0")/standin-sleep" 600 &
  wait
  exit 1
fi
for target; do :; done
for word; do case \$word in trixie | sid) found=1 ;; *) [ -z "\${found:-}" ] || { target=\$word; break; } ;; esac; done
mkdir -p "\$target" && cd "\$target" || exit 1
mkdir -p proc sys dev/pts dev/shm var/cache/apt/archives etc tmp root usr/bin var/lib/dpkg/info
printf '#!/bin/sh\necho clang-format\n' >usr/bin/clang-format
md5sum usr/bin/clang-format >var/lib/dpkg/info/clang-format.md5sums
MMDEBSTRAP
  printf '#!/bin/sh\necho "$*" >>"%s/chroot.calls"\n' "$work_dir" >"$work_dir/bin/chroot"
  chmod +x "$work_dir/bin/apt-get" "$work_dir/bin/mmdebstrap" "$work_dir/bin/chroot"
  ln -s "$(command -v sleep)" "$work_dir/bin/standin-sleep"
  gate_processes() {
    perl -e 'my ($bin, $gate) = @ARGV;
      for my $file (glob "/proc/[0-9]*/cmdline") {
        next if $file eq "/proc/$$/cmdline";
        open my $in, "<", $file or next;
        my $line = do { local $/; <$in> } // next;
        print "$file: $line\n" if $line =~ /(^|\0)\Q$bin\E\/(mmdebstrap|standin-sleep)\0|(^|\0)\Q$gate\E\0/;
      }' "$work_dir/bin" "$tree/tools/gates/debian.sh" | tr '\0' ' '
  }
}

# The Wine cases' run as the wine-* cases stand it in: Wine's server a stand-in, the server
# directory that Wine makes in /tmp for the prefix ($server, in $outside), and the run (a sleep,
# $cases_run) with end_wine.sh --after waiting on it.
start_wine_cases_stand_in() {
  printf '#!/bin/sh\nexit 0\n' >"$work_dir/bin/wineserver"
  chmod 755 "$work_dir/bin/wineserver"
  mkdir "$work_dir/prefix"
  outside=$(mktemp -d /tmp/wine-XXXXXX)
  server=$outside/$(printf 'server-%x-%x' "0x$(stat -c %D "$work_dir/prefix")" "$(stat -c %i "$work_dir/prefix")")
  mkdir "$server"
  sleep 600 &
  cases_run=$!
  "$source_dir/tests/windows/end_wine.sh" --after "$cases_run" "$work_dir/prefix" ||
    fail "end_wine.sh --after failed"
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
    # Nothing of the run is left: no process that names the tree (the gates' shells, the runner).
    mentions_tree() { grep -lsF -- "$tree/" /proc/[0-9]*/cmdline || true; }
    await eval '[[ -z $(mentions_tree) ]]' || fail "processes of the run are left: $(mentions_tree)"
    flock -n "$tree/build/.lock" true || fail "the build lock is still held after SIGKILL"
    ;;
  killed-early)
    # bash, which tools/test and each gate run on, takes 0.3 s to start, as execs
    # do under qemu. The sleep before each kill is the moment of the fault, not a wait for an event.
    printf '#!/bin/sh\nsleep 0.3\nexec %s "$@"\n' "$(command -v bash)" >"$work_dir/bin/bash"
    chmod 755 "$work_dir/bin/bash"
    for delay in 0 0.01 0.05 0.1 0.5 2; do
      for try in $(seq "${TRIES:-2}"); do
        name=kill-$delay-$try
        STANDIN=block start "$name" format gcc
        sleep "$delay"
        kill -KILL "$started"
        { wait "$started"; } 2>/dev/null || true
        await eval '[[ -z $(of_run '"$name"') ]]' ||
          fail "processes left after SIGKILL at $delay s (try $try): $(of_run "$name")"
      done
    done
    ;;
  reused-group)
    for signal in TERM KILL; do
      STANDIN=pass STANDIN_BLOCK=clang-format start "$signal" format gcc
      await grep -qE '^\[[0-9]+:[0-9]+\] gcc passed after ' "$work_dir/$signal.out" || fail "the gcc gate did not end: $(cat "$work_dir/$signal.out")"
      group=$(awk '$1 == "ctest" { print $2 }' "$work_dir/$signal.groups")
      [[ -n $group ]] || fail "the gcc gate's stand-ins noted no process group"
      # Once the group has ended and the runner has reaped its first process, another program
      # takes that number: the next process id is set to it, in this check's namespace.
      take_number() {
        kill -0 -- "-$1" 2>/dev/null && return 1
        echo "$(($1 - 1))" >/proc/sys/kernel/ns_last_pid
        setsid sleep 600 &
        taker=$!
        [[ $taker == "$1" ]] && return 0
        kill "$taker"
        return 1
      }
      await take_number "$group" || fail "no process could take the number $group of the gcc gate's group"
      await kill -0 -- "-$group" 2>/dev/null || fail "the process that took the number $group leads no group of it"
      kill "-$signal" "$started"
      { wait "$started"; } 2>/dev/null || true
      await eval '[[ -z $(of_run '"$signal"') ]]' || fail "processes left after SIG$signal: $(of_run "$signal")"
      # Not ended, and not a zombie (the check has not reaped it).
      state=$(cat "/proc/$taker/stat" 2>/dev/null) || state=
      [[ -n $state && ${state##*) } != Z* ]] ||
        fail "SIG$signal to tools/test killed another program, which had taken the number $group of its ended gcc gate's group"
      kill "$taker"
    done
    ;;
  left-daemon)
    # Where the system refuses a child subreaper (qemu-user), such a daemon is out of the run's reach.
    perl -e 'require "syscall.ph"; exit(syscall(&SYS_prctl, 36, 1, 0, 0, 0) == 0 ? 0 : 1)' ||
      { echo "no child subreaper here: skipped"; exit 77; }
    # The gcc gate's ctest leaves the daemon, and the run ends by itself.
    STANDIN=pass STANDIN_DAEMON=ctest start ended gcc
    expect_end "$started" ended
    ((status == 0)) || fail "the run failed: $(cat "$work_dir/ended.out")"
    [[ -z $(left_over ended) ]] || fail "processes left once the run had returned: $(left_over ended)"
    # The gcc gate has left its daemon and ended while the format gate still runs.
    for signal in TERM KILL; do
      STANDIN=pass STANDIN_BLOCK=clang-format STANDIN_DAEMON=ctest start "$signal" format gcc
      await grep -qE '^\[[0-9]+:[0-9]+\] gcc passed after ' "$work_dir/$signal.out" ||
        fail "the gcc gate did not end: $(cat "$work_dir/$signal.out")"
      kill "-$signal" "$started"
      { wait "$started"; } 2>/dev/null || true
      await eval '[[ -z $(left_over '"$signal"') ]]' || fail "processes left after SIG$signal: $(left_over "$signal")"
    done
    ;;
  no-space)
    # A gate whose build stops for lack of space, as a compiler says it: the summary names the
    # file system.
    mkdir -p "$work_dir/full/obj"
    STANDIN=pass STANDIN_FAIL=ctest STANDIN_FAIL_SAYS="error writing to $work_dir/full/obj/a.o: No space left on device" \
      start run gcc
    expect_end "$started" run
    output=$(cat "$work_dir/run.out")
    ((status != 0)) || fail "tools/test passed with a failed gate: $output"
    mount_point=$(df -P "$work_dir/full/obj" | awk 'NR == 2 { print $6 }')
    grep -qxF "gcc FAILED: its log is $tree/build/gates/gcc.log; no space left on $mount_point" <<<"$output" ||
      fail "the summary does not say that there is no space left on $mount_point: $output"
    ;;
  tools-no-op)
    # clang-format and clang-tidy left empty (as a crash soon after an install can leave them),
    # which run as empty scripts and pass whatever they are given.
    for tool in clang-format clang-tidy; do
      rm -f "$work_dir/bin/$tool"
      install -m 755 /dev/null "$work_dir/bin/$tool"
    done
    STANDIN=pass start run format tidy
    expect_end "$started" run
    output=$(cat "$work_dir/run.out")
    ((status != 0)) || fail "tools/test passed with tools that do not run: $output"
    grep -qE '^  format +FAILED' <<<"$output" || fail "the format gate did not fail: $output"
    grep -qE '^  tidy +FAILED' <<<"$output" || fail "the tidy gate did not fail: $output"
    grep -qxF "clang-format: $work_dir/bin/clang-format passed a sample that is misformatted ('int  x;'), so it did not really run: reinstall it" <<<"$output" ||
      fail "the format gate does not say that clang-format did not run: $output"
    grep -qF "clang-tidy: $work_dir/bin/clang-tidy found no finding in a sample that has one" <<<"$output" ||
      fail "the tidy gate does not say that clang-tidy did not run: $output"
    ;;
  named-twice)
    STANDIN=pass start run gcc format gcc format
    expect_end "$started" run
    ((status == 0)) || fail "tools/test failed: $(cat "$work_dir/run.out")"
    output=$(cat "$work_dir/run.out")
    grep -qx "Running 2 gates at once; their output follows when all have ended, and their progress and each failure meanwhile." <<<"$output" ||
      fail "it does not run 2 gates: $output"
    (($(grep -cE '^  (gcc|format) +passed' <<<"$output") == 2)) || fail "the summary does not show each gate once: $output"
    ;;
  makefile-tree)
    for tree_and_generator in "test|Unix Makefiles" "clang|Ninja"; do
      mkdir -p "$tree/build/${tree_and_generator%%|*}"
      echo "CMAKE_GENERATOR:INTERNAL=${tree_and_generator#*|}" >"$tree/build/${tree_and_generator%%|*}/CMakeCache.txt"
    done
    STANDIN=pass STANDIN_CALLS=$work_dir/calls start run gcc clang
    expect_end "$started" run
    ((status == 0)) || fail "tools/test failed: $(cat "$work_dir/run.out")"
    configures=$(grep '^cmake --preset' "$work_dir/calls") || fail "cmake was not called to configure: $(cat "$work_dir/calls")"
    grep -qE '^cmake --preset test .*--fresh$' <<<"$configures" ||
      fail "the Makefiles tree was not configured afresh: $configures"
    grep -E '^cmake --preset clang ' <<<"$configures" | grep -qv -e '--fresh' ||
      fail "the Ninja tree was not configured as it is: $configures"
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
    grep -qx "Running 1 gate; its output follows when it has ended, and its progress meanwhile." "$work_dir/one.out" ||
      fail "no 'Running 1 gate' line: $(cat "$work_dir/one.out")"
    ;;
  tidy-cache)
    command -v clang-tidy >/dev/null && command -v clang++ >/dev/null || exit 77
    # A tree with one source file, its compile command and a .clang-tidy of one check; the
    # steps change the file or the configuration and say what a run must report.
    make_project() {
      project=$1/fixture
      mkdir -p "$project/build"
      printf '[{"directory": "%s", "command": "clang++ -std=c++17 -o a.o -c %s", "file": "%s"}]\n' \
        "$project/build" "$project/a.cpp" "$project/a.cpp" >"$project/build/compile_commands.json"
    }
    make_project "$tree"
    config_nullptr=$'Checks: \'-*,modernize-use-nullptr\'\nWarningsAsErrors: \'*\''
    config_braces=$'Checks: \'-*,readability-braces-around-statements\'\nWarningsAsErrors: \'*\''
    declare -A source=(
      [finding]='int *p = 0;'
      [finding-moved]=$'int x = 1;\nint *p = 0;'
      [fixed]=$'int x = 1;\nint *p = nullptr;'
      [silenced]=$'int x = 1;\nint *p = 0; // NOLINT'
    )
    # source | configuration | the line of the finding, or "clean" | how many results replayed |
    # whether the file's entry is named as damaged
    steps=(
      "finding|nullptr|1|0|"
      "finding|nullptr|1|1|"
      "finding-moved|nullptr|2|0|"
      "fixed|nullptr|clean|0|"
      "fixed|nullptr|clean|1|"
      "finding-moved|nullptr|2|1|"
      "silenced|nullptr|clean|0|"
      "finding-moved|braces|clean|0|"
      "finding-moved|nullptr|2|1|"
      "status-flipped|nullptr|2|0|damaged"
      "fixed|nullptr|clean|0|damaged"
      "finding-moved|nullptr|2|1|"
      "corrupt|nullptr|2|0|damaged"
      "other-tree|nullptr|2|1|"
    )
    for step in "${steps[@]}"; do
      IFS='|' read -r version config expected replayed damaged <<<"$step"
      case $version in
        status-flipped)
          # Every entry's status, in its first line, turned over (1 to 0, 0 to 1): none may be believed.
          find "$work_dir/cache/tidy" -type f | while read -r entry; do
            perl -pi -e 's/^(tidy-cache \d+ )([01])/$1 . (1 - $2)/e if $. == 1' "$entry"
          done
          ;;
        corrupt)
          # Every entry loses its last byte: none may be believed.
          find "$work_dir/cache/tidy" -type f | while read -r entry; do
            head -c -1 "$entry" >"$entry.cut" && mv "$entry.cut" "$entry"
          done
          ;;
        other-tree)
          # The same sources in another clone, at another path: its own paths are shown.
          cp -R "$tree" "$work_dir/other"
          tree=$work_dir/other
          make_project "$tree"
          ;;
        *) printf '%s\n' "${source[$version]}" >"$project/a.cpp" ;;
      esac
      config_var=config_$config
      printf '%s\n' "${!config_var}" >"$project/.clang-tidy"
      status=0
      output=$(QUORVANE_CACHE=$work_dir/cache "$tree/tools/tidy-cache" 1 "$project/build" --quiet -- "$project/a.cpp" 2>&1) ||
        status=$?
      if [[ $expected == clean ]]; then
        ((status == 0)) || fail "[$step] status $status for a clean file: $output"
        ! grep -qE '(warning|error): ' <<<"$output" || fail "[$step] a finding in a clean file: $output"
      else
        ((status != 0)) || fail "[$step] status 0 with a finding: $output"
        grep -qF "$project/a.cpp:$expected:10: error: use nullptr [modernize-use-nullptr," <<<"$output" ||
          fail "[$step] no finding at line $expected of $project/a.cpp: $output"
      fi
      grep -qx "tidy-cache: 1 files, $replayed of them replayed from $work_dir/cache/tidy" <<<"$output" ||
        fail "[$step] not $replayed replayed: $output"
      named=$(grep -E "^tidy-cache: the entry $work_dir/cache/tidy/[^ ]+ for $project/a.cpp does not match its checksum: dropped" <<<"$output" || true)
      if [[ -n $damaged ]]; then
        [[ -n $named ]] || fail "[$step] the damaged entry is not named: $output"
      else
        [[ -z $named ]] || fail "[$step] a sound entry is named as damaged: $output"
      fi
    done
    ;;
  debian-same-release)
    # A machine that is Debian 13 itself (its os-release, in a private mount namespace), and a
    # user other than root: the gate passes at once; given the machine's own architecture, it
    # does not (its clean build is proven by no gate of the machine), and asks for root.
    ((EUID == 0)) && command -v unshare >/dev/null && command -v setpriv >/dev/null || exit 77
    # The script where that user can reach it (the work directory may be in root's home).
    outside=$(mktemp -d)
    chmod 755 "$outside"
    cp -R "$tree/tools" "$outside/"
    printf 'ID=debian\nVERSION_ID="13"\nVERSION_CODENAME=trixie\n' >"$outside/os-release"
    chmod -R a+rX "$outside"
    arch=$(dpkg --print-architecture)
    # Each row: the architecture given, the status, and how the one line begins.
    for row in "|0|debian13: this machine is Debian 13 (trixie) itself" \
      "$arch|1|debian-$arch: needs root, to bootstrap and mount a Debian 13 (trixie) $arch system"; do
      IFS='|' read -r given expected line <<<"$row"
      status=0
      output=$(unshare --mount --propagation private sh -c 'mount --bind "$1" /etc/os-release &&
        exec setpriv --reuid=65534 --regid=65534 --clear-groups -- "$2" trixie ${3:+"$3"}' sh \
        "$outside/os-release" "$outside/tools/gates/debian.sh" "$given" 2>&1) || status=$?
      ((status == expected)) || fail "[${given:-no architecture}] status $status, not $expected, for a user on Debian 13: $output"
      [[ $output == "$line"* ]] || fail "[${given:-no architecture}] not the line '$line': $output"
    done
    ;;
  debian-bootstrap-interrupt | debian-bootstrap-killed)
    # The Debian unstable gate stopped while it bootstraps (SIGTERM, or SIGKILL, which no trap
    # sees), with mmdebstrap's stand-in waiting after it has made its gpghome.
    debian_stand_ins
    cache=$work_dir/debian-cache
    signal=TERM
    [[ $case != *killed ]] || signal=KILL
    STANDIN_MMDEBSTRAP=block STANDIN_GPGHOME=$work_dir/gpghome APT_CONFIG=$work_dir/apt/apt.conf TMPDIR=$work_dir/tmp \
      QUORVANE_DEBIAN_CACHE=$cache TOOL=gates/debian.sh start run sid
    await test -s "$work_dir/gpghome" || fail "the bootstrap did not start: $(cat "$work_dir/run.out")"
    gpghome=$(cat "$work_dir/gpghome")
    [[ -d $gpghome ]] || fail "the stand-in made no $gpghome"
    kill "-$signal" "$started"
    expect_end "$started" run
    ((status != 0)) || fail "the gate ended with status 0 after SIG$signal"
    await eval '[[ -z $(gate_processes) ]]' || fail "processes left after SIG$signal: $(gate_processes)"
    left() {
      find "$work_dir/tmp" "$cache/sid" -mindepth 1 -maxdepth 1 -name 'mmdebstrap.*' -o -mindepth 1 -maxdepth 1 -name 'system.new.*'
      find "$cache/sid/runs" -mindepth 1
      [[ ! -e $gpghome ]] || echo "$gpghome"
    }
    await eval '[[ -z $(left) ]]' || fail "the bootstrap stopped by SIG$signal left: $(left)"
    ;;
  debian-kept-system)
    # The Debian 13 gate's kept system, in a cache of the check's own: made once, then used as it
    # is; made again, in one line, once a file of it differs from dpkg's sums; used as it is, in
    # one line, when apt cannot refresh the package indexes (no network); and without a kept
    # system and without a network, the gate fails in one line.
    debian_stand_ins
    [[ $codename != trixie ]] || exit 77
    # The gate runs its system on an overlay, which cannot be mounted where the root is an overlay
    # itself (the systems of the Debian 12 gates).
    probe=$work_dir/overlay-probe
    mkdir -p "$probe/lower" "$probe/upper" "$probe/work" "$probe/root"
    unshare -m mount -t overlay overlay -o "lowerdir=$probe/lower,upperdir=$probe/upper,workdir=$probe/work" \
      "$probe/root" 2>/dev/null || { echo "overlayfs cannot be mounted here: skipped"; exit 77; }
    rm "$work_dir/bin/git"
    # The Windows gate's freeglut sources, which the gate fetches outside, over the network: the
    # tree's fetcher only makes the directory it is given.
    printf '#!/bin/sh\n[ "$1" = --fetch ] && mkdir -p "$2"\n' >"$tree/tools/freeglut-for-windows"
    git -C "$tree" add -A
    git -C "$tree" -c user.name=check -c user.email=check@invalid commit -q -m fixture
    cache=$work_dir/debian-cache
    # Runs the gate as NAME, with apt=offline without a network, and gate_cache=DIR in another cache.
    debian13() {
      STANDIN_APT=${apt:-} APT_CONFIG=$work_dir/apt/apt.conf QUORVANE_DEBIAN_CACHE=${gate_cache:-$cache} TOOL=gates/debian.sh \
        start "$1" trixie
      expect_end "$started" "$1"
      output=$(cat "$work_dir/$1.out")
    }
    expect_passed() { ((status == 0)) || fail "[$1] the gate failed: $output"; }
    system_of() { find "$cache/trixie/systems" -mindepth 1 -maxdepth 1 -type d; }
    debian13 first
    expect_passed first
    grep -q '^Making a Debian 13 (trixie) system in ' <<<"$output" || fail "[first] no system made: $output"
    grep -q 'Acquire::http::Timeout "[0-9]*"' "$work_dir/mmdebstrap.calls" ||
      fail "mmdebstrap was given no bound of apt's downloads: $(cat "$work_dir/mmdebstrap.calls")"
    grep -q 'Acquire::http::Timeout=[0-9]* .*--error-on=any' "$work_dir/apt-get.calls" ||
      fail "apt-get update was given no bound, or passes a failed fetch: $(cat "$work_dir/apt-get.calls")"
    system=$(system_of)
    debian13 second
    expect_passed second
    grep -qF "Using the Debian 13 (trixie) system $system, made " <<<"$output" || fail "[second] the kept system is not used: $output"
    # One program of it truncated, as a crash soon after it was made can leave it.
    : >"$system/usr/bin/clang-format"
    debian13 damaged
    expect_passed damaged
    grep -qxF "debian13: the kept system $system is damaged (/usr/bin/clang-format: FAILED): making it again." <<<"$output" ||
      fail "[damaged] the damaged system is not named: $output"
    grep -q '^Making a Debian 13 (trixie) system in ' <<<"$output" || fail "[damaged] the system is not made again: $output"
    [[ -s $system/usr/bin/clang-format ]] || fail "[damaged] the system made again still has an empty clang-format"
    apt=offline debian13 offline
    expect_passed offline
    grep -qE "^debian13: the package indexes of Debian 13 \(trixie\) could not be refreshed \(Temporary failure resolving 'archive.invalid'\): using the kept system $system, made .*, as it is\.$" <<<"$output" ||
      fail "[offline] no line saying that the indexes could not be refreshed: $output"
    ! grep -q 'the same since' <<<"$output" || fail "[offline] it says that the indexes are the same: $output"
    # Without a kept system: the indexes of an earlier fetch kept, or none.
    rm -rf "$system" "$system.built"
    for step in offline-no-system offline-empty; do
      gate_cache=
      [[ $step != offline-empty ]] || gate_cache=$work_dir/empty-cache
      apt=offline debian13 "$step"
      ((status != 0)) || fail "[$step] the gate passed without a system: $output"
      [[ $output == "debian13: the Debian 13 system needs the network to be made; the other gates ran (apt: Temporary failure resolving 'archive.invalid')." ]] ||
        fail "[$step] not the one line that the network is needed: $output"
    done
    ;;
  debian-lock-wait)
    # Two runs at once on an empty cache: the second waits for the first, which makes the system,
    # and says so in one line.
    debian_stand_ins
    cache=$work_dir/debian-cache
    STANDIN_MMDEBSTRAP=block STANDIN_GPGHOME=$work_dir/gpghome APT_CONFIG=$work_dir/apt/apt.conf \
      QUORVANE_DEBIAN_CACHE=$cache TOOL=gates/debian.sh start first sid
    first=$started
    await test -s "$work_dir/gpghome" || fail "the first run's bootstrap did not start: $(cat "$work_dir/first.out")"
    STANDIN_MMDEBSTRAP=block STANDIN_GPGHOME=$work_dir/gpghome-second APT_CONFIG=$work_dir/apt/apt.conf \
      QUORVANE_DEBIAN_CACHE=$cache TOOL=gates/debian.sh start second sid
    second=$started
    await grep -qxF "Waiting for another run of the debian-unstable gate, which holds $cache/sid/lock while it makes or checks the system." \
      "$work_dir/second.out" || fail "the second run does not say that it waits: $(cat "$work_dir/second.out")"
    kill -TERM "$first"
    expect_end "$first" first
    await test -s "$work_dir/gpghome-second" || fail "the second run did not go on once the first had ended: $(cat "$work_dir/second.out")"
    kill -TERM "$second"
    expect_end "$second" second
    ;;
  wine-killed)
    # The Wine cases' run (a stand-in process) killed outright: the server directory that Wine
    # made in /tmp for the prefix stays while the run lives, and goes once it has ended. Wine's
    # server is a stand-in.
    start_wine_cases_stand_in
    [[ -d $server ]] || fail "the server directory went while the run of the cases lived"
    kill -KILL "$cases_run"
    await test ! -e "$outside" || fail "the killed run's server directory is left: $(find "$outside")"
    ;;
  wine-ended)
    # As wine-killed, but the run's own cleanup comes first, as the Wine cases' last one: once it
    # has returned, no process of the waiter is left and the server directory is gone, while the
    # run (a stand-in) still lives.
    start_wine_cases_stand_in
    await test -s "$work_dir/.end-wine-after" || fail "the waiter did not name itself"
    waiter=$(cat "$work_dir/.end-wine-after")
    "$source_dir/tests/windows/end_wine.sh" "$work_dir/prefix" >/dev/null || fail "end_wine.sh failed"
    left=$(ps -o pid=,args= -g "$waiter" | awk '$2 !~ /^\[.*\]$/' || true)
    [[ -z $left ]] || fail "the waiter still runs after the cleanup returned: $left"
    [[ ! -e $outside ]] || fail "the server directory is left: $(find "$outside")"
    kill -KILL "$cases_run"
    ;;
  debian-no-emulator)
    # arch-test, a stand-in, finds that the machine runs no program of the architecture (as
    # without qemu-user's binfmt_misc entries); the packages of the emulation are installed, as
    # the stand-in dpkg-query has it. The machine's own sources are a fixture naming its release;
    # apt-get, but for the sources' listing, would note its call and fail.
    ((EUID == 0)) && command -v unshare >/dev/null && command -v setpriv >/dev/null || exit 77
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [[ -n $codename ]] || exit 77
    arch=arm64
    [[ $(dpkg --print-architecture) != arm64 ]] || arch=i386
    mkdir -p "$work_dir/apt/lists"
    echo "deb http://archive.invalid/debian $codename main" >"$work_dir/apt/sources.list"
    printf 'Dir::Etc::SourceList "%s";\nDir::Etc::SourceParts "%s";\nDir::State::Lists "%s";\n' \
      "$work_dir/apt/sources.list" "$work_dir/apt/none" "$work_dir/apt/lists" >"$work_dir/apt/apt.conf"
    printf '#!/bin/sh\ncase " $* " in *" --print-uris "*) exec /usr/bin/apt-get "$@" ;; esac\necho "$*" >>"%s"\nexit 1\n' \
      "$work_dir/apt-calls" >"$work_dir/bin/apt-get"
    printf '#!/bin/sh\necho "$1: not supported on this machine/kernel"\nexit 1\n' >"$work_dir/bin/arch-test"
    printf '#!/bin/sh\nprintf "installed %%s\\n" arch-test qemu-user-static binfmt-support\n' >"$work_dir/bin/dpkg-query"
    chmod +x "$work_dir/bin/apt-get" "$work_dir/bin/arch-test" "$work_dir/bin/dpkg-query"
    cache=$work_dir/debian-cache
    status=0
    output=$(APT_CONFIG=$work_dir/apt/apt.conf QUORVANE_DEBIAN_CACHE=$cache "$tree/tools/gates/debian.sh" bookworm "$arch" 2>&1) || status=$?
    ((status == 1)) || fail "status $status, not 1, where no $arch program runs: $output"
    [[ $(wc -l <<<"$output") == 1 && $output == "debian-$arch: this machine runs no $arch program (\`arch-test $arch\` fails), so none of the gate ran: "* ]] ||
      fail "not the one line that says so: $output"
    [[ ! -e $work_dir/apt-calls ]] || fail "apt-get was called: $(cat "$work_dir/apt-calls")"
    [[ ! -e $cache ]] || fail "it made $cache: $(find "$cache")"
    ;;
  *) fail "unknown case $case" ;;
esac
echo "$case: checked"
