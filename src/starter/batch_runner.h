// The starter's run: the menu shell, then the RN.BAT it leaves behind, run by
// the batch interpreter, and the shell again when the batch asks for it.
#pragma once

#include "machine/text.h"

// The starter's whole run: the shell on firstMenu, then RN.BAT, again for as
// long as the batch restarts the shell. Returns the starter's exit code: 0 after
// a batch that did not restart, the shell's code when that was not 0.
int RunStarter(const Text& firstMenu);
