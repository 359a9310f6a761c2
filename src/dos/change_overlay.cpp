// The overlay of an open change: the DOS services ask it for every file of the
// menu directory while the change is open, and it keeps the change's files in
// the journal's staging folder until the close hands them to the journal.
#include "dos/change_overlay.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "dos/change_journal.h"
#include "dos/directory_lock.h"
#include "dos/dos_state.h"
#include "dos/drives.h"
#include "dos/shared_reading.h"
#include "dos/staged_files.h"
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

// A file the change made in the staging folder, and which file it is: only
// that file is ever opened again under its name.
struct MadeFile
{
    std::string name;
    StagedIdentity identity;
};

struct FileChangeState
{
    int depth = 0;             // nested opens; 0: no change
    int lockDescriptor = -1;   // the menu directory, locked while a change is open
    int directoryFd = -1;      // the menu directory, for the journal
    int folderFd = -1;         // the staging folder once made
    std::string directory;     // the host directory the change covers
    std::vector<ChangedFile> files;
    int stagedCount = 0;          // names handed out in the staging folder
    std::vector<MadeFile> made;   // the files made in the staging folder, by name
    std::string refusedLink;      // a file the change would replace that is a link
    // Kept from one change to the next (ForgetChange leaves them):
    bool exitHooked = false;
    ExitProcedure savedExit = nullptr;
    // The user hears once of a leftover set aside: from the start-up, or after
    // the change that found it.
    std::string setAsideUntold;
    std::string refusedByLastClose;   // a link the last closed change would have replaced
    bool locksRefused = false;        // the last opening met a file system without locks
    bool leftoverStuck = false;       // a leftover that could not be set aside is in the way
};

FileChangeState fileChange;

// The host directory that a DOS name without a path lies in: the current one;
// empty when the current drive or directory is not there.
std::string MenuHostDirectory()
{
    std::string hostPath;
    return CurrentHostDirectory(hostPath) == dosOk ? hostPath : std::string();
}

// ---- The lock ----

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

// Notes the step a failure met for the caller's report, and returns code.
int FailedAt(int code, const char* step)
{
    dos.failedStep = step;
    return code;
}

// A full disk or a failing one while a file is copied into staging is a
// failure of the whole change, not of the one file: the caller stops on it.
int NoteDiskFailure(int code)
{
    return code == dosWriteFault || code == dosReadFault ? FailedAt(code, "Stage change") : code;
}

void RememberMade(const std::string& name, const StagedIdentity& identity)
{
    fileChange.made.push_back({name, identity});
}

// Opens a file the change made again, by the name it was made under.
int ReopenStaged(const std::string& name, int accessFlags, bool truncate, int& fd)
{
    StagedIdentity identity;
    for (const MadeFile& file : fileChange.made)
        if (file.name == name)
            identity = file.identity;
    return OpenStagedFile(fileChange.folderFd, name, accessFlags, truncate, identity, fd);
}

// A copy of the original, for a file the change writes.
int StageCopy(const std::string& hostName, std::string& staging)
{
    if (const int code = MakeStagingFolder())
        return code;
    staging = NewStagingName();
    StagedIdentity identity;
    const int code = CopyToStaging(fileChange.directoryFd, fileChange.folderFd, hostName, staging, identity);
    if (code == dosOk)
        RememberMade(staging, identity);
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
        RemoveStaging(fileChange.directoryFd, fileChange.folderFd);
        return dosOk;
    }
    if (const int code = MakeStagingFolder())
        return code;
    bool decided = false;
    const int code = CommitJournal(fileChange.directoryFd, fileChange.folderFd, steps, decided);
    // Decided but not carried out: the staging stays for the next reader or start.
    if (code != dosOk && !decided)
        RemoveStaging(fileChange.directoryFd, fileChange.folderFd);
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
    next.leftoverStuck = fileChange.leftoverStuck;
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
    fileChange.leftoverStuck = recovery.setAsideFailed;
}

}   // namespace

