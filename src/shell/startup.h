// The program's start and end, and three small services every mode uses: the
// colour selector, the error beep and the key reader that never waits.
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

// The start-up up to the main loop: the console layer and the mouse, the start
// menu name from the command line, the defaults, the main frame, the catalogue
// and the start menu. A start menu that cannot be opened ends the program with
// exit code 1.
void StartShell();

// StartShell, the main loop, then a cleared screen and exit code 0.
[[noreturn]] void RunShell();
