#!/usr/bin/env bash
# Checks the snapshot program (what tools/snapshot runs once it has built it): the key words it
# refuses and those it types, the window sizes it takes, that writing the picture replaces an
# older one only when the new one is written whole, and what it refuses to write over.
# Usage: check_snapshot_program.sh SNAPSHOT_PROGRAM WORK_DIR CASE, with CASE one of
#   key-words  misspelt key names are refused with the list of names; typed strings still type
#   size       the window's own size is taken; a side past the GL driver's limit is refused at
#              once, in one line naming the limit
#   write      a file-size limit that the picture exceeds leaves the old picture as it was, with
#              nothing beside it; a good write makes a new file by the umask, or keeps the mode of
#              the picture it replaces
#   output     a FIFO, a device, a symbolic link, a directory, a read-only file, another user's
#              file and "-" at -o are refused in one line naming them, and left as they were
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
    # The window opens at 600 x 600: resizing it to that size brings no new frame, and is no error.
    snapshot --size 600x600 N
    ((status == 0)) || fail "[600x600] status $status: $stderr"
    [[ $(cat "$work_dir/stdout") == "snapshot.png: 600 x 600" ]] || fail "[600x600] wrote: $(cat "$work_dir/stdout")"
    # Past 16384 a side, Mesa's largest viewport, the picture would be drawn in a corner only. The
    # program here would end at once: a size that got past the check fails otherwise.
    for size in 16385x600 600x16385 32705x600 32768x600 99999x99999; do
      snapshot --size "$size" --program /bin/true N
      ((status == 2)) || fail "[$size] status $status, not refused: $stderr"
      (($(wc -l <<<"$stderr") == 1)) || fail "[$size] not one line: $stderr"
      grep -qF "1 to 16384, the largest the GL driver draws whole" <<<"$stderr" || fail "[$size] does not name the limit: $stderr"
    done
    ;;
  write)
    pictures=$work_dir/pictures
    mkdir -p "$pictures"
    echo "the old picture" >"$pictures/pic.png"
    # A 6000 x 6000 picture is 108 006 000 bytes of RGB rows, and deflate packs at most 1032 bytes
    # into one, so its PNG is over 104 000 bytes: past a 64 KiB file-size limit, which leaves
    # room for the file that the X server writes as it starts (its compiled keymap: Xvfb starts
    # under a 16 KiB limit, not under 8 KiB).
    status=0
    (ulimit -f 64 && exec "$program" --size 6000x6000 -o "$pictures/pic.png") >/dev/null 2>"$work_dir/full.said" ||
      status=$?
    ((status == 1)) || fail "the write past the file-size limit ended with status $status: $(cat "$work_dir/full.said")"
    [[ $(cat "$pictures/pic.png") == "the old picture" ]] || fail "the old picture is not as it was"
    [[ $(ls -A "$pictures") == pic.png ]] || fail "something is left beside the picture: $(ls -A "$pictures")"
    grep -q "could not write" "$work_dir/full.said" || fail "does not say that it could not write: $(cat "$work_dir/full.said")"

    (umask 027 && exec "$program" -o "$pictures/new.png" >/dev/null) || fail "the snapshot could not write a new file"
    [[ $(stat -c %a "$pictures/new.png") == 640 ]] || fail "new.png has mode $(stat -c %a "$pictures/new.png"), not 640 of umask 027"
    chmod 600 "$pictures/pic.png"
    (umask 022 && exec "$program" -o "$pictures/pic.png" >/dev/null) || fail "the snapshot could not replace pic.png"
    [[ $(head -c 4 "$pictures/pic.png" | od -An -c | tr -d ' ') == '211PNG' ]] || fail "pic.png is not the new PNG"
    [[ $(stat -c %a "$pictures/pic.png") == 600 ]] || fail "the replaced pic.png has mode $(stat -c %a "$pictures/pic.png"), not its own 600"
    [[ $(ls -A "$pictures" | tr '\n' ' ') == "new.png pic.png " ]] || fail "something is left beside the pictures: $(ls -A "$pictures")"
    ;;
  output)
    # Every entry of a directory with its type, mode, owner and link target, and the regular
    # files' contents (a FIFO is never opened).
    state_of() { (cd "$1" && find . -mindepth 1 -printf '%p %y %m %u %l\n' | sort && find . -type f -exec cat {} +); }
    # name | how the thing at -o is made in an empty directory (the working directory) | the refusal's words
    rows=("fifo|mkfifo fifo|is a FIFO"
      "symlink|echo mine >target && ln -s target symlink|is a symbolic link"
      "dangling|ln -s nowhere dangling|is a symbolic link"
      "read-only|echo mine >read-only && chmod 444 read-only|is read-only"
      "directory|mkdir directory|is a directory"
      "-|true|the picture is written to a file only")
    if ((EUID == 0)); then
      rows+=("device|mknod device c 1 3|is a device" "theirs|echo theirs >theirs && chown nobody theirs|belongs to another user")
    else
      echo "not root: the device and another user's file are not checked (only root can make them)"
    fi
    # Each row is checked in a subshell of its own, so that every row that fails is named.
    failed=()
    for row in "${rows[@]}"; do
      IFS='|' read -r name make words <<<"$row"
      (
        place=$work_dir/output-$name
        mkdir "$place" && (cd "$place" && eval "$make")
        before=$(state_of "$place")
        status=0
        (cd "$place" && exec "$program" -o "$name" N) >"$place.stdout" 2>"$place.stderr" </dev/null || status=$?
        stderr=$(cat "$place.stderr")
        ((status != 0)) || fail "[$name] the picture was written over it"
        (($(wc -l <<<"$stderr") == 1)) || fail "[$name] not one line: $stderr"
        grep -qF -- "$words" <<<"$stderr" || fail "[$name] does not say that it $words: $stderr"
        after=$(state_of "$place")
        [[ $after == "$before" ]] || fail "[$name] what was there has changed:"$'\n'"$before"$'\n'"now:"$'\n'"$after"
      ) || failed+=("$name")
    done
    ((${#failed[@]} == 0)) || fail "not refused, or not left as it was: ${failed[*]}"
    ;;
  *) fail "no case $case" ;;
esac
echo "the snapshot program: $case checked"
