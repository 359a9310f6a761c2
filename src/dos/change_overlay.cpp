// The overlay of an open change: the DOS services ask it for every file of the
// menu directory while the change is open, and it keeps the change's files in
// the journal's staging folder until the close hands them to the journal.
#include "dos/change_overlay.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "dos/change_journal.h"
#include "dos/dos_state.h"
#include "dos/drives.h"
#include "dos/runtime.h"
#include "dos/shared_reading.h"
#include "machine/machine.h"

namespace
{

// One file of the menu directory that the change has touched.
struct ChangedFile
{
    std::string key;            // its DOS name, upper case
    bool present = false;       // false: erased by the change
    std::string staging;        // name in the staging folder while present
    std::string finalHost;      // the host name it gets when put in place
    std::string originalHost;   // the host name it had before the change; empty: none
};

struct FileChangeState
{
    int depth = 0;             // nested opens; 0: no change
    int lockDescriptor = -1;   // the menu directory, locked while a change is open
    int directoryFd = -1;      // the menu directory, for the journal
    int folderFd = -1;         // the staging folder once made
    std::string directory;     // the host directory the change covers
    std::vector<ChangedFile> files;
    int stagedCount = 0;       // names handed out in the staging folder
    std::string refusedLink;   // a file the change would replace that is a link
    // Kept from one change to the next (ForgetChange leaves them):
    bool exitHooked = false;
    ExitProcedure savedExit = nullptr;
    // The user hears once of a leftover set aside: from the start-up, or after
    // the change that found it.
    std::string setAsideUntold;
    std::string refusedByLastClose;   // a link the last closed change would have replaced
};

FileChangeState fileChange;

std::string StagingPath(const std::string& name)
{
    return JoinHostPath(JoinHostPath(fileChange.directory, stagingFolderName), name);
}

// The host directory that a DOS name without a path lies in: the current one;
// empty when the current drive or directory is not there.
std::string MenuHostDirectory()
{
    std::string hostPath;
    return CurrentHostDirectory(hostPath) == dosOk ? hostPath : std::string();
}

// ---- The lock ----

int LockDirectory(const std::string& directory, bool wait)
{
    const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    while (DiskLock(descriptor, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            close(descriptor);
            return -1;
        }
    }
    return descriptor;
}

void WakeFromLockWait(int) {}

// The lock within waitMs. The wait itself is the kernel's, so the lock comes
// at the moment the other shell lets go; a timer's signal breaks it off now
// and then to look at the clock. -1 with errno EWOULDBLOCK when it did not
// come free in time.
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
        sigaction(SIGALRM, &wake, &saved);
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
            if ((now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000 >= waitMs) {
                error = EWOULDBLOCK;
                break;
            }
        }
        setitimer(ITIMER_REAL, &savedTimer, nullptr);
        sigaction(SIGALRM, &saved, nullptr);
        if (error == 0)
            return descriptor;
    }
    close(descriptor);
    errno = error;
    return -1;
}

void Unlock()
{
    if (fileChange.lockDescriptor >= 0)
        close(fileChange.lockDescriptor);
    fileChange.lockDescriptor = -1;
}

// ---- The staging folder ----

int MakeStagingFolder()
{
    if (fileChange.folderFd >= 0)
        return dosOk;
    return OpenStagingFolder(fileChange.directoryFd, fileChange.folderFd);
}

std::string NewStagingName()
{
    ++fileChange.stagedCount;
    return "S" + std::to_string(fileChange.stagedCount);
}

// A full disk or a failing one while a file is copied into staging is a
// failure of the whole change, reported as such; the menus stay as they were.
// Returns code when it is not such a failure.
int HaltOnDiskFailure(int code)
{
    if (code == dosWriteFault || code == dosReadFault)
        HaltWithRuntimeError(code, "Stage change");
    return code;
}

