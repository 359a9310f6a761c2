// Staging, commit and recovery of a change. The staged files live in a hidden
// folder of the menu directory, so putting one in place is a rename within one
// file system. The commit record lists every rename and erase still to do; it
// is written only once every staged file is on the disk, so a change with a
// whole record can always be finished and one without it can always be dropped.
#include "platform/dos_change.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <csignal>
#include <sys/file.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "platform/dos_state.h"
#include "platform/drives.h"
#include "platform/machine.h"
#include "platform/runtime.h"

namespace
{

constexpr const char* stagingFolderName = ".qbk-change";
constexpr const char* commitRecordName = "COMMIT";
constexpr const char* recordEnd = "END";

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
    int depth = 0;                     // nested opens; 0: no change
    int lockDescriptor = -1;           // the menu directory, locked while a change is open
    std::string directory;             // the host directory the change covers
    std::vector<ChangedFile> files;
    int stagedCount = 0;               // names handed out in the staging folder
    bool committed = false;            // the record is safe but not yet carried out
    bool exitHooked = false;
    ExitProcedure savedExit = nullptr;
};

FileChangeState fileChange;

std::string StagingFolder(const std::string& directory)
{
    return JoinHostPath(directory, stagingFolderName);
}

std::string StagingPath(const std::string& name)
{
    return JoinHostPath(StagingFolder(fileChange.directory), name);
}

int DosCodeOfHostFailure(int error)
{
    switch (error) {
    case ENOENT:
        return dosFileNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
        return dosWriteFault;
    case EMFILE:
    case ENFILE:
        return dosTooManyOpenFiles;
    default:
        return dosAccessDenied;
    }
}

// The host directory that a DOS name without a path lies in: the current one;
// empty when the current drive or directory is not there.
std::string MenuHostDirectory()
{
    std::string hostPath;
    return CurrentHostDirectory(hostPath) == dosOk ? hostPath : std::string();
}

int SyncPath(const std::string& path, int flags)
{
    const int descriptor = open(path.c_str(), flags | O_CLOEXEC);
    if (descriptor < 0)
        return DosCodeOfHostFailure(errno);
    const int synced = fsync(descriptor);
    const int error = errno;
    close(descriptor);
    return synced == 0 ? dosOk : DosCodeOfHostFailure(error);
}

void StartWriting(const std::string& path)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
    close(descriptor);
}

// Every step of a commit or a recovery is a file operation of its own, so a
// test host can make any of them fail.
int Step()
{
    return InjectedDosFailure();
}

// ---- The lock ----

int LockDirectory(const std::string& directory, bool wait)
{
    const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    while (flock(descriptor, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            close(descriptor);
            return -1;
        }
    }
    return descriptor;
}

void WakeFromLockWait(int)
{
}

