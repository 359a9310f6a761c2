// Whether this user can change the menus of the current directory at all, asked
// before an editing function lets anything be typed: a directory the user may
// not write (another owner's, a read-only mount) and a file system that refuses
// the lock that keeps two shells' writes apart both leave browsing and
// launching as they are.
#pragma once

enum class MenuChangeRefusal
{
    none,
    notByThisUser,         // the directory is not writable for this user
    notOnThisFileSystem,   // its file system refuses locks (ENOLCK, EOPNOTSUPP)
    leftoverInTheWay,      // a leftover change that could not be set aside is still there
};

// For the current directory (the menu directory). Takes no lock that another
// shell would wait for longer than the asking.
MenuChangeRefusal MenusChangeRefusal();
