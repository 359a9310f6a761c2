// A change of the user's files as one unit, as the program sees it: while a
// change is open, every create, write, erase and rename in the menu directory
// goes to staging files that the change's own reads see, and closing the
// change hands them to the journal (change_journal.h), which puts them all in
// place at once. A crash, a kill, a power cut or a failed write at any moment
// leaves the directory as it was before the change or as it is after it.
#pragma once

#include <string>

#include "machine/text.h"

// Opens a change on the current directory (the menu directory), waiting for
// the directory's lock while another shell holds a change there. A change
// opened inside an open change joins it: only the outermost close commits.
// Returns 0, or the DOS code of the step that failed, with nothing opened: the
// lock refused, a leftover that could not be recovered, the directory not
// opened (TakeFailedStep in dos.h names the step).
int StartFileChange();

// As StartFileChange, but gives the other shell only waitMs to let go of the
// lock: false with failure 0, nothing opened, when it still holds it then (a
// caller that waits longer can show why and let its user give up); false with
// the DOS code when the change could not be opened.
bool TryStartFileChange(int waitMs, int& failure);

// Closes one level; the outermost close flushes the staged files, writes the
// commit record, puts every file in place and releases the lock. Returns 0 or
// the DOS code of the step that failed: before the commit record is safe the
// change is dropped, after it the next start-up finishes it.
int CloseFileChange();

// Throws the open change away (all levels) and releases the lock. The exit
// chain does this for a change still open when the program stops.
void DropFileChange();

bool FileChangeIsOpen();

// True when the last opening failed because the file system takes no locks
// there (ENOLCK, EOPNOTSUPP, as on some network mounts): nothing can be
// changed on it, however long one waits.
bool LocksRefusedHere();

// True when the last recovery met a leftover it could not trust and could not
// move aside either (a read-only directory, a failing disk): it stays where a
// change would be staged, so the menus are read as they are and not changed.
bool LeftoverStuckHere();

// Finishes a committed change that a crash left half applied in the current
// directory, or throws away one that never committed. Leaves alone a change
// that another running shell holds. Run at start-up, before the catalogue.
// setAside gets the name a leftover that recovery could not trust or carry out
// was moved to (once: a later call gives it again only for a new one), else
// empty. Returns 0 or the DOS code recovery failed with (step in TakeFailedStep).
int RecoverFileChanges(Text& setAside);

// Every reader calls this before it reads the files of hostDirectory, so
// nothing is read half changed: a decided change whose shell ended part-way is
// finished first; one that its shell still puts in place (or is stopped while
// it does) is read through its record, never waited for. Costs one status call
// when there is none. Returns 0, or the DOS code of a finish that failed.
int FinishDecidedChange(const std::string& hostDirectory);

// The name a change's opening moved a leftover to, once; empty: none.
Text TakeSetAside();

// The DOS name of the file that the change closed last would have replaced
// although it is a link, once; empty when it wrote as asked. Such a change
// writes nothing.
Text TakeRefusedLink();

// Back to no change, without touching any file (tests; a forked child).
void ResetFileChange();
