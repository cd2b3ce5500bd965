# What tools/test shows while its gates run, sourced by it: each gate's phase, read from its log
# (ninja's "[N/M]" status lines, ctest's "N/M Test #K" lines and their failures, the "running:"
# lines of a tools/test run inside a gate, as in the Debian gates), one live line a gate on a
# terminal, redrawn in place; without one, a line when a gate ends and a "running:" line at least
# every QUORVANE_PROGRESS_SECONDS (60 by default) naming what still runs. A failed gate's summary
# (its failing tests, the first lines of its first failure, its log) is printed when it ends.
# Limits: a phase is what the log last said; a step that prints nothing (the tidy check, the
# Windows zip's second build) shows as the step before it, with the time going on.

# The phase of the gate whose log is $1, in a few words.
gate_phase() {
  awk '
    /^Installing [0-9]+ missing Debian packages/ { phase = "installing" }
    /^-- (Configuring|The CXX compiler identification)/ { phase = "configuring" }
    /^\[[0-9]+\/[0-9]+\] / { phase = "building " substr($1, 2, length($1) - 2) }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
      phase = "testing " $1
      if ($0 ~ /\*\*\*(Failed|Exception|Timeout|Not Run)/) failed++
    }
    /^\[[0-9]+:[0-9][0-9]\] (started|running): / { phase = "inside: " substr($0, index($0, ": ") + 2); failed = 0 }
    /^======== Gates ========$/ { phase = "ending" }
    END {
      if (phase == "") phase = "running"
      if (failed) phase = phase ", " failed " failed"
      print phase
    }' "$1" 2>/dev/null || echo "starting"
}

# What a failed gate's log says first: its failing tests (ctest's list), then the first lines of
# its first failure (a failed test and the output ctest shows of it, a compiler's error, a FAIL
# line), or its last lines where none is found.
failure_summary() {
  awk '
    /^The following tests FAILED:/ { listing = 1; next }
    listing && /^[ \t]+[0-9]+ - / { sub(/^[ \t]+[0-9]+ - /, ""); tests = tests "\n    " $0; next }
    { listing = 0 }
    first == 0 && /\*\*\*(Failed|Exception|Timeout|Not Run)|: error: |^FAIL|^error: |FAILED:|^\[  FAILED  \]/ { first = NR }
    first && NR < first + 15 { lines = lines "\n    " $0 }
    { tail[NR % 15] = $0 }
    END {
      if (tests != "") print "  failing tests:" tests
      if (lines == "") for (i = NR - 14; i <= NR; i++) if (i > 0) lines = lines "\n    " tail[i % 15]
      print "  " (first ? "its first failure:" : "the end of its log:") lines
    }' "$1" 2>/dev/null
}

# m:ss of $1 seconds.
clock() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

# Whether process $1, a child, has ended (gone, or a zombie that is not yet waited for).
has_ended() {
  local stat
  read -r stat 2>/dev/null </proc/$1/stat || return 0
  stat=${stat##*) }
  [[ ${stat%% *} == Z ]]
}

# The live lines: progress_start, then progress_tick each second and progress_ended GATE RESULT
# SECONDS LOG as each gate ends, then progress_stop.
progress_start() {
  progress_tty=false
  [[ -t 1 && ${TERM:-dumb} != dumb ]] && progress_tty=true
  progress_every=${QUORVANE_PROGRESS_SECONDS:-60}
  progress_began=$SECONDS progress_last=$SECONDS progress_drawn=0
  declare -gA progress_result=()
  declare -g progress_gates=("$@")
  $progress_tty || printf '[%s] started: %s\n' "$(clock 0)" "$*"
}

# The text of gate $1's line, without its name.
progress_line() {
  if [[ -v "progress_result[$1]" ]]; then
    echo "${progress_result[$1]}"
  else
    echo "$(clock $((SECONDS - progress_began)))  $(gate_phase "$logs/$1.log")"
  fi
}

progress_draw() {
  local gate columns=${COLUMNS:-}
  [[ -n $columns ]] || columns=$(tput cols 2>/dev/null) || columns=80
  ((progress_drawn == 0)) || printf '\r\e[%dA' "$progress_drawn"
  for gate in "${progress_gates[@]}"; do
    printf '\e[K%s\n' "$(printf '  %-15s %s' "$gate" "$(progress_line "$gate")" | cut -c "1-$((columns - 1))")"
  done
  progress_drawn=${#progress_gates[@]}
}

progress_tick() {
  if $progress_tty; then
    progress_draw
  elif ((SECONDS - progress_last >= progress_every)); then
    local gate running=()
    for gate in "${progress_gates[@]}"; do
      [[ -v "progress_result[$gate]" ]] || running+=("$gate $(gate_phase "$logs/$gate.log")")
    done
    ((${#running[@]} == 0)) || printf '[%s] running: %s\n' "$(clock $((SECONDS - progress_began)))" "$(IFS=';'; echo "${running[*]}" | sed 's/;/, /g')"
    progress_last=$SECONDS
  fi
}

progress_ended() {
  local gate=$1 result=$2 seconds=$3 log=$4
  progress_result[$gate]="$result after $(clock "$seconds")"
  if $progress_tty; then
    if [[ $result != passed ]]; then
      ((progress_drawn == 0)) || printf '\r\e[%dA\e[J' "$progress_drawn"
      progress_drawn=0
      echo "$gate $result after $seconds s: its log is $log"
      failure_summary "$log"
    fi
    progress_draw
  else
    echo "[$(clock $((SECONDS - progress_began)))] $gate $result after $seconds s"
    if [[ $result != passed ]]; then
      echo "$gate $result: its log is $log"
      failure_summary "$log"
    fi
  fi
}

progress_stop() {
  ! $progress_tty || progress_draw
}
