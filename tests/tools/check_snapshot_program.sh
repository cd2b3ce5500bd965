#!/usr/bin/env bash
# Checks the snapshot program (what tools/snapshot runs once it has built it): the key words it
# refuses and those it types, the window sizes past X's limit, and that writing the picture
# replaces an older one only when the new one is written whole.
# Usage: check_snapshot_program.sh SNAPSHOT_PROGRAM WORK_DIR CASE, with CASE one of
#   key-words  misspelt key names are refused with the list of names; typed strings still type
#   size       a side past X's limit is refused at once, naming the limit
#   write      a full disk leaves the old picture as it was; a good write replaces it, nothing beside
source "$(dirname -- "$(readlink -f -- "$0")")/prelude.sh" program "$@"

# Runs the program in the work directory (where any snapshot.png lands) with the given arguments;
# sets status and stderr.
snapshot() {
  status=0
  (cd "$work_dir" && exec "$program" "$@") >"$work_dir/stdout" 2>"$work_dir/stderr" </dev/null || status=$?
  stderr=$(cat "$work_dir/stderr")
}

case $case in
  key-words)
    # word | the key name that X spells
    for entry in "left*20|Left" "pageup*20|PageUp" "PAGEDOWN|PageDown" "ESCAPE|Escape" "f1|F1" "home*2|Home"; do
      IFS='|' read -r word name <<<"$entry"
      snapshot N "$word"
      ((status == 2)) || fail "[$word] status $status, not refused: $stderr"
      (($(wc -l <<<"$stderr") == 1)) || fail "[$word] not one line: $stderr"
      grep -qF "X spells it $name" <<<"$stderr" || fail "[$word] does not name $name: $stderr"
      grep -qF "Right Left Up Down PageUp PageDown" <<<"$stderr" || fail "[$word] does not list the names: $stderr"
    done
    # Strings of typed characters, and key names as X spells them, get past the key words to the
    # start of the program (which here ends at once).
    snapshot --program /bin/true NBM xX*4 Nb l*80 Right*2 PageUp Prior KP_Add
    ((status == 1)) && ! grep -q -e 'key name' -e 'printable' <<<"$stderr" ||
      fail "typed strings or key names were refused: $stderr"
    ;;
  size)
    for size in 32768x600 600x32768 99999x99999; do
      snapshot --size "$size" N
      ((status == 2)) || fail "[$size] status $status, not refused"
      grep -qF "32767, X's limit" <<<"$stderr" || fail "[$size] does not name the limit: $stderr"
    done
    ;;
  write)
    ((EUID == 0)) || { echo "not root: skipped (a full disk is a small file system mounted for the check)"; exit 77; }
    pictures=$work_dir/pictures
    mkdir -p "$pictures"
    echo "the old picture" >"$pictures/pic.png"
    # In a mount namespace of its own, so that nothing stays mounted whatever happens. The new
    # picture (some 12 KB) needs more room than the old one's page, all that is left.
    unshare --mount bash -c '
      mount -t tmpfs -o size=64k quorvane-full "$1" && echo "the old picture" >"$1/pic.png" &&
        { dd if=/dev/zero of="$1/filler" bs=4k 2>/dev/null || true; } &&
        { "$2" --size 1500x1500 -o "$1/pic.png" Y*60 X*40 2>"$3.said"; echo "status $?"; ls -A "$1"; cat "$1/pic.png"; } >"$3"' \
      _ "$pictures" "$program" "$work_dir/full"
    cmp -s "$work_dir/full" <(printf 'status 1\nfiller\npic.png\nthe old picture\n') ||
      fail "the old picture is not as it was, or something is left beside it: $(cat -v "$work_dir/full" | head -c 300)"
    grep -q "could not write" "$work_dir/full.said" || fail "does not say that it could not write: $(cat "$work_dir/full.said")"

    (umask 022 && "$program" -o "$pictures/pic.png" >/dev/null) || fail "the snapshot could not write"
    [[ $(head -c 4 "$pictures/pic.png" | od -An -c | tr -d ' ') == '211PNG' ]] || fail "pic.png is not the new PNG"
    [[ $(ls -A "$pictures") == pic.png ]] || fail "something is left beside the picture: $(ls -A "$pictures")"
    [[ $(stat -c %a "$pictures/pic.png") == 644 ]] || fail "pic.png has mode $(stat -c %a "$pictures/pic.png"), not 644 of umask 022"
    ;;
  *) fail "no case $case" ;;
esac
echo "the snapshot program: $case checked"
