#!/usr/bin/env bash
# Writes the demo menus, their process store and a note to edit into the
# directory given (created if missing). Menu files and the store are binary, so
# they are made here byte by byte instead of being kept in the repository:
# a menu file is 50-byte records (a length byte, 45 text bytes, a 32-bit
# little-endian store offset), the store is lines ended by 01 with 02 01
# closing a process and 04 01 marking one that does not bring the shell back.
set -euo pipefail
target=${1:?usage: build_demo.sh DIRECTORY}
mkdir -p "$target"
cd "$target"

store=QBK72.DAT
: >"$store"
menu=""

byte() { printf "\\$(printf '%03o' "$1")"; }

# A 46-byte length-prefixed text field.
text_field() {
  local text=$1 length=${#1}
  if [ "$length" -gt 45 ]; then echo "text over 45 characters: $text" >&2; exit 1; fi
  byte "$length"
  printf '%s' "$text"
  head -c $((45 - length)) /dev/zero
}

le32() {
  local v=$1
  byte $((v & 255)); byte $((v >> 8 & 255)); byte $((v >> 16 & 255)); byte $((v >> 24 & 255))
}

# menu NAME TITLE: starts NAME.MNU with its title record.
menu() {
  menu="$1.MNU"
  { text_field "$2"; le32 0; } >"$menu"
}

# entry DESCRIPTION LINE...: appends the process (a line "NORELOAD" stands for
# the no-reload mark) to the store and the entry to the current menu.
entry() {
  local description=$1 offset line
  shift
  offset=$(stat -c %s "$store")
  for line in "$@"; do
    if [ "$line" = NORELOAD ]; then byte 4; else printf '%s' "$line"; fi
    byte 1
  done >>"$store"
  { byte 2; byte 1; } >>"$store"
  { text_field "$description"; le32 "$offset"; } >>"$menu"
}

# Entries stand in the order the shell keeps them, by description without regard
# to case, so the first edit of a description does not reshuffle the menu.
pause=PAUSE

# A fallback is chosen by whether the program is there, not by how it ended: a shell
# left with a failing last command, or a missing program, must not start the other.
# The small scripts in bin/ (demo/bin, put there by scripts/demo) choose what a
# minimal system has, or say what to install and end as a command not found does,
# so that the starter waits for a key; "|| true" where the entry waits anyway.
menu MAIN "Demo: Enter runs, F1 helps, +/- menus"
entry "Edit the demo note in your text editor" " sh bin/edit-note NOTES.TXT"
entry "List this menu directory" " ls -l" "$pause"
entry "Open a shell (type exit to come back)" " if command -v bash >/dev/null; then bash; else sh; fi"
entry "Read the manual page of ls (q quits)" " sh bin/manual ls"
entry "Say good-bye without coming back" " echo Left the menus; run qbk to return." NORELOAD
entry "Show the launch batch that ran this" " cat RN.BAT" "$pause"
entry "Watch the processes with top (q quits)" " sh bin/need procps top"

menu SYSTEM "The machine this shell runs on"
entry "Disk space of every mounted drive" " df -h" "$pause"
entry "Memory in use" " if command -v free >/dev/null; then free -h; else cat /proc/meminfo; fi" "$pause"
entry "Processes of this terminal" " sh bin/need procps ps -f || true" "$pause"
entry "Today's calendar and the time" " sh bin/need ncal cal || true" " date" "$pause"
entry "Who and where am I" " id; uname -a; pwd" "$pause"

menu DOCS "Reading: manual pages and notes"
entry "Count the words in the demo note" " wc NOTES.TXT" "$pause"
entry "Manual page of bash" " sh bin/manual bash"
entry "Manual page of top" " sh bin/manual top"
entry "Page through the demo note" " sh bin/page NOTES.TXT"

# A long menu: the list scrolls, and searching for a number finds its entry.
menu NUMBERS "Twenty-five entries: try End, PgUp, 17"
for n in $(seq 1 25); do
  entry "$(printf 'Count to %2d' "$n")" " seq -s ' ' 1 $n" "$pause"
done

# A menu with nothing in it is listed, and the search passes it over.
menu EMPTY "A menu without entries"

cat >NOTES.TXT <<'NOTE'
Quintelbrookery demo note
=========================

Keys in the main menu:
  Up, Down, PgUp, PgDn, Home, End   move the highlight
  Enter                             run the highlighted entry
  - and +                           previous and next menu
  F1                                help
  any letter                        search every menu (F2 searches again)
  Escape                            quit

The mouse works too: click an entry, a menu name, a button or a scroll arrow.
Every run of scripts/demo makes these files afresh, so edit away.
NOTE
