// Three small services every mode uses: the colour selector, the error beep and
// the key reader that never waits.
#pragma once

struct Text;

// SetForeground and SetBackground from entry index (0..15) of the colour scheme.
void SelectColour(int index);
// The same entry with its colours exchanged, as a highlight shows it.
void SelectExchangedColour(int index);

// 500 Hz for half a second: a refused command.
void Beep();

// A key as text without waiting: empty, one character, or 0 and the scan code.
// Reading a key erases the mouse pointer, so the next poll draws it afresh.
Text ReadKeyText();