// The lock within waitMs. The wait itself is the kernel's, so the lock comes
// at the moment the other shell lets go; a timer's signal breaks it off now
// and then to look at the clock. -1 with errno EWOULDBLOCK when it did not
// come free in time.
int LockDirectoryWithin(const std::string& directory, int waitMs)
{
    const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0)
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
            if (flock(descriptor, LOCK_EX) == 0) {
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

void RemoveStagingFolder(const std::string& directory)
{
    const std::string folder = StagingFolder(directory);
    if (DIR* listing = opendir(folder.c_str())) {
        std::vector<std::string> names;
        while (const dirent* found = readdir(listing))
            if (std::string(found->d_name) != "." && std::string(found->d_name) != "..")
                names.emplace_back(found->d_name);
        closedir(listing);
        // The record goes first: without it what is left is only dropped.
        unlink(JoinHostPath(folder, commitRecordName).c_str());
        for (const std::string& name : names)
            unlink(JoinHostPath(folder, name).c_str());
    }
    rmdir(folder.c_str());
}

int MakeStagingFolder()
{
    const std::string folder = StagingFolder(fileChange.directory);
    if (mkdir(folder.c_str(), 0777) == 0)
        // The folder must outlive a power cut as surely as the record in it.
        return SyncPath(fileChange.directory, O_RDONLY | O_DIRECTORY);
    return errno == EEXIST ? dosOk : DosCodeOfHostFailure(errno);
}

std::string NewStagingName()
{
    ++fileChange.stagedCount;
    return "S" + std::to_string(fileChange.stagedCount);
}

// A copy that keeps the original's permission bits, for a file the change writes.
int CopyToStaging(const std::string& hostName, std::string& staging)
{
    if (const int code = MakeStagingFolder())
        return code;
    const int source = open(JoinHostPath(fileChange.directory, hostName).c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return DosCodeOfHostFailure(errno);
    struct stat status = {};
    fstat(source, &status);
    staging = NewStagingName();
    const int target = open(StagingPath(staging).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                            status.st_mode & 07777);
    if (target < 0) {
        const int error = errno;
        close(source);
        return DosCodeOfHostFailure(error);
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
                code = DosCodeOfHostFailure(done < 0 ? errno : ENOSPC);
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

ChangedFile& Remember(const std::string& key, const std::string& originalHost)
{
    ChangedFile file;
    file.key = key;
    file.originalHost = originalHost;
    fileChange.files.push_back(file);
    return fileChange.files.back();
}

// ---- Commit ----

struct CommitStep
{
    char kind = 'P';            // P: put staging in place as host; E: erase host
    std::string staging;
    std::string host;
};

std::vector<CommitStep> StepsOfChange()
{
    std::vector<CommitStep> steps;
    for (const ChangedFile& file : fileChange.files)
        if (file.present)
            steps.push_back({'P', file.staging, file.finalHost});
    for (const ChangedFile& file : fileChange.files)
        if (!file.originalHost.empty() && (!file.present || file.originalHost != file.finalHost))
            steps.push_back({'E', std::string(), file.originalHost});
    return steps;
}

// Host names never hold '/' or a NUL, so those separate the fields.
std::string RecordText(const std::vector<CommitStep>& steps)
{
    std::string text;
    for (const CommitStep& step : steps) {
        text += step.kind;
        text += '/';
        text += step.staging;
        text += '/';
        text += step.host;
        text += '\0';
    }
    text += recordEnd;
    text += '\0';
    return text;
}

bool ParseRecord(const std::string& text, std::vector<CommitStep>& steps)
{
    steps.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\0', at);
        if (end == std::string::npos)
            return false;
        const std::string field = text.substr(at, end - at);
        at = end + 1;
        if (field == recordEnd)
            return at == text.size();
        const std::size_t first = field.find('/');
        const std::size_t second = first == std::string::npos ? first : field.find('/', first + 1);
        if (field.size() < 2 || first != 1 || second == std::string::npos || (field[0] != 'P' && field[0] != 'E'))
            return false;
        steps.push_back({field[0], field.substr(2, second - 2), field.substr(second + 1)});
    }
    return false;
}

int WriteRecord(const std::string& folder, const std::string& text)
{
    if (const int injected = Step())
        return injected;
    const std::string path = JoinHostPath(folder, commitRecordName);
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return DosCodeOfHostFailure(errno);
    std::size_t put = 0;
    int code = dosOk;
    while (put < text.size()) {
        const ssize_t done = write(descriptor, text.data() + put, text.size() - put);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            code = DosCodeOfHostFailure(done < 0 ? errno : ENOSPC);
            break;
        }
        put += static_cast<std::size_t>(done);
    }
    if (code == dosOk && fsync(descriptor) != 0)
        code = DosCodeOfHostFailure(errno);
    close(descriptor);
    return code;
}

// Carries out the steps; each one can be repeated, so a recovery may run them
// again after a crash part-way.
int ApplySteps(const std::string& directory, const std::vector<CommitStep>& steps)
{
    const std::string folder = StagingFolder(directory);
    for (const CommitStep& step : steps) {
        if (const int injected = Step())
            return injected;
        if (step.kind == 'P') {
            const std::string staging = JoinHostPath(folder, step.staging);
            if (rename(staging.c_str(), JoinHostPath(directory, step.host).c_str()) != 0 && errno != ENOENT)
                return DosCodeOfHostFailure(errno);
        } else if (unlink(JoinHostPath(directory, step.host).c_str()) != 0 && errno != ENOENT) {
            return DosCodeOfHostFailure(errno);
        }
    }
    if (const int injected = Step())
        return injected;
    return SyncPath(directory, O_RDONLY | O_DIRECTORY);
}

int FinishRecorded(const std::string& directory, const std::vector<CommitStep>& steps)
{
    if (const int code = ApplySteps(directory, steps))
        return code;
    if (const int injected = Step())
        return injected;
    RemoveStagingFolder(directory);
    return dosOk;
}

int Commit()
{
    const std::vector<CommitStep> steps = StepsOfChange();
    if (steps.empty()) {
        RemoveStagingFolder(fileChange.directory);
        return dosOk;
    }
    if (const int code = MakeStagingFolder())
        return code;
    const std::string folder = StagingFolder(fileChange.directory);
    // Every staged file's writing is started first, so the flushes below wait
    // for the disk together rather than one after another.
    for (const CommitStep& step : steps)
        if (step.kind == 'P')
            StartWriting(JoinHostPath(folder, step.staging));
    for (const CommitStep& step : steps)
        if (step.kind == 'P') {
            if (const int injected = Step())
                return injected;
            if (const int code = SyncPath(JoinHostPath(folder, step.staging), O_RDONLY))
                return code;
        }
    // The staged files' names are safe before the record that points at them.
    if (const int injected = Step())
        return injected;
    if (const int code = SyncPath(folder, O_RDONLY | O_DIRECTORY))
        return code;
    if (const int code = WriteRecord(folder, RecordText(steps)))
        return code;
    if (const int injected = Step())
        return injected;
    if (const int code = SyncPath(folder, O_RDONLY | O_DIRECTORY))
        return code;
    // From here on the change is decided: whatever stops it now, it is finished
    // at the next start-up.
    fileChange.committed = true;
    return FinishRecorded(fileChange.directory, steps);
}

void ForgetChange()
{
    Unlock();
    const bool exitHooked = fileChange.exitHooked;
    const ExitProcedure savedExit = fileChange.savedExit;
    fileChange = FileChangeState{};
    fileChange.exitHooked = exitHooked;
    fileChange.savedExit = savedExit;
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

bool ReadWholeFile(const std::string& path, std::string& text)
{
    text.clear();
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(descriptor);
    return true;
}

// With the lock held: whatever a change that ended by a crash left in directory.
int RecoverLocked(const std::string& directory)
{
    const std::string folder = StagingFolder(directory);
    struct stat status = {};
    if (lstat(folder.c_str(), &status) != 0)
        return dosOk;
    std::string text;
    std::vector<CommitStep> steps;
    if (ReadWholeFile(JoinHostPath(folder, commitRecordName), text) && ParseRecord(text, steps))
        return FinishRecorded(directory, steps);
    if (const int injected = Step())
        return injected;
    RemoveStagingFolder(directory);
    return dosOk;
}

}  // namespace

// ---- Opening and closing ----

namespace
{

// With the directory's lock in hand: the change starts.
void StartChange(int lock, const std::string& directory)
{
    // Holding the lock, whatever staging is there was left by a shell that ended.
    if (const int code = RecoverLocked(directory)) {
        close(lock);
        HaltWithRuntimeError(code, "Recover change");
    }
    fileChange.depth = 1;
    fileChange.lockDescriptor = lock;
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

}  // namespace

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
    const int code = Commit();
    if (code != dosOk && !fileChange.committed)
        RemoveStagingFolder(fileChange.directory);
    if (code != dosOk && fileChange.committed) {
        // Decided but not carried out: keep the staging for the next start-up.
        fileChange.depth = 0;
        Unlock();
        return code;
    }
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
    if (!fileChange.committed)
        RemoveStagingFolder(fileChange.directory);
    ForgetChange();
}

bool FileChangeIsOpen()
{
    return fileChange.depth > 0;
}

void RecoverFileChange()
{
    const std::string directory = MenuHostDirectory();
    if (directory.empty())
        return;
    struct stat status = {};
    if (lstat(StagingFolder(directory).c_str(), &status) != 0)
        return;
    // A shell that holds the lock is in the middle of its change: not ours to touch.
    const int lock = LockDirectory(directory, false);
    if (lock < 0)
        return;
    const int code = RecoverLocked(directory);
    close(lock);
    if (code != dosOk)
        HaltWithRuntimeError(code, "Recover change");
}

void ResetFileChange()
{
    Unlock();
    fileChange = FileChangeState{};
}

// ---- The DOS services during a change ----

bool ChangeCovers(const std::string& hostDirectory)
{
    return fileChange.depth > 0 && !fileChange.committed && hostDirectory == fileChange.directory;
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
    std::string staging;
    if (const int code = CopyToStaging(entry.hostName, staging))
        return code;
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
        return code;
    ChangedFile* changed = FindChanged(key);
    if (changed == nullptr) {
        HostEntry entry;
        const bool exists = FindOriginal(path.finalName, entry);
        if (exists && (!entry.isRegular || (entry.attribute & attrReadOnly) != 0))
            return dosAccessDenied;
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
        if (const int code = CopyToStaging(original.hostName, staging))
            return code;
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
