// RN.BAT, the batch the starter runs after the shell ends: the chosen entry's
// process, normally followed by the lines that bring the shell back on the same
// menu, or a good-bye. It goes where batch_folder.h says: the starter's private
// folder, else the current directory.
#pragma once

constexpr char launchBatchName[] = "RN.BAT";

// Writes the current entry's process into RN.BAT with the restart lines unless
// the process carries the no-reload line, which clears autoReload. Needs at
// least one entry loaded. A store that cannot be opened or read to the end of
// the process, and a batch that cannot be written, stop the program with a
// run-time error.
void WriteLaunchBatch();

// Writes the three good-bye lines; a failure to write them is not reported.
void WriteGoodbyeBatch();
