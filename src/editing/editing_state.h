// What the editing layer keeps between its functions: the panel's entry, and
// what a reading of the menus again found missing among the tagged entries.
#pragma once

#include <cstdint>

#include "machine/text.h"

struct EditingState
{
    std::int16_t panelEntry = 0;   // the entry F2 and F3 act on, 1..entryCount while the panel is open
    // A tagged entry that a reading again did not find, in the menu it was
    // tagged in: the next delete or move there no longer has all of its entries.
    bool tagLost = false;
    Text tagLostMenu;
};

extern EditingState editing;
void ResetEditingState();
