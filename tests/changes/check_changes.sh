#!/usr/bin/env bash
# Makes ordinary design changes mechanically, each in a fresh clone of this tree's last commit, and
# runs the test suite there twice: with the change made in src/ alone, where it must fail and name
# the value, and made everywhere docs/changing.md's row for its kind says, where it must pass. It
# checks that the map of where to change what is complete. Run by hand, not by a gate: each change
# builds a tree and runs the whole suite, minutes each.
# Usage: tests/changes/check_changes.sh [--windows] [CHANGE...]   (no names: every change; --list names
# them; --help says how to add one)
# Limits: the edits are text substitutions of today's wording and layout; one that no longer
# matches stops that change and names the file and the edit, so that the edit is brought up to date.
# Only the test preset's suite runs (g++ on llvmpipe), not the other gates; `--windows` adds the
# Windows gate to the map-made runs.
set -euo pipefail
self=$(readlink -f -- "${BASH_SOURCE[0]}")
top=$(cd "$(dirname -- "$self")/../.." && pwd)

# Each edit a row: CHANGE|FILE|perl substitution. Rows of src/ files make the change in the program;
# the others are where the map sends a developer. A perl expression may compute (see l_row below).
edits=(
  "coarse-turn-45|src/input/key_commands.cpp|s/coarseTurn = 90\.0f/coarseTurn = 45.0f/"
  "coarse-turn-45|harness/model/viewer_model.cpp|s/coarse = 90\.0f/coarse = 45.0f/"
  "coarse-turn-45|README.md|s/by −90° \/ \+90°/by −45° \/ +45°/g"
  "coarse-turn-45|docs/quorvane.1|s/by \\\\-90 or \+90 degrees/by \\\\-45 or +45 degrees/g"

  "fine-turn-0.25|src/input/key_commands.cpp|s/fineTurn = 0\.5f/fineTurn = 0.25f/"
  "fine-turn-0.25|harness/model/viewer_model.cpp|s/fine = 0\.5f/fine = 0.25f/"
  "fine-turn-0.25|README.md|s/by −0\.5° \/ \+0\.5°/by −0.25° \/ +0.25°/g"
  "fine-turn-0.25|docs/quorvane.1|s/by \\\\-0\.5 or \+0\.5 degrees/by \\\\-0.25 or +0.25 degrees/g"

  "eye-step-0.5|src/input/key_commands.cpp|s/eyeStep = 0\.2f/eyeStep = 0.5f/"
  "eye-step-0.5|harness/model/viewer_model.cpp|s/eyeStep = 0\.2f/eyeStep = 0.5f/"
  "eye-step-0.5|README.md|s/along ([xyz]) by −0\.2 \/ \+0\.2/along \$1 by −0.5 \/ +0.5/g; s/down to about 0\.8, after 71 presses/down to about 0.5, after 29 presses/"
  "eye-step-0.5|docs/quorvane.1|s/along ([xyz]) by \\\\-0\.2 or \+0\.2/along \$1 by \\\\-0.5 or +0.5/g"

  "move-step-0.2|src/input/key_commands.cpp|s/translateStep = 0\.1f/translateStep = 0.2f/"
  "move-step-0.2|harness/model/viewer_model.cpp|s/translateStep = 0\.1f/translateStep = 0.2f/"
  "move-step-0.2|README.md|s/own ([xyz]) by −0\.1 \/ \+0\.1/own \$1 by −0.2 \/ +0.2/g"
  "move-step-0.2|docs/quorvane.1|s/own ([xyz]) by \\\\-0\.1 or \+0\.1/own \$1 by \\\\-0.2 or +0.2/g"

  "axes-to-12|src/scene/axes_scene.cpp|s/\b10\b/12/g"
  "axes-to-12|harness/model/viewer_model.cpp|s/(\{\"(?:solid|dotted) [xyz]\".*)/\$1 =~ s{\b10\b}{12}gr/ge"
  "axes-to-12|docs/quorvane.1|s/from \\\\-10 to \+10/from \\\\-12 to +12/"

  "far-plane-80|src/scene/view.cpp|s/farDistance = 100\.0/farDistance = 80.0/"
  "far-plane-80|harness/model/viewer_model.h|s/farDistance = 100\.0/farDistance = 80.0/"
  "far-plane-80|docs/quorvane.1|s/between 0\.1 and 100\b/between 0.1 and 80/"

  "z-white|src/scene/axes_scene.cpp|s/\{0, 0, 1, (.*)\/\/ z, blue/{1, 1, 1, \$1\/\/ z, white/g"
  "z-white|harness/model/viewer_model.cpp|s/(\{\"(?:solid|dotted) z\", )\{0, 0, 1\}/\$1\{1, 1, 1\}/g"
  "z-white|README.md|s/and z in blue/and z in white/"
  "z-white|docs/quorvane.1|s/and z in blue/and z in white/"
  "z-white|docs/quorvane.metainfo.xml.in|s/and z in blue/and z in white/"

  "y-yellow|src/scene/axes_scene.cpp|s/\{1, 0, 0, (.*)\/\/ y, red/{1, 1, 0, \$1\/\/ y, yellow/g"
  "y-yellow|harness/model/viewer_model.cpp|s/(\{\"(?:solid|dotted) y\", )\{1, 0, 0\}/\$1\{1, 1, 0\}/g"
  "y-yellow|README.md|s/y in red/y in yellow/"
  "y-yellow|docs/quorvane.1|s/y in red/y in yellow/"
  "y-yellow|docs/quorvane.metainfo.xml.in|s/y in red/y in yellow/"

  "window-800x800|src/app/main.cpp|s/glutInitWindowSize\(600, 600\)/glutInitWindowSize(800, 800)/"
  "window-800x800|harness/model/viewer_model.h|s/windowWidth = 600, windowHeight = 600/windowWidth = 800, windowHeight = 800/"
  "window-800x800|README.md|s/600 × 600/800 × 800/g"
  "window-800x800|docs/quorvane.1|s/600\\\\\(mu600/800\\\\(mu800/g"
  "window-800x800|docs/quorvane.metainfo.xml.in|s/600 × 600/800 × 800/g"

  "window-640x480|src/app/main.cpp|s/glutInitWindowSize\(600, 600\)/glutInitWindowSize(640, 480)/"
  "window-640x480|harness/model/viewer_model.h|s/windowWidth = 600, windowHeight = 600/windowWidth = 640, windowHeight = 480/"
  "window-640x480|README.md|s/600 × 600/640 × 480/g"
  "window-640x480|docs/quorvane.1|s/600\\\\\(mu600/640\\\\(mu480/g"
  "window-640x480|docs/quorvane.metainfo.xml.in|s/600 × 600/640 × 480/g"

  "o-resets-the-angles|src/input/key_commands.cpp|s/    if \(key == 'o' \|\| key == 'O'\) \{/    if (key == 'o') {\n        ViewerState& turned = viewerState();\n        turned.angleX = turned.angleY = turned.angleZ = 0;\n        return true;\n    }\n    if (key == 'O') {/"
  "o-resets-the-angles|src/input/key_commands.h|s/\/\/   o, O         reset all nine values to 0     camera rebuilt/\/\/   o            reset the three angles to 0    camera rebuilt\n\/\/   O            reset all nine values to 0     camera rebuilt/"
  "o-resets-the-angles|harness/model/viewer_model.cpp|s/\{character\('o'\), \"the reset of everything\", nullptr, 0, true, false, allValues\}/{character('o'), \"the reset of the angles\", nullptr, 0, true, false, angles}/"
  'o-resets-the-angles|tests/e2e/pictures_test.cpp|s/(    \{"Start", \{\}, AlsoExpect::theStartPicture\},\n)/$1    {"ResetOfTheAngles", {{coarseYForward}, {eyeXForward, 5}, {"the reset of the angles"}}, AlsoExpect::nothingMore},\n/'
  "o-resets-the-angles|README.md|s/\| \`o\` or \`O\` \| reset everything to the start \|/| \`o\` | reset the three angles to the start |\n| \`O\` | reset everything to the start |/"
  "o-resets-the-angles|docs/quorvane.1|s/\.BR o \", \" O\nReset everything to the start\./.B o\nReset the three angles to the start.\n.TP\n.B O\nReset everything to the start./"

  "c-resets-the-eye|src/input/key_commands.cpp|s/    if \(key == 'o' \|\| key == 'O'\) \{/    if (key == 'c') {\n        ViewerState& moved = viewerState();\n        moved.eyeX = moved.eyeY = moved.eyeZ = 0;\n        return true;\n    }\n    if (key == 'o' || key == 'O') {/"
  "c-resets-the-eye|src/input/key_commands.h|s/(\/\/   o, O         reset all nine values to 0     camera rebuilt)/\$1\n\/\/   c            reset the eye to 0             camera rebuilt/"
  "c-resets-the-eye|harness/model/viewer_model.cpp|s/(    \{character\('O'\), \"the reset of everything\", nullptr, 0, true, false, allValues\},)/\$1\n    {character('c'), \"the reset of the eye\", nullptr, 0, true, false, eyeOffsets},/"
  'c-resets-the-eye|tests/e2e/pictures_test.cpp|s/(    \{"Start", \{\}, AlsoExpect::theStartPicture\},\n)/$1    {"ResetOfTheEye", {{eyeXForward, 5}, {coarseYForward}, {"the reset of the eye"}}, AlsoExpect::nothingMore},\n/'
  "c-resets-the-eye|harness/model/viewer_model.h|s/std::array<KeyRule, 26> keyRules/std::array<KeyRule, 27> keyRules/"
  "c-resets-the-eye|harness/model/viewer_model.cpp|s/std::array<KeyRule, 26> keyRules/std::array<KeyRule, 27> keyRules/"
  "c-resets-the-eye|README.md|s/(\| \`o\` or \`O\` \| reset everything to the start \|)/\$1\n| \`c\` | reset the eye to the start |/"
  "c-resets-the-eye|docs/quorvane.1|s/(\.BR o \", \" O\nReset everything to the start\.)/\$1\n.TP\n.B c\nReset the eye to the start./"

  # Rows in single quotes: the perl expression as perl reads it.
  'coarse-x-to-c|src/input/key_commands.cpp|s/\{'"'"'b'"'"', (&ViewerState::angleX, -coarseTurn, false)\}, \{'"'"'B'"'"', /{'"'"'c'"'"', $1}, {'"'"'C'"'"', /'
  'coarse-x-to-c|src/input/key_commands.h|s|//   b / B        angleX|//   c / C        angleX|'
  'coarse-x-to-c|harness/model/viewer_model.cpp|s/character\('"'"'b'"'"'\)/character('"'"'c'"'"')/; s/character\('"'"'B'"'"'\)/character('"'"'C'"'"')/'
  'coarse-x-to-c|README.md|s/\| `b` \/ `B` \|/| `c` \/ `C` |/; s/!\[After B\]\(docs\/gallery\/after-B\.png\)/![After C](docs\/gallery\/after-C.png)/; s/\| `B`: a coarse turn about x/| `C`: a coarse turn about x/'
  'coarse-x-to-c|docs/quorvane.1|s/\.BR b ", " B\n/.BR c ", " C\n/'
  'coarse-x-to-c|docs/gallery/pictures|s/^after-B B$/after-C C/m'
  'coarse-x-to-c|docs/gallery/after-B.png|mv docs/gallery/after-C.png'

  'eye-start-20|src/scene/view.cpp|s/eyeRestingZ = 15\.0/eyeRestingZ = 20.0/'
  'eye-start-20|src/scene/viewer_state.h|s/resting z of 15/resting z of 20/'
  'eye-start-20|harness/model/viewer_model.h|s/restingEyeZ = 15\.0/restingEyeZ = 20.0/'
  'eye-start-20|README.md|s/The eye starts at \(0, 0, 15\)/The eye starts at (0, 0, 20)/; s/down to about 0\.8, after 71 presses/down to about 5.8, after 71 presses/'
  'eye-start-20|docs/quorvane.1|s/\(0,\\ 0,\\ 15\)/(0,\\ 0,\\ 20)/'

  'page-keys-removed|src/input/key_commands.cpp|s/\/\/ Page Up moves the unturned axes away from the viewer, Page Down towards it\.\n//; s/    \{GLUT_KEY_PAGE_(UP|DOWN), [^\n]*\n//g'
  'page-keys-removed|src/input/key_commands.h|s/\/\/   Page Up \/ Page Down  translateZ [^\n]*\n//'
  'page-keys-removed|harness/model/viewer_model.cpp|s/    \{specialKey\(keyPage(Up|Down)\), [^\n]*\n//g; s/std::array<KeyRule, 26> keyRules/std::array<KeyRule, 24> keyRules/'
  'page-keys-removed|harness/model/viewer_model.h|s/std::array<KeyRule, 26> keyRules/std::array<KeyRule, 24> keyRules/'
  'page-keys-removed|README.md|s/\| Page Up \/ Page Down \| [^\n]*\n//'
  'page-keys-removed|docs/quorvane.1|s/\.TP\n\.BR "Page Up" ", " "Page Down"\n[^\n]*\n//'
  'page-keys-removed|tests/e2e/pictures_test.cpp|s/const char\* const moveZ(Back|Forward) = [^\n]*\n//g; s/    \{"MoveBackAlongZ", [^\n]*\n//; s/    \{"MoveForwardAlongZ", [^\n]*\n//; s/ \{moveZBack, 3\},//; s/,\s*\{moveZForward, 4\}//'
  'page-keys-removed|tests/e2e/input_test.cpp|s/ \{"the move along z, forward"\},//'

  'dark-grey-background|src/scene/axes_scene.cpp|s/glClearColor\(0, 0, 0, 0\)/glClearColor(0.25f, 0.25f, 0.25f, 0)/'
  'dark-grey-background|harness/model/viewer_model.h|s/clearColour = \{0, 0, 0\}/clearColour = {0.25f, 0.25f, 0.25f}/'
  'dark-grey-background|docs/quorvane.1|s/on a black background/on a dark grey background/'

  'dashed-wide-lines|src/scene/axes_scene.cpp|s/\/\/ One lit pixel in every eight: the 1st and 9th of each 16\./\/\/ Eight lit pixels, then eight dark./; s/dotPattern = 0x0101/dotPattern = 0x00FF/; s/(    glHint\(GL_LINE_SMOOTH_HINT, GL_NICEST\);\n)/$1    glLineWidth(2);\n/'
  'dashed-wide-lines|harness/model/interface_calls.h|s/std::array<InterfaceCall, 34> interfaceCalls/std::array<InterfaceCall, 35> interfaceCalls/; s/(    \{"glHint", [^\n]*\n)/$1    {"glLineWidth", "render state: lines two pixels wide"},\n/'
  'dashed-wide-lines|harness/model/viewer_model.h|s/stipplePattern = 0x0101/stipplePattern = 0x00FF/; s/lineWidth = 1\.0f/lineWidth = 2.0f/'
  'dashed-wide-lines|README.md|s/negative halves dotted/negative halves dashed/'
  'dashed-wide-lines|docs/quorvane.1|s/each negative half dotted/each negative half dashed/'
  'dashed-wide-lines|docs/quorvane.metainfo.xml.in|s/negative halves dotted/negative halves dashed/'

  'stipple-factor-2|src/scene/axes_scene.cpp|s/glLineStipple\(1, dotPattern\)/glLineStipple(2, dotPattern)/'
  'stipple-factor-2|harness/model/viewer_model.h|s/stippleFactor = 1;/stippleFactor = 2;/'

  'smoothing-off|src/scene/axes_scene.cpp|s/    glEnable\(GL_LINE_SMOOTH\);\n//'
  'smoothing-off|harness/model/viewer_model.h|s/smoothLines = true;/smoothLines = false;/'

  'near-plane-0.5|src/scene/view.cpp|s/nearDistance = 0\.1;/nearDistance = 0.5;/'
  'near-plane-0.5|harness/model/viewer_model.h|s/nearDistance = 0\.1;/nearDistance = 0.5;/'
  'near-plane-0.5|docs/quorvane.1|s/between 0\.1 and 100\b/between 0.5 and 100/'

  'fov-keys-f|src/scene/viewer_state.h|s/(    float eyeZ;[^\n]*\n)/$1    float viewAngle;  \/\/ degrees added to the field of view\n/'
  'fov-keys-f|src/scene/view.cpp|s/gluPerspective\(fieldOfViewDegrees, /gluPerspective(fieldOfViewDegrees + static_cast<double>(viewerState().viewAngle), /'
  'fov-keys-f|src/input/key_commands.cpp|s/(constexpr float translateStep = 0\.1f;\n)/$1constexpr float viewAngleStep = 1.0f;\n/; s/(    \{'"'"'l'"'"', &ViewerState::eyeZ, [^\n]*\n)/$1    {'"'"'f'"'"', &ViewerState::viewAngle, -viewAngleStep, true}, {'"'"'F'"'"', &ViewerState::viewAngle, +viewAngleStep, true},\n/; s/        applyView\(\);/        reshapeWindow(glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));/'
  'fov-keys-f|src/input/key_commands.h|s/(\/\/   l \/ L        [^\n]*\n)/$1\/\/   f \/ F        viewAngle -1 \/ +1 degrees    projection rebuilt\n/'
  'fov-keys-f|harness/model/interface_calls.h|s/std::array<InterfaceCall, 34> interfaceCalls/std::array<InterfaceCall, 35> interfaceCalls/; s/(    \{"glutPostRedisplay", [^\n]*\n)/$1    {"glutGet", "the field-of-view keys: the window'"'"'s size for the projection"},\n/'
  'fov-keys-f|harness/model/viewer_model.h|s/(    float eyeX = 0, eyeY = 0, eyeZ = 0;[^\n]*\n)/$1    float viewAngle = 0;  \/\/ degrees added to fieldOfViewDegrees\n/; s/std::array<ValueField, 9> valueFields/std::array<ValueField, 10> valueFields/; s/allValues = 0x1ff;/allValues = 0x3ff;/; s/eyeOffsets = 0x1c0;/eyeOffsets = 0x1c0, viewAngles = 0x200;/; s/std::array<KeyRule, 26> keyRules/std::array<KeyRule, 28> keyRules/'
  'fov-keys-f|harness/model/viewer_model.cpp|s/std::array<ValueField, 9> valueFields/std::array<ValueField, 10> valueFields/; s/(    \{&Values::eyeZ, "eyeZ"\},\n)/$1    {&Values::viewAngle, "viewAngle"},\n/; s/translateStep = 0\.1f;/translateStep = 0.1f, viewAngleStep = 1.0f;/; s/(    \{character\('"'"'L'"'"'\), [^\n]*\n)/$1    {character('"'"'f'"'"'), "the narrowing of the field of view", &Values::viewAngle, -viewAngleStep, true, false},\n    {character('"'"'F'"'"'), "the widening of the field of view", &Values::viewAngle, +viewAngleStep, true, false},\n/; s/std::array<KeyRule, 26> keyRules/std::array<KeyRule, 28> keyRules/; s/Perspective perspectiveFor\(const Values&, int width, int height\) \{\n    return \{fieldOfViewDegrees, /Perspective perspectiveFor(const Values& values, int width, int height) {\n    return {fieldOfViewDegrees + static_cast<double>(values.viewAngle), /'
  'fov-keys-f|harness/unit/state_check.h|s/(    \{"eyeZ", &ViewerState::eyeZ\},\n)/$1    {"viewAngle", &ViewerState::viewAngle},\n/'
  'fov-keys-f|harness/model/document_words.h|s/(inline constexpr KindWord stepKinds\[\] = \{\n)/$1    {"field of view", model::viewAngles, true},\n/'
  'fov-keys-f|README.md|s/(\| `l` \/ `L` \| [^\n]*\n)/$1| `f` \/ `F` | narrow or widen the field of view by \xe2\x88\x921° \/ +1° |\n/'
  'fov-keys-f|docs/quorvane.1|s/(\.B l\nstops short of the origin\.\n)/$1.TP\n.BR f ", " F\nNarrow or widen the field of view by \\-1 or +1 degrees.\n/'
  'fov-keys-f|tests/e2e/pictures_test.cpp|s/(    \{"Start", \{\}, AlsoExpect::theStartPicture\},\n)/$1    {"FieldOfViewNarrowed", {{"the narrowing of the field of view", 30}}, AlsoExpect::nothingMore},\n    {"FieldOfViewWidened", {{"the widening of the field of view", 20}}, AlsoExpect::originAtCentre},\n/'
)

