// The program's start and end.
#pragma once

// The start-up up to the main loop: the console layer and the mouse, the start
// menu name from the command line, the defaults, the main frame, the catalogue
// and the start menu. A start menu that cannot be opened ends the program with
// exit code 1.
void StartShell();

// StartShell, the main loop, then a cleared screen and exit code 0.
[[noreturn]] void RunShell();