// ---- Opening and closing ----

namespace
{

// With the directory's lock in hand: the change starts.
int StartChange(int lock, const std::string& directory)
{
    // Holding the lock, whatever staging is there was left by a shell that ended.
    const JournalRecovery recovery = RecoverLocked(directory);
    NoteSetAside(recovery);
    if (recovery.code != dosOk) {
        close(lock);
        return FailedAt(recovery.code, "Recover change");
    }
    const int directoryFd = OpenMenuDirectory(directory);
    if (directoryFd < 0) {
        const int code = DosCodeOfDiskFailure(errno);
        close(lock);
        return FailedAt(code, "Open change");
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
    return dosOk;
}

// The lock was refused, errno says why.
int LockFailed()
{
    fileChange.locksRefused = errno == ENOLCK || errno == EOPNOTSUPP;
    return FailedAt(dosAccessDenied, "Lock menu directory");
}

}   // namespace

int StartFileChange()
{
    dos.failedStep = nullptr;
    fileChange.locksRefused = false;
    if (fileChange.depth > 0) {
        ++fileChange.depth;
        return dosOk;
    }
    const std::string directory = MenuHostDirectory();
    const int lock = LockDirectory(directory, true);
    if (lock < 0)
        return LockFailed();
    return StartChange(lock, directory);
}

bool TryStartFileChange(int waitMs, int& failure)
{
    dos.failedStep = nullptr;
    fileChange.locksRefused = false;
    failure = dosOk;
    if (fileChange.depth > 0) {
        ++fileChange.depth;
        return true;
    }
    const std::string directory = MenuHostDirectory();
    const int lock = LockDirectoryWithin(directory, waitMs);
    if (lock < 0 && errno == EWOULDBLOCK)
        return false;
    if (lock < 0) {
        failure = LockFailed();
        return false;
    }
    failure = StartChange(lock, directory);
    return failure == dosOk;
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
        RemoveStaging(fileChange.directoryFd, fileChange.folderFd);
    else
        code = Commit();
    ForgetChange();
    return code;
}

void DropFileChange()
{
    if (fileChange.depth == 0)
        return;
    RemoveStaging(fileChange.directoryFd, fileChange.folderFd);
    ForgetChange();
}

bool LocksRefusedHere()
{
    return fileChange.locksRefused;
}

bool LeftoverStuckHere()
{
    return fileChange.leftoverStuck;
}

bool FileChangeIsOpen()
{
    return fileChange.depth > 0;
}

int RecoverFileChanges(Text& setAside)
{
    dos.failedStep = nullptr;
    setAside = Text();
    const std::string directory = MenuHostDirectory();
    int code = dosOk;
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
            code = recovery.code;
        }
    }
    setAside = Text(fileChange.setAsideUntold.c_str());
    fileChange.setAsideUntold.clear();
    return code == dosOk ? dosOk : FailedAt(code, "Recover change");
}