usage() {
  echo "usage: $0 [--windows] [--gallery] [--edits-only] [CHANGE...]   (--list names the changes)"
}

help() {
  usage
  cat <<'HELP'

Makes each named change (every change, with no names) in two fresh clones of this tree's last
commit: in src/ alone, where the suite must fail and name the value, and in every file that
docs/changing.md's row for its kind names, where it must pass (with --windows, the Windows gate
too). Prints a table: the change, the files made as the map says, the map-made suite's result and
seconds, and the first failing test with the change in src/ alone. --edits-only makes the edits
and prints the files each touched, running nothing, to check that every edit still applies;
--gallery runs tools/gallery in the map-made clone before its suite, as the map's Then column says.

To add a kind of change: add its rows to the `edits` array at the top of this script, one a file,
CHANGE|FILE|EDIT, where EDIT is a perl substitution run on the whole file (perl -0777: \n matches
across lines; an edit that changes nothing stops the change and names itself), or `mv NEWPATH` to
rename FILE. Make the src/ rows the program's change, and the other rows exactly the files that
docs/changing.md's row for the kind names, so that the map-made run shows the row complete; a
row in single quotes is the perl expression as perl reads it. Then run the script with its name.
HELP
}

changes() {
  local row
  for row in "${edits[@]}"; do echo "${row%%|*}"; done | awk '!seen[$0]++'
}