// A copy that keeps the original's permission bits, for a file the change writes.
int CopyToStaging(const std::string& hostName, std::string& staging)
{
    if (const int code = MakeStagingFolder())
        return code;
    const int source = openat(fileChange.directoryFd, hostName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (source < 0)
        return DosCodeOfDiskFailure(errno);
    struct stat status = {};
    if (fstat(source, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(source);
        return dosAccessDenied;
    }
    staging = NewStagingName();
    const int target = openat(fileChange.folderFd, staging.c_str(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, status.st_mode & 07777);
    if (target < 0) {
        const int error = errno;
        close(source);
        return DosCodeOfDiskFailure(error);
    }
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

// ---- What the change knows about a name ----

ChangedFile* FindChanged(const std::string& key)
{
    for (ChangedFile& file : fileChange.files)
        if (file.key == key)
            return &file;
    return nullptr;
}

bool FindOriginal(const std::string& name, HostEntry& entry)
{
    return FindHostEntry(fileChange.directory, name, entry) && entry.hostName != stagingFolderName;
}

// The key a name goes by: the DOS name of the file it finds before the change,
// else the name itself in upper case.
std::string KeyOf(const std::string& name)
{
    const std::string upper = UpperDos(name);
    if (FindChanged(upper) != nullptr)
        return upper;
    HostEntry entry;
    if (FindOriginal(name, entry))
        return entry.dosName;
    return upper;
}

// A link is read through, as the host reads it, but never replaced: its
// target may lie in another directory, which a change of this one cannot
// cover. The change goes on as staged and writes nothing at its close.
void RefuseIfLink(const HostEntry& entry)
{
    struct stat status = {};
    if (fstatat(fileChange.directoryFd, entry.hostName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(status.st_mode) && fileChange.refusedLink.empty())
        fileChange.refusedLink = entry.dosName;
}

ChangedFile& Remember(const std::string& key, const std::string& originalHost)
{
    ChangedFile file;
    file.key = key;
    file.originalHost = originalHost;
    fileChange.files.push_back(file);
    return fileChange.files.back();
}

// ---- Commit ----

std::vector<JournalStep> StepsOfChange()
{
    std::vector<JournalStep> steps;
    for (const ChangedFile& file : fileChange.files)
        if (file.present)
            steps.push_back({'P', file.staging, file.finalHost});
    for (const ChangedFile& file : fileChange.files)
        if (!file.originalHost.empty() && (!file.present || file.originalHost != file.finalHost))
            steps.push_back({'E', std::string(), file.originalHost});
    return steps;
}

int Commit()
{
    const std::vector<JournalStep> steps = StepsOfChange();
    if (steps.empty()) {
        RemoveStaging(fileChange.directoryFd);
        return dosOk;
    }
    if (const int code = MakeStagingFolder())
        return code;
    bool decided = false;
    const int code = CommitJournal(fileChange.directoryFd, fileChange.folderFd, steps, decided);
    // Decided but not carried out: the staging stays for the next reader or start.
    if (code != dosOk && !decided)
        RemoveStaging(fileChange.directoryFd);
    return code;
}

// Every close, failed or not, leaves the unit as if no change had ever been
// opened, so the next change is staged afresh.
void ForgetChange()
{
    Unlock();
    if (fileChange.folderFd >= 0)
        close(fileChange.folderFd);
    if (fileChange.directoryFd >= 0)
        close(fileChange.directoryFd);
    FileChangeState next;
    next.exitHooked = fileChange.exitHooked;
    next.savedExit = fileChange.savedExit;
    next.setAsideUntold = std::move(fileChange.setAsideUntold);
    next.refusedByLastClose = std::move(fileChange.refusedByLastClose);
    fileChange = std::move(next);
}

void DropChangeAtExit()
{
    fileChange.exitHooked = false;
    const ExitProcedure next = fileChange.savedExit;
    fileChange.savedExit = nullptr;
    if (fileChange.depth > 0)
        DropFileChange();
    if (next != nullptr)
        SetExitProcedure(next);
}

// With the lock held: whatever a change that ended by a crash left in directory.
JournalRecovery RecoverLocked(const std::string& directory, bool mayMoveAside = true)
{
    JournalRecovery recovery;
    const int directoryFd = OpenMenuDirectory(directory);
    if (directoryFd < 0) {
        recovery.code = DosCodeOfDiskFailure(errno);
        return recovery;
    }
    recovery = RecoverJournal(directoryFd, mayMoveAside);
    close(directoryFd);
    return recovery;
}

void NoteSetAside(const JournalRecovery& recovery)
{
    if (!recovery.setAside.empty() && fileChange.setAsideUntold.empty())
        fileChange.setAsideUntold = recovery.setAside;
}

}   // namespace

// ---- Opening and closing ----

namespace
{

// With the directory's lock in hand: the change starts.
void StartChange(int lock, const std::string& directory)
{
    // Holding the lock, whatever staging is there was left by a shell that ended.
    const JournalRecovery recovery = RecoverLocked(directory);
    NoteSetAside(recovery);
    if (recovery.code != dosOk) {
        close(lock);
        HaltWithRuntimeError(recovery.code, "Recover change");
    }
    const int directoryFd = OpenMenuDirectory(directory);
    if (directoryFd < 0) {
        close(lock);
        HaltWithRuntimeError(DosCodeOfDiskFailure(errno), "Open change");
    }
    fileChange.depth = 1;
    fileChange.lockDescriptor = lock;
    fileChange.directoryFd = directoryFd;
    fileChange.directory = directory;
    // Hooked once: the procedure stays in the chain until the program ends.
    if (!fileChange.exitHooked) {
        if (GetExitProcedure() != DropChangeAtExit) {
            fileChange.savedExit = GetExitProcedure();
            SetExitProcedure(DropChangeAtExit);
        }
        fileChange.exitHooked = true;
    }
}

}   // namespace

void OpenFileChange()
{
    if (fileChange.depth > 0) {
        ++fileChange.depth;
        return;
    }
    const std::string directory = MenuHostDirectory();
    const int lock = LockDirectory(directory, true);
    if (lock < 0)
        HaltWithRuntimeError(dosAccessDenied, "Lock menu directory");
    StartChange(lock, directory);
}

bool TryOpenFileChange(int waitMs)
{
    if (fileChange.depth > 0) {
        ++fileChange.depth;
        return true;
    }
    const std::string directory = MenuHostDirectory();
    const int lock = LockDirectoryWithin(directory, waitMs);
    if (lock < 0 && errno == EWOULDBLOCK)
        return false;
    if (lock < 0)
        HaltWithRuntimeError(dosAccessDenied, "Lock menu directory");
    StartChange(lock, directory);
    return true;
}

int CloseFileChange()
{
    if (fileChange.depth == 0)
        return dosOk;
    if (fileChange.depth > 1) {
        --fileChange.depth;
        return dosOk;
    }
    const bool refused = !fileChange.refusedLink.empty();
    fileChange.refusedByLastClose = fileChange.refusedLink;
    int code = dosOk;
    if (refused)
        RemoveStaging(fileChange.directoryFd);
    else
        code = Commit();
    ForgetChange();
    return code;
}

void EndFileChange()
{
    if (const int code = CloseFileChange())
        HaltWithRuntimeError(code, "Commit change");
}

void DropFileChange()
{
    if (fileChange.depth == 0)
        return;
    RemoveStaging(fileChange.directoryFd);
    ForgetChange();
}

bool FileChangeIsOpen()
{
    return fileChange.depth > 0;
}

Text RecoverFileChange()
{
    const std::string directory = MenuHostDirectory();
    if (!directory.empty()) {
        struct stat status = {};
        // A shell that holds the lock is in the middle of its change: not ours to touch.
        const int lock = lstat(JoinHostPath(directory, stagingFolderName).c_str(), &status) == 0
                             ? LockDirectory(directory, false)
                             : -1;
        if (lock >= 0) {
            const JournalRecovery recovery = RecoverLocked(directory);
            close(lock);
            NoteSetAside(recovery);
            if (recovery.code != dosOk)
                HaltWithRuntimeError(recovery.code, "Recover change");
        }
    }
    const Text told(fileChange.setAsideUntold.c_str());
    fileChange.setAsideUntold.clear();
    return told;
}

void FinishDecidedChange(const std::string& hostDirectory)
{
    if (ChangeCovers(hostDirectory) || !HasDecidedChange(hostDirectory)) {
        ForgetDecidedChange(hostDirectory);
        return;
    }
    // Only tried: a writer that holds the lock is putting its change in place
    // (or is stopped while it does), and its change is read through its record
    // rather than waited for. A free lock means the writer ended part-way.
    const int lock = LockDirectory(hostDirectory, false);
    if (lock < 0) {
        ReadThroughDecidedChange(hostDirectory);
        return;
    }
    ForgetDecidedChange(hostDirectory);
    // What recovery would move aside waits for the start-up, which tells the user.
    const JournalRecovery recovery = RecoverLocked(hostDirectory, false);
    close(lock);
    if (recovery.code != dosOk)
        HaltWithRuntimeError(recovery.code, "Recover change");
}

Text TakeSetAside()
{
    const Text told(fileChange.setAsideUntold.c_str());
    fileChange.setAsideUntold.clear();
    return told;
}

Text TakeRefusedLink()
{
    const Text name(fileChange.refusedByLastClose.c_str());
    fileChange.refusedByLastClose.clear();
    return name;
}

void ResetFileChange()
{
    ForgetChange();
    ResetSharedReading();
    fileChange = FileChangeState{};
}

// ---- The DOS services during a change ----

bool ChangeCovers(const std::string& hostDirectory)
{
    return fileChange.depth > 0 && hostDirectory == fileChange.directory;
}

int ChangeOpen(const ResolvedPath& path, int accessMode, std::string& hostPath)
{
    const std::string key = KeyOf(path.finalName);
    if (ChangedFile* changed = FindChanged(key)) {
        if (!changed->present)
            return dosFileNotFound;
        hostPath = StagingPath(changed->staging);
        return dosOk;
    }
    HostEntry entry;
    if (!FindOriginal(path.finalName, entry))
        return dosFileNotFound;
    if (!entry.isRegular)
        return dosAccessDenied;
    if (accessMode != 0 && (entry.attribute & attrReadOnly) != 0)
        return dosAccessDenied;
    if (accessMode == 0) {
        hostPath = JoinHostPath(fileChange.directory, entry.hostName);
        return dosOk;
    }
    RefuseIfLink(entry);
    std::string staging;
    if (const int code = CopyToStaging(entry.hostName, staging))
        return HaltOnDiskFailure(code);
    ChangedFile& changed = Remember(key, entry.hostName);
    changed.present = true;
    changed.staging = staging;
    changed.finalHost = entry.hostName;
    hostPath = StagingPath(staging);
    return dosOk;
}

int ChangeCreate(const ResolvedPath& path, std::string& hostPath)
{
    const std::string key = KeyOf(path.finalName);
    if (const int code = MakeStagingFolder())
        return HaltOnDiskFailure(code);
    ChangedFile* changed = FindChanged(key);
    if (changed == nullptr) {
        HostEntry entry;
        const bool exists = FindOriginal(path.finalName, entry);
        if (exists && (!entry.isRegular || (entry.attribute & attrReadOnly) != 0))
            return dosAccessDenied;
        if (exists)
            RefuseIfLink(entry);
        changed = &Remember(key, exists ? entry.hostName : std::string());
        changed->finalHost = exists ? entry.hostName : UpperDos(path.finalName);
    } else if (!changed->present) {
        changed->finalHost = UpperDos(path.finalName);
    }
    if (!changed->present) {
        changed->present = true;
        changed->staging = NewStagingName();
    }
    hostPath = StagingPath(changed->staging);
    return dosOk;
}

int ChangeErase(const ResolvedPath& path)
{
    const std::string key = KeyOf(path.finalName);
    if (ChangedFile* changed = FindChanged(key)) {
        if (!changed->present)
            return dosFileNotFound;
        unlink(StagingPath(changed->staging).c_str());
        changed->present = false;
        changed->staging.clear();
        return dosOk;
    }
    HostEntry entry;
    if (!FindOriginal(path.finalName, entry))
        return dosFileNotFound;
    if (entry.isDirectory || (entry.attribute & attrReadOnly) != 0)
        return dosAccessDenied;
    RefuseIfLink(entry);
    Remember(key, entry.hostName);
    return dosOk;
}

int ChangeRename(const ResolvedPath& from, const ResolvedPath& to)
{
    if (!ChangeCovers(from.hostDirectory) || !ChangeCovers(to.hostDirectory))
        return dosAccessDenied;
    const std::string fromKey = KeyOf(from.finalName);
    const std::string toKey = KeyOf(to.finalName);
    ChangedFile* source = FindChanged(fromKey);
    if (source != nullptr && !source->present)
        return dosFileNotFound;
    HostEntry original;
    if (source == nullptr && !FindOriginal(from.finalName, original))
        return dosFileNotFound;
    if (source == nullptr && !original.isRegular)
        return dosAccessDenied;
    ChangedFile* target = FindChanged(toKey);
    HostEntry existing;
    if (target != nullptr ? target->present : FindOriginal(to.finalName, existing))
        return dosAccessDenied;

    std::string staging;
    if (source != nullptr) {
        staging = source->staging;
        source->present = false;
        source->staging.clear();
    } else {
        RefuseIfLink(original);
        if (const int code = CopyToStaging(original.hostName, staging))
            return HaltOnDiskFailure(code);
        Remember(fromKey, original.hostName);
    }
    target = FindChanged(toKey);
    if (target == nullptr)
        target = &Remember(toKey, std::string());
    target->present = true;
    target->staging = staging;
    target->finalHost = UpperDos(to.finalName);
    return dosOk;
}

void ChangeListing(const std::string& hostDirectory, std::vector<HostEntry>& entries)
{
    const bool covered = ChangeCovers(hostDirectory);
    if (!covered) {
        // Nothing is staged here, so the host's order stands: a directory of
        // thousands of programs is not copied and sorted again for every search.
        std::erase_if(entries, [](const HostEntry& entry) { return entry.hostName == stagingFolderName; });
        return;
    }
    std::vector<HostEntry> kept;
    for (const HostEntry& entry : entries)
        if (entry.hostName != stagingFolderName && !(covered && FindChanged(entry.dosName) != nullptr))
            kept.push_back(entry);
    if (covered)
        for (const ChangedFile& file : fileChange.files)
            if (file.present) {
                HostEntry entry;
                entry.hostName = file.finalHost;
                DescribeHostEntry(StagingPath(file.staging), entry);
                entry.dosName = file.key;
                kept.push_back(entry);
            }
    std::sort(kept.begin(), kept.end(), [](const HostEntry& a, const HostEntry& b) { return a.hostName < b.hostName; });
    entries = std::move(kept);
}
