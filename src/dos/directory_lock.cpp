// The exclusive lock on a menu directory that keeps two shells' changes
// apart: the directory's own handle, locked with flock through the machine's
// disk, so that a test host can refuse the lock as some file systems do.
#include "dos/directory_lock.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "machine/machine.h"

namespace
{

// Empty, but needed: SIGALRM's default action would end the program, and an ignored signal would
// not break off the wait.
void WakeFromLockWait(int) {}

}   // namespace

int LockDirectory(const std::string& directory, bool wait)
{
    const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    // A wait broken off by a signal starts again; other errors are returned, with errno kept
    // across the close.
    while (DiskLock(descriptor, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            const int error = errno;
            close(descriptor);
            errno = error;
            return -1;
        }
    }
    return descriptor;
}

int LockDirectoryWithin(const std::string& directory, int waitMs)
{
    const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    if (DiskLock(descriptor, LOCK_EX | LOCK_NB) == 0)
        return descriptor;
    int error = errno;
    if (error == EWOULDBLOCK && waitMs > 0) {
        struct sigaction wake = {};
        wake.sa_handler = WakeFromLockWait;
        sigemptyset(&wake.sa_mask);
        struct sigaction saved = {};
        // sa_flags stays 0, without SA_RESTART, so a tick makes the waiting lock call fail with
        // EINTR instead of resuming.
        sigaction(SIGALRM, &wake, &saved);
        // The tick repeats every 5 ms, because a single one landing just before the lock call
        // would be lost and the wait would not end. With waitMs 12, the tick at about 15 ms gives
        // up.
        const itimerval ticks = {{0, 5000}, {0, 5000}};
        itimerval savedTimer = {};
        setitimer(ITIMER_REAL, &ticks, &savedTimer);
        timespec start = {};
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            if (DiskLock(descriptor, LOCK_EX) == 0) {
                error = 0;
                break;
            }
            error = errno;
            if (error != EINTR)
                break;
            timespec now = {};
            clock_gettime(CLOCK_MONOTONIC, &now);
            // The nanosecond part may be negative: from 1.9 s to 2.1 s is 1000 - 800 = 200 ms.
            if ((now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000 >= waitMs) {
                error = EWOULDBLOCK;
                break;
            }
        }
        // The timer goes back before the handler, or a late tick would reach the caller's own
        // SIGALRM action.
        setitimer(ITIMER_REAL, &savedTimer, nullptr);
        sigaction(SIGALRM, &saved, nullptr);
        if (error == 0)
            return descriptor;
    }
    close(descriptor);
    errno = error;
    return -1;
}