with_windows=0 dry_run=0 with_gallery=0 wanted=()
for argument in "$@"; do
  case $argument in
    --list) changes; exit 0 ;;
    --windows) with_windows=1 ;;
    --edits-only) dry_run=1 ;;
    --gallery) with_gallery=1 ;;
    -h | --help) help; exit 0 ;;
    -*) usage >&2; exit 2 ;;
    *) changes | grep -qxF -- "$argument" || { echo "No change '$argument'; --list names them" >&2; exit 2; }
      wanted+=("$argument") ;;
  esac
done
((${#wanted[@]} > 0)) || mapfile -t wanted < <(changes)

# The compiler cache that tools/test keeps, so that each clone builds in seconds.
export CCACHE_DIR=${CCACHE_DIR:-${QUORVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvane}/ccache}
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-changes.XXXXXX")
# A signal ends the suite that runs (in a process group of its own) and removes the clones.
suite=''
cleanup() {
  [[ -z $suite ]] || { kill -TERM -- "-$suite" 2>/dev/null; wait "$suite" 2>/dev/null; }
  rm -rf -- "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Applies the change's edits, those of src/ alone or all, in the clone DIR; names the edit that no
# longer matches. Prints the files it touched.
make_change() { # CHANGE src|map DIR
  local change=$1 mode=$2 dir=$3 row name file expression
  for row in "${edits[@]}"; do
    IFS='|' read -r name file expression <<<"$row"
    [[ $name == "$change" ]] || continue
    [[ $mode == map || $file == src/* ]] || continue
    if [[ $expression == 'mv '* ]]; then
      git -C "$dir" mv -- "$file" "${expression#mv }" ||
        { echo "$change: $file can no longer be renamed" >&2; return 1; }
      echo "$file -> ${expression#mv }"
      continue
    fi
    EDIT=$expression perl -0777 -i -ne 'my $before = $_; eval $ENV{EDIT}; die $@ if $@;
      print; exit 3 if $_ eq $before' "$dir/$file" ||
      { echo "$change: the edit '$expression' no longer changes $file" >&2; return 1; }
    echo "$file"
  done | sort -u
}

# Builds the test preset in DIR and runs its suite, stopping at the first failure with --stop; sets
# `outcome` to "passed SECONDS" or "failed SECONDS: FAILED-TESTS", the seconds those of the suite.
run_suite() { # DIR LOG [--stop]
  local dir=$1 log=$2 stop=${3:-} start status=0
  export CCACHE_BASEDIR=$dir
  (cd "$dir" && cmake --preset test >"$log" 2>&1 && cmake --build --preset test >>"$log" 2>&1) ||
    { outcome="failed: the build (see $log)"; return 0; }
  start=$SECONDS
  (cd "$dir" && exec setsid env -u DISPLAY ctest --preset test ${stop:+--stop-on-failure} --output-on-failure \
    -j"$(nproc)") >>"$log" 2>&1 &
  suite=$!
  wait "$suite" || status=$?
  suite=''
  if ((status == 0)); then
    outcome="passed $((SECONDS - start))"
  else
    outcome="failed $((SECONDS - start)): $(grep -E '^[[:space:]]*[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted)\)' "$log" |
      sed -E 's/^[[:space:]]*[0-9]+ - //; s/ +# GetParam.*//; s/ \(.*//' | paste -sd, - | sed 's/,/, /g')"
  fi
}

windows_gate() { # DIR LOG
  (cd "$1" && tools/gates/windows.sh) >>"$2" 2>&1 && echo passed || echo failed
}

if ((dry_run)); then
  for change in "${wanted[@]}"; do
    dir=$work/$change
    git clone -q --no-hardlinks -- "$top" "$dir"
    echo "$change: $(make_change "$change" map "$dir" | paste -sd, - | sed 's/,/, /g')"
  done
  exit 0
fi

printf '| change | files made as the map says | map-made: suite | src/ alone: suite, seconds, first failing test |\n|---|---|---|---|\n'
failures=0
for change in "${wanted[@]}"; do
  results=()
  for mode in src map; do
    dir=$work/$change-$mode
    git clone -q --no-hardlinks -- "$top" "$dir"
    touched=$(make_change "$change" "$mode" "$dir" | paste -sd, -) || { failures=$((failures + 1)); continue 2; }
    gallery=''
    if ((with_gallery)) && [[ $mode == map ]]; then
      (cd "$dir" && env -u DISPLAY tools/gallery) >>"$work/$change-$mode.log" 2>&1 && gallery=', gallery passed' ||
        gallery=', gallery failed'
    fi
    run_suite "$dir" "$work/$change-$mode.log" "$([[ $mode == src ]] && echo --stop)"
    outcome+=$gallery
    results+=("$outcome")
    [[ $mode == src ]] || files=$touched
  done
  map_result=${results[1]}
  if ((with_windows)) && [[ $map_result == passed* ]]; then
    map_result+=", windows $(windows_gate "$dir" "$work/$change-map.log")"
  fi
  printf '| %s | %s | %s | %s |\n' "$change" "$files" "$map_result" "${results[0]}"
  [[ $map_result == passed* && $map_result != *"failed"* && ${results[0]} == failed* ]] ||
    { failures=$((failures + 1)); cp -- "$work/$change-"*.log "$top/build/" 2>/dev/null || true; }
done
((failures == 0)) || { echo "$failures of ${#wanted[@]} changes did not hold: their logs are in $top/build"; exit 1; }
echo "Every change failed in src/ alone and passed once made where the map says."
