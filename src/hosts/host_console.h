// The user's terminal as the starter's batch interpreter uses it between the
// programs it runs: waiting for one key, as PAUSE does, and clearing the screen.
#pragma once

#include <string_view>

// Whether standard input is a terminal, so that a key can be waited for there.
bool HasKeyboardTerminal();

// Waits for one key on standard input: read with the terminal in raw mode, the
// whole key taken (an escape sequence, a UTF-8 character: where it ends is
// decided as the menu shell's keyboard decides it, its bytes awaited for as long
// as the slowest terminal in between takes to pass them on), the user's modes
// put back afterwards, also when a signal ends the starter meanwhile. Returns
// the key's first byte (03h for Ctrl+C, 1Bh for any sequence), or -1 at once,
// having read nothing, when standard input is not a terminal. The prompt goes
// to standard output once the terminal is raw, so a key typed as soon as it
// shows is never echoed; with accepted given, keys are read until one of its
// bytes comes.
int WaitForHostKey(std::string_view prompt = {}, std::string_view accepted = {});

// GNU screen passes a key's bytes on with up to 300 ms between them; a little
// more, so that one that takes all of it still gives one key.
constexpr int keyBytePaceMs = 350;

// Clears the terminal on standard output and puts the cursor top left; nothing
// when standard output is not a terminal, so a redirected output stays text.
void ClearHostTerminal();
