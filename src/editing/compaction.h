// Compaction of the process store: every live process of every menu copied
// once per entry, in catalogue order, into a new store that replaces the old
// one, with every entry's offset renumbered to match. The whole rewrite is one
// change of the user's files, so it is on disk whole or not at all.
#pragma once

// Shows the progress box and leaves it on screen; rescans the catalogue and
// leaves the last menu of the catalogue loaded. With no menus or no store it
// touches no file, nor when some menu file lies beyond what the catalogue or
// a loaded menu has room for (more than 126 menus, more than 200 entries): the
// store then keeps its dead processes. The caller restores its own menu and
// screen afterwards.
void CompactProcessStore();
