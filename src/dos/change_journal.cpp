// The record lists every rename and erase still to do; it is written only
// once every staged file is on the disk, so a change with a whole record can
// always be finished and one without it can always be dropped. Recovery trusts
// nothing it finds: the folder and the record may have been made by anyone who
// can write to the menu directory.
#include "dos/change_journal.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/dos.h"
#include "dos/dos_state.h"
#include "machine/machine.h"

namespace
{

constexpr const char* commitRecordName = "COMMIT";
constexpr const char* recordEnd = "END";
constexpr std::size_t longestHostName = 255;
constexpr int setAsideTries = 1000;

// Every step of a commit or a recovery is a file operation of its own, so a
// test host can make any of them fail.
int Step()
{
    return InjectedDosFailure();
}

// Failures that the same step meets again at every start, whatever the user
// waits for: the names stand for things the journal never made.
bool IsLastingFailure(int error)
{
    switch (error) {
    case EISDIR:
    case ENOTDIR:
    case ENOTEMPTY:
    case EEXIST:
    case EINVAL:
    case ELOOP:
    case EBUSY:
    case EXDEV:
    case ENAMETOOLONG: return true;
    default: return false;
    }
}

int SyncDescriptor(int descriptor)
{
    return DiskSync(descriptor) == 0 ? dosOk : DosCodeOfDiskFailure(errno);
}

int OpenInFolder(int folderFd, const char* name, int flags)
{
    return openat(folderFd, name, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

int SyncStaged(int folderFd, const std::string& name)
{
    const int descriptor = OpenInFolder(folderFd, name.c_str(), O_RDONLY);
    if (descriptor < 0)
        return DosCodeOfDiskFailure(errno);
    const int code = SyncDescriptor(descriptor);
    close(descriptor);
    return code;
}

void StartWriting(int folderFd, const std::string& name)
{
    const int descriptor = OpenInFolder(folderFd, name.c_str(), O_RDONLY);
    if (descriptor < 0)
        return;
    sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
    close(descriptor);
}

// The names in an open folder; false when it cannot be listed.
bool ListFolder(int folderFd, std::vector<std::string>& names)
{
    names.clear();
    const int listingFd = dup(folderFd);
    if (listingFd < 0)
        return false;
    DIR* listing = fdopendir(listingFd);
    if (listing == nullptr) {
        close(listingFd);
        return false;
    }
    rewinddir(listing);
    while (const dirent* found = readdir(listing)) {
        const std::string name = found->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(listing);
    return true;
}

int OpenFolder(int directoryFd)
{
    return openat(directoryFd, stagingFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A beginning of a staging name as the journal gives them: S, then digits
// without a leading zero, no longer than a whole one.
bool BeginsAStagingName(std::string_view part)
{
    if (part.empty())
        return true;
    if (part[0] != 'S' || part.size() > 10 || (part.size() > 1 && part[1] == '0'))
        return false;
    for (std::size_t i = 1; i < part.size(); ++i)
        if (part[i] < '0' || part[i] > '9')
            return false;
    return true;
}

// Host names never hold '/' or a NUL, so those separate the fields.
bool ReadStep(std::string_view field, JournalStep& step)
{
    if (field.size() < 3 || (field[0] != 'P' && field[0] != 'E') || field[1] != '/')
        return false;
    const std::size_t second = field.find('/', 2);
    if (second == std::string_view::npos)
        return false;
    step.kind = field[0];
    step.staging = std::string(field.substr(2, second - 2));
    step.host = std::string(field.substr(second + 1));
    const bool stagingFits = step.kind == 'P' ? IsStagingName(step.staging) : step.staging.empty();
    return stagingFits && IsPlainHostName(step.host);
}

// Whether part could be the beginning of a field the journal writes: of the
// end marker or of a step, as far as it goes.
bool BeginsAField(std::string_view part)
{
    if (std::string_view(recordEnd).substr(0, part.size()) == part)
        return true;
    if (part[0] != 'P' && part[0] != 'E')
        return false;
    if (part.size() == 1)
        return true;
    if (part[1] != '/')
        return false;
    const std::size_t second = part.find('/', 2);
    const std::string_view staging = part.substr(2, second == std::string_view::npos ? part.npos : second - 2);
    if (part[0] == 'E' ? !staging.empty() : !BeginsAStagingName(staging))
        return false;
    if (second == std::string_view::npos)
        return true;
    const std::string_view host = part.substr(second + 1);
    if (host.size() > longestHostName)
        return false;
    for (const char c : host)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    const std::string_view own = stagingFolderName;
    return host.size() < own.size() || host.substr(0, own.size()) != own;
}

int WriteRecord(int folderFd, const std::string& text)
{
    if (const int injected = Step())
        return injected;
    int descriptor = DiskCreateAt(folderFd, commitRecordName);
    if (descriptor < 0 && errno == EEXIST) {
        // Only a change that failed before its record was safe leaves one.
        DiskUnlinkAt(folderFd, commitRecordName, 0);
        descriptor = DiskCreateAt(folderFd, commitRecordName);
    }
    if (descriptor < 0)
        return DosCodeOfDiskFailure(errno);
    std::size_t put = 0;
    int code = dosOk;
    while (put < text.size()) {
        const ssize_t done = write(descriptor, text.data() + put, text.size() - put);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            code = DosCodeOfDiskFailure(done < 0 ? errno : ENOSPC);
            break;
        }
        put += static_cast<std::size_t>(done);
    }
    if (code == dosOk)
        code = SyncDescriptor(descriptor);
    close(descriptor);
    return code;
}

bool SameFile(int directoryFd, const std::string& a, const std::string& b)
{
    struct stat first = {};
    struct stat second = {};
    return DiskStatAt(directoryFd, a.c_str(), first) == 0 && DiskStatAt(directoryFd, b.c_str(), second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// An erase of a name that is one file with a name the change has put in place
// would erase the new file: on a file system that ignores case, "qbk72.dat" and
// "QBK72.DAT" are one file.
bool ErasesWhatWasPut(int directoryFd, const std::vector<JournalStep>& steps, const std::string& host)
{
    for (const JournalStep& step : steps)
        if (step.kind == 'P' && SameFile(directoryFd, step.host, host))
            return true;
    return false;
}

// Carries out the steps; each one can be repeated, so a recovery may run them
// again after a crash part-way. lastingError tells a failure that will come
// back at every try.
int ApplySteps(int directoryFd, int folderFd, const std::vector<JournalStep>& steps, bool& lasting)
{
    lasting = false;
    for (const JournalStep& step : steps) {
        if (const int injected = Step())
            return injected;
        int result = 0;
        if (step.kind == 'P')
            result = DiskRenameAt(folderFd, step.staging.c_str(), directoryFd, step.host.c_str(), 0);
        else if (!ErasesWhatWasPut(directoryFd, steps, step.host))
            result = DiskUnlinkAt(directoryFd, step.host.c_str(), 0);
        if (result != 0 && errno != ENOENT) {
            lasting = IsLastingFailure(errno);
            return DosCodeOfDiskFailure(errno);
        }
    }
    if (const int injected = Step())
        return injected;
    return SyncDescriptor(directoryFd);
}

int FinishSteps(int directoryFd, int folderFd, const std::vector<JournalStep>& steps, bool& lasting)
{
    if (const int code = ApplySteps(directoryFd, folderFd, steps, lasting))
        return code;
    if (const int injected = Step())
        return injected;
    RemoveStaging(directoryFd, folderFd);
    return dosOk;
}

// The number after the last leftover already set aside in the directory, so
// that the name tried first is free however many there are.
long long FirstFreeAsideNumber(int directoryFd)
{
    std::vector<std::string> names;
    long long highest = 0;
    if (!ListFolder(directoryFd, names))
        return 1;
    const std::string prefix = std::string(stagingFolderName) + "-";
    for (const std::string& name : names) {
        if (name.size() <= prefix.size() || name.size() > prefix.size() + 15 ||
            name.compare(0, prefix.size(), prefix) != 0)
            continue;
        long long number = 0;
        bool digits = true;
        for (std::size_t i = prefix.size(); i < name.size() && digits; ++i) {
            digits = name[i] >= '0' && name[i] <= '9';
            number = number * 10 + (name[i] - '0');
        }
        if (digits && number > highest)
            highest = number;
    }
    return highest + 1;
}

// Moves the staging folder (or whatever stands under its name) aside whole,
// under a name nothing else has, and makes that last. Another shell may take
// a name at the same moment, so a taken one only moves on to the next.
JournalRecovery SetAside(int directoryFd)
{
    JournalRecovery recovery;
    const long long first = FirstFreeAsideNumber(directoryFd);
    for (long long n = first; n < first + setAsideTries; ++n) {
        const std::string name = std::string(stagingFolderName) + "-" + std::to_string(n);
        if (DiskRenameAt(directoryFd, stagingFolderName, directoryFd, name.c_str(), RENAME_NOREPLACE) == 0) {
            recovery.setAside = name;
            recovery.code = SyncDescriptor(directoryFd);
            return recovery;
        }
        if (errno != EEXIST) {
            recovery.code = DosCodeOfDiskFailure(errno);
            recovery.setAsideFailed = true;
            return recovery;
        }
    }
    recovery.code = dosAccessDenied;
    return recovery;
}

// The record, from a regular file and no further than the cap; false: it is
// not one the journal could have written.
bool ReadRecordFile(int folderFd, std::string& text)
{
    text.clear();
    // Not blocking: a FIFO under the record's name must not stop the start.
    const int descriptor = OpenInFolder(folderFd, commitRecordName, O_RDONLY | O_NONBLOCK);
    if (descriptor < 0)
        return false;
    struct stat status = {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::size_t>(status.st_size) > recordCap) {
        close(descriptor);
        return false;
    }
    char buffer[4096];
    bool fine = true;
    while (text.size() <= recordCap) {
        const ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fine = false;
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(descriptor);
    return fine && text.size() <= recordCap;
}

// What the folder holds is only what the journal makes: the record and staged
// files, all regular files.
bool HoldsOnlyJournalFiles(int folderFd, bool& hasRecord)
{
    hasRecord = false;
    std::vector<std::string> names;
    if (!ListFolder(folderFd, names))
        return false;
    for (const std::string& name : names) {
        const bool isRecord = name == commitRecordName;
        if (!isRecord && !IsStagingName(name))
            return false;
        struct stat status = {};
        if (fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
            return false;
        hasRecord = hasRecord || isRecord;
    }
    return true;
}

// A step whose name in the directory is a folder can never be carried out.
bool StepsCanBeCarriedOut(int directoryFd, const std::vector<JournalStep>& steps)
{
    for (const JournalStep& step : steps) {
        struct stat status = {};
        if (DiskStatAt(directoryFd, step.host.c_str(), status) == 0 && S_ISDIR(status.st_mode))
            return false;
    }
    return true;
}

}   // namespace

// ---- The record ----

int DosCodeOfDiskFailure(int error)
{
    switch (error) {
    case ENOENT: return dosFileNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO: return dosWriteFault;
    case EMFILE:
    case ENFILE: return dosTooManyOpenFiles;
    default: return dosAccessDenied;
    }
}

std::string RecordText(const std::vector<JournalStep>& steps)
{
    std::string text;
    for (const JournalStep& step : steps) {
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

RecordReading ReadRecord(std::string_view text, std::vector<JournalStep>& steps)
{
    steps.clear();
    if (text.size() > recordCap)
        return RecordReading::foreign;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\0', at);
        // A field cut off by the crash: the record was never finished, if what
        // there is of it is a beginning of a field the journal writes.
        if (end == std::string_view::npos)
            return BeginsAField(text.substr(at)) ? RecordReading::unfinished : RecordReading::foreign;
        const std::string_view field = text.substr(at, end - at);
        at = end + 1;
        if (field == recordEnd)
            return at == text.size() ? RecordReading::whole : RecordReading::foreign;
        JournalStep step;
        if (!ReadStep(field, step))
            return RecordReading::foreign;
        steps.push_back(step);
    }
    return RecordReading::unfinished;
}

bool IsPlainHostName(std::string_view name)
{
    if (name.empty() || name.size() > longestHostName || name == "." || name == "..")
        return false;
    for (const char c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return name.substr(0, std::string_view(stagingFolderName).size()) != stagingFolderName;
}

bool IsStagingName(std::string_view name)
{
    if (name.size() < 2 || name.size() > 10 || name[0] != 'S' || name[1] == '0')
        return false;
    for (std::size_t i = 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

// ---- A change being closed ----

int OpenMenuDirectory(const std::string& directory)
{
    return open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int OpenStagingFolder(int directoryFd, int& folderFd)
{
    folderFd = OpenFolder(directoryFd);
    if (folderFd >= 0)
        return dosOk;
    if (errno != ENOENT)
        return dosAccessDenied;
    if (DiskMkdirAt(directoryFd, stagingFolderName) != 0)
        return DosCodeOfDiskFailure(errno);
    // The folder must outlive a power cut as surely as the record in it.
    if (const int code = SyncDescriptor(directoryFd))
        return code;
    folderFd = OpenFolder(directoryFd);
    return folderFd >= 0 ? dosOk : DosCodeOfDiskFailure(errno);
}

int CommitJournal(int directoryFd, int folderFd, const std::vector<JournalStep>& steps, bool& decided)
{
    decided = false;
    // Every staged file's writing is started first, so the flushes below wait
    // for the disk together rather than one after another.
    for (const JournalStep& step : steps)
        if (step.kind == 'P')
            StartWriting(folderFd, step.staging);
    for (const JournalStep& step : steps)
        if (step.kind == 'P') {
            if (const int injected = Step())
                return injected;
            if (const int code = SyncStaged(folderFd, step.staging))
                return code;
        }
    // The staged files' names are safe before the record that points at them.
    if (const int injected = Step())
        return injected;
    if (const int code = SyncDescriptor(folderFd))
        return code;
    if (const int code = WriteRecord(folderFd, RecordText(steps)))
        return code;
    if (const int injected = Step())
        return injected;
    if (const int code = SyncDescriptor(folderFd))
        return code;
    // From here on the change is decided: whatever stops it now, it is finished
    // at the next start or by the next reader.
    decided = true;
    bool lasting = false;
    return FinishSteps(directoryFd, folderFd, steps, lasting);
}

void RemoveStaging(int directoryFd, int heldFolderFd)
{
    const int folderFd = heldFolderFd >= 0 ? dup(heldFolderFd) : OpenFolder(directoryFd);
    if (folderFd < 0)
        return;
    std::vector<std::string> names;
    ListFolder(folderFd, names);
    // The record goes first: without it what is left is only dropped.
    DiskUnlinkAt(folderFd, commitRecordName, 0);
    for (const std::string& name : names)
        if (IsStagingName(name))
            DiskUnlinkAt(folderFd, name.c_str(), 0);
    // The name goes only while it still stands for the folder emptied here.
    struct stat held = {};
    struct stat named = {};
    const bool same = fstat(folderFd, &held) == 0 &&
                      fstatat(directoryFd, stagingFolderName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                      held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    close(folderFd);
    if (same)
        DiskUnlinkAt(directoryFd, stagingFolderName, AT_REMOVEDIR);
}

// ---- Recovery ----

JournalRecovery RecoverJournal(int directoryFd, bool mayMoveAside)
{
    JournalRecovery recovery;
    const auto MoveAside = [&](int fd) { return mayMoveAside ? SetAside(fd) : JournalRecovery(); };
    struct stat status = {};
    if (fstatat(directoryFd, stagingFolderName, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            recovery.code = DosCodeOfDiskFailure(errno);
        return recovery;
    }
    if (!S_ISDIR(status.st_mode))
        return MoveAside(directoryFd);
    const int folderFd = OpenFolder(directoryFd);
    if (folderFd < 0)
        return MoveAside(directoryFd);
    bool hasRecord = false;
    if (!HoldsOnlyJournalFiles(folderFd, hasRecord)) {
        close(folderFd);
        return MoveAside(directoryFd);
    }
    std::string text;
    std::vector<JournalStep> steps;
    RecordReading reading = RecordReading::unfinished;
    if (hasRecord)
        reading = ReadRecordFile(folderFd, text) ? ReadRecord(text, steps) : RecordReading::foreign;
    if (reading == RecordReading::foreign ||
        (reading == RecordReading::whole && !StepsCanBeCarriedOut(directoryFd, steps))) {
        close(folderFd);
        return MoveAside(directoryFd);
    }
    if (reading == RecordReading::whole) {
        bool lasting = false;
        recovery.code = FinishSteps(directoryFd, folderFd, steps, lasting);
        close(folderFd);
        if (recovery.code != dosOk && lasting)
            return MoveAside(directoryFd);
        return recovery;
    }
    close(folderFd);
    if (const int injected = Step()) {
        recovery.code = injected;
        return recovery;
    }
    RemoveStaging(directoryFd);
    return recovery;
}

bool HasDecidedChange(const std::string& directory)
{
    struct stat status = {};
    const std::string record = JoinHostPath(JoinHostPath(directory, stagingFolderName), commitRecordName);
    return fstatat(AT_FDCWD, record.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool ReadWholeRecord(int folderFd, std::vector<JournalStep>& steps)
{
    std::string text;
    steps.clear();
    return ReadRecordFile(folderFd, text) && ReadRecord(text, steps) == RecordReading::whole;
}
