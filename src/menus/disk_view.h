// What this shell last read of its menu directory: the menu it holds and the
// process store, as they were on the disk. Another shell on the same directory
// may change either meanwhile; a menu read before a compaction there holds
// offsets into a store they were not made for, and saving it would undo the
// other shell's change. Such a reading is refreshed before it is used.
//
// A change is a change of bytes: a file touched, or written again with the
// bytes it had, is the reading it was.
#pragma once

#include <string>

struct Text;

// The menu name.MNU (empty: none) and the store as the disk holds them now;
// the caller reads the menu right after. Inside an open change nothing is
// read: until RememberOwnChange the reading counts as an old one.
void RememberDiskView(const Text& menuName);

// The bytes of menuName.MNU when RememberDiskView has just read them from the
// disk (not when it knew them unchanged, nor inside a change); once only.
bool TakeMenuBytesJustRead(const Text& menuName, std::string& bytes);

// With a change open, just before it closes: its result, as the change's own
// reads see it, is this shell's reading, so its own change, once on the disk,
// is no change to it.
void RememberOwnChange(const Text& menuName);

// True unless the remembered menu or the store holds other bytes on the disk
// now than when it was remembered.
bool DiskViewIsCurrent();

// Nothing is remembered (the program's state is reset).
void ForgetDiskView();
