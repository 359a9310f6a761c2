// A change of the user's files as one unit: while a change is open, every
// create, write, erase and rename in the menu directory goes to staging files
// that the change's own reads see, and closing the change puts them all in
// place at once. A crash, a kill or a failed write at any moment leaves the
// directory as it was before the change or as it is after it.
#pragma once

// Opens a change on the current directory (the menu directory), waiting for
// the directory's lock while another shell holds a change there. A change
// opened inside an open change joins it: only the outermost close commits.
void OpenFileChange();

// As OpenFileChange, but gives the other shell only waitMs to let go of the
// lock: false, with nothing opened, when it still holds it then. A caller
// that waits longer can show why and let its user give up.
bool TryOpenFileChange(int waitMs);

// Closes one level; the outermost close flushes the staged files, writes the
// commit record, puts every file in place and releases the lock. Returns 0 or
// the DOS code of the step that failed: before the commit record is safe the
// change is dropped, after it the next start-up finishes it.
int CloseFileChange();

// As CloseFileChange, but a failure stops the program with the run-time error
// report.
void EndFileChange();

// Throws the open change away (all levels) and releases the lock. The exit
// chain does this for a change still open when the program stops.
void DropFileChange();

bool FileChangeIsOpen();

// Finishes a committed change that a crash left half applied in the current
// directory, or throws away one that never committed. Leaves alone a change
// that another running shell holds. Run at start-up, before the catalogue.
void RecoverFileChange();

// Back to no change, without touching any file (tests; a forked child).
void ResetFileChange();
