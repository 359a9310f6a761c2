// The commands of a batch line, once its @ and its echo are dealt with.
#pragma once

#include "batch/batch_line.h"
#include "machine/text.h"

// Runs command (as typed, blanks in front dropped): the inner commands with the
// line expanded, IF and FOR with their command part run the same way, a file
// found by its DOS name with the expanded arguments, else the line as typed by
// the host's shell.
void RunCommand(const Text& command, BatchParameters& parameters);

// The line as the echo shows it before it runs: expanded, unless it is one for the host's shell.
Text EchoedLine(const Text& command, const BatchParameters& parameters);

// Whether command (as typed) is one the restart of the shell is made of: a
// drive change or a CD. A batch ended at a pause still runs those just before
// its Qbk line, so the shell comes back on its menus.
bool IsPlaceLine(const Text& command);
bool IsRestartLine(const Text& command);