int FinishDecidedChange(const std::string& hostDirectory)
{
    if (ChangeCovers(hostDirectory) || !HasDecidedChange(hostDirectory)) {
        ForgetDecidedChange(hostDirectory);
        return dosOk;
    }
    // Only tried: a writer that holds the lock is putting its change in place
    // (or is stopped while it does), and its change is read through its record
    // rather than waited for. A free lock means the writer ended part-way.
    const int lock = LockDirectory(hostDirectory, false);
    if (lock < 0) {
        ReadThroughDecidedChange(hostDirectory);
        return dosOk;
    }
    ForgetDecidedChange(hostDirectory);
    // What recovery would move aside waits for the start-up, which tells the user.
    const JournalRecovery recovery = RecoverLocked(hostDirectory, false);
    close(lock);
    return recovery.code == dosOk ? dosOk : FailedAt(recovery.code, "Recover change");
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

int ChangeOpen(const ResolvedPath& path, int accessMode, int& fd)
{
    fd = -1;
    const int flags = accessMode == 0 ? O_RDONLY : accessMode == 1 ? O_WRONLY : O_RDWR;
    const std::string key = KeyOf(path.finalName);
    if (ChangedFile* changed = FindChanged(key)) {
        if (!changed->present)
            return dosFileNotFound;
        return ReopenStaged(changed->staging, flags, false, fd);
    }
    HostEntry entry;
    if (!FindOriginal(path.finalName, entry))
        return dosFileNotFound;
    if (!entry.isRegular)
        return dosAccessDenied;
    if (accessMode != 0 && (entry.attribute & attrReadOnly) != 0)
        return dosAccessDenied;
    if (accessMode == 0)
        return OpenOriginalForReading(fileChange.directoryFd, entry.hostName, fd);
    RefuseIfLink(entry);
    std::string staging;
    if (const int code = StageCopy(entry.hostName, staging))
        return NoteDiskFailure(code);
    ChangedFile& changed = Remember(key, entry.hostName);
    changed.present = true;
    changed.staging = staging;
    changed.finalHost = entry.hostName;
    return ReopenStaged(staging, flags, false, fd);
}

int ChangeCreate(const ResolvedPath& path, int& fd)
{
    fd = -1;
    const std::string key = KeyOf(path.finalName);
    if (const int code = MakeStagingFolder())
        return NoteDiskFailure(code);
    ChangedFile* changed = FindChanged(key);
    if (changed != nullptr && changed->present)
        return ReopenStaged(changed->staging, O_RDWR, true, fd);
    HostEntry entry;
    const bool exists = changed == nullptr && FindOriginal(path.finalName, entry);
    if (exists && (!entry.isRegular || (entry.attribute & attrReadOnly) != 0))
        return dosAccessDenied;
    // The file is made before the change counts on it: a create that fails
    // leaves what the change knows as it was.
    const std::string staging = NewStagingName();
    StagedIdentity identity;
    if (const int code = CreateStagedFile(fileChange.folderFd, staging, fd, identity))
        return code;
    RememberMade(staging, identity);
    if (changed == nullptr) {
        if (exists)
            RefuseIfLink(entry);
        changed = &Remember(key, exists ? entry.hostName : std::string());
        changed->finalHost = exists ? entry.hostName : UpperDos(path.finalName);
    } else {
        changed->finalHost = UpperDos(path.finalName);
    }
    changed->present = true;
    changed->staging = staging;
    return dosOk;
}

int ChangeErase(const ResolvedPath& path)
{
    const std::string key = KeyOf(path.finalName);
    if (ChangedFile* changed = FindChanged(key)) {
        if (!changed->present)
            return dosFileNotFound;
        EraseStaged(fileChange.folderFd, changed->staging);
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
        if (const int code = StageCopy(original.hostName, staging))
            return NoteDiskFailure(code);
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
    if (!ChangeCovers(hostDirectory)) {
        // Nothing is staged here, so the host's order stands: a directory of
        // thousands of programs is not copied and sorted again for every search.
        std::erase_if(entries, [](const HostEntry& entry) { return entry.hostName == stagingFolderName; });
        return;
    }
    std::vector<HostEntry> kept;
    for (const HostEntry& entry : entries)
        if (entry.hostName != stagingFolderName && FindChanged(entry.dosName) == nullptr)
            kept.push_back(entry);
    for (const ChangedFile& file : fileChange.files)
        if (file.present) {
            HostEntry entry;
            entry.hostName = file.finalHost;
            DescribeStaged(fileChange.folderFd, file.staging, entry);
            entry.dosName = file.key;
            kept.push_back(entry);
        }
    std::sort(kept.begin(), kept.end(), [](const HostEntry& a, const HostEntry& b) { return a.hostName < b.hostName; });
    entries = std::move(kept);
}
