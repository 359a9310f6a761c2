// What this shell last read of its menu directory: the menu it holds and the
// process store, as they were on the disk. Another shell on the same directory
// may change either meanwhile; a menu read before a compaction there holds
// offsets into a store they were not made for, and saving it would undo the
// other shell's change. Such a reading is refreshed before it is used.
#pragma once

struct Text;

// The menu name.MNU (empty: none) and the store as the disk holds them now;
// the caller reads the menu right after. Also makes every change of the
// directory check this reading before it writes, and take its own result as
// the new reading once it is on the disk.
void RememberDiskView(const Text& menuName);

// True unless the remembered menu or the store changed on the disk since.
bool DiskViewIsCurrent();

// When the reading is no longer current: the catalogue and the menu are read
// again, with the same menu current when it is still there. True when it was
// read again; the caller redraws.
bool RefreshStaleMenu();

// Nothing is remembered (the program's state is reset).
void ForgetDiskView();
