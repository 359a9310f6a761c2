#include "dos/menu_access.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/change_journal.h"
#include "dos/change_overlay.h"
#include "dos/dos.h"
#include "dos/dos_state.h"
#include "dos/drives.h"
#include "machine/machine.h"

MenuChangeRefusal MenusChangeRefusal()
{
    std::string directory;
    if (CurrentHostDirectory(directory) != dosOk)
        return MenuChangeRefusal::none;
    // The effective user, as the writes will be made; a read-only mount refuses root too.
    if (faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return MenuChangeRefusal::notByThisUser;
    struct stat status = {};
    if (LeftoverStuckHere() && lstat(JoinHostPath(directory, stagingFolderName).c_str(), &status) == 0)
        return MenuChangeRefusal::leftoverInTheWay;
    const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return MenuChangeRefusal::none;
    // A shared lock only asks: a writer's lock refuses it at once, and that
    // says locks work here.
    MenuChangeRefusal refusal = MenuChangeRefusal::none;
    if (DiskLock(descriptor, LOCK_SH | LOCK_NB) != 0) {
        if (errno == ENOLCK || errno == EOPNOTSUPP)
            refusal = MenuChangeRefusal::notOnThisFileSystem;
    } else {
        DiskLock(descriptor, LOCK_UN);
    }
    close(descriptor);
    return refusal;
}
