// Every call here is relative to a handle and refuses to follow a link where
// it writes, so what stands under a name now cannot turn a write of the change
// into a write elsewhere.
#include "dos/staged_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/change_journal.h"
#include "dos/dos.h"
#include "dos/dos_state.h"

namespace
{

constexpr int openFlags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;

// A staged file is the very file the change made, by its identity, with no
// second name: whatever a neighbour puts under its name between two opens
// (a hard link to a file of theirs, say) is not it.
bool IsOwnStagedFile(int fd, const StagedIdentity& identity)
{
    struct stat status = {};
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1 &&
           status.st_dev == identity.device && status.st_ino == identity.inode;
}

StagedIdentity IdentityOf(const struct stat& status)
{
    return {static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino)};
}

int Refuse(int fd, int code)
{
    close(fd);
    return code;
}

// The original opened for reading, with its status.
int OpenRegularOriginal(int directoryFd, const std::string& hostName, int& fd, struct stat& status)
{
    fd = -1;
    const int opened = openat(directoryFd, hostName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (opened < 0)
        return DosCodeOfDiskFailure(errno);
    if (fstat(opened, &status) != 0)
        return Refuse(opened, dosReadFault);
    if (!S_ISREG(status.st_mode))
        return Refuse(opened, dosAccessDenied);
    fd = opened;
    return dosOk;
}

}   // namespace

int CreateStagedFile(int folderFd, const std::string& name, int& fd, StagedIdentity& identity)
{
    fd = -1;
    const int made = openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | openFlags, 0666);
    if (made < 0)
        return errno == EEXIST ? dosAccessDenied : DosCodeOfDiskFailure(errno);
    struct stat status = {};
    if (fstat(made, &status) != 0)
        return Refuse(made, DosCodeOfDiskFailure(errno));
    identity = IdentityOf(status);
    fd = made;
    return dosOk;
}

int OpenStagedFile(int folderFd, const std::string& name, int accessFlags, bool truncate,
                   const StagedIdentity& identity, int& fd)
{
    fd = -1;
    const int opened = openat(folderFd, name.c_str(), accessFlags | openFlags | O_NONBLOCK);
    if (opened < 0)
        return errno == ELOOP ? dosAccessDenied : DosCodeOfDiskFailure(errno);
    if (!IsOwnStagedFile(opened, identity))
        return Refuse(opened, dosAccessDenied);
    if (truncate && ftruncate(opened, 0) != 0)
        return Refuse(opened, DosCodeOfDiskFailure(errno));
    fd = opened;
    return dosOk;
}

int OpenOriginalForReading(int directoryFd, const std::string& hostName, int& fd)
{
    struct stat status = {};
    return OpenRegularOriginal(directoryFd, hostName, fd, status);
}

int CopyToStaging(int directoryFd, int folderFd, const std::string& hostName, const std::string& staging,
                  StagedIdentity& identity)
{
    int source = -1;
    // The copy keeps the original's permission bits, so they must be known.
    struct stat status = {};
    if (const int code = OpenRegularOriginal(directoryFd, hostName, source, status))
        return code;
    const int target =
        openat(folderFd, staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | openFlags, status.st_mode & 07777);
    if (target < 0)
        return Refuse(source, DosCodeOfDiskFailure(errno));
    struct stat made = {};
    if (fstat(target, &made) != 0) {
        const int error = errno;
        close(target);
        return Refuse(source, DosCodeOfDiskFailure(error));
    }
    identity = IdentityOf(made);
    int code = dosOk;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(source, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got < 0)
                code = dosReadFault;
            break;
        }
        for (ssize_t put = 0; put < got;) {
            const ssize_t done = write(target, buffer + put, static_cast<std::size_t>(got - put));
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0) {
                code = DosCodeOfDiskFailure(done < 0 ? errno : ENOSPC);
                break;
            }
            put += done;
        }
        if (code != dosOk)
            break;
    }
    close(source);
    close(target);
    return code;
}

void EraseStaged(int folderFd, const std::string& name)
{
    unlinkat(folderFd, name.c_str(), 0);
}

void DescribeStaged(int folderFd, const std::string& name, HostEntry& entry)
{
    DescribeHostEntryAt(folderFd, name.c_str(), entry);
}
