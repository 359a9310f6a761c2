// The exclusive lock on a menu directory that keeps two shells' changes
// apart. It is held by an open descriptor of the directory: closing that
// descriptor lets go of it, and so does the end of the process, however it ends.
#pragma once

#include <string>

// The locked descriptor of directory, waiting for another holder to let go
// when wait; -1 with errno when it cannot be had (EWOULDBLOCK: held).
int LockDirectory(const std::string& directory, bool wait);

// The lock within waitMs. The wait itself is the kernel's, so the lock comes
// at the moment the other shell lets go; a timer's signal breaks it off now
// and then to look at the clock. -1 with errno EWOULDBLOCK when it did not
// come free in time.
int LockDirectoryWithin(const std::string& directory, int waitMs);
