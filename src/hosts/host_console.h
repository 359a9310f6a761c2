// The user's terminal as the starter's batch interpreter uses it between the
// programs it runs: waiting for one key, as PAUSE does, and clearing the screen.
#pragma once

// Whether standard input is a terminal, so that a key can be waited for there.
bool HasKeyboardTerminal();

// Waits for one key on standard input: read with the terminal in raw mode, the
// whole key (an escape sequence, a UTF-8 character) taken, the user's modes put
// back afterwards, also when a signal ends the starter meanwhile. Returns false at
// once, having read nothing, when standard input is not a terminal.
bool WaitForHostKey();

// Clears the terminal on standard output and puts the cursor top left; nothing
// when standard output is not a terminal, so a redirected output stays text.
void ClearHostTerminal();
