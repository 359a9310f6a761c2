// A record is written only once every staged file it names is on the disk,
// and the writer keeps the lock until it has put them all in place; so while
// it holds the lock a whole record is the state the menus are in. A staged file
// that is gone has been renamed into place, and the host's file is then it.
#include "dos/shared_reading.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/change_journal.h"
#include "dos/dos.h"
#include "dos/dos_state.h"
#include "dos/drives.h"

namespace
{

constexpr const char* recordName = "COMMIT";

// A file as a reading saw it.
struct Identity
{
    bool exists = false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long changedNs = 0;

    bool operator==(const Identity&) const = default;
};

struct DecidedView
{
    std::string directory;   // empty: no decided change is read through
    int folderFd = -1;       // its staging folder, held while it is read through
    Identity record;
    std::vector<JournalStep> steps;
};

struct NotedFile
{
    std::string name;   // as the reader named it
    Identity identity;
};

struct Reading
{
    bool active = false;
    std::string directory;
    Identity record;
    std::vector<NotedFile> files;
};

struct SharedReadingState
{
    DecidedView view;
    Reading reading;
};

SharedReadingState sharedReading;

Identity IdentityOf(const struct stat& status)
{
    Identity identity;
    identity.exists = true;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = status.st_size;
    identity.changedNs = static_cast<long long>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    return identity;
}

Identity RecordIdentity(const std::string& directory)
{
    struct stat status = {};
    const std::string path = JoinHostPath(JoinHostPath(directory, stagingFolderName), recordName);
    if (lstat(path.c_str(), &status) != 0)
        return Identity{};
    return IdentityOf(status);
}

void CloseView()
{
    if (sharedReading.view.folderFd >= 0)
        close(sharedReading.view.folderFd);
    sharedReading.view = DecidedView{};
}

// The step of the decided change for a name, by its host name in any case,
// else by the host file the name stands for (an alias).
const JournalStep* StepFor(const ResolvedPath& path)
{
    const DecidedView& view = sharedReading.view;
    if (view.directory.empty() || view.directory != path.hostDirectory)
        return nullptr;
    for (const JournalStep& step : view.steps)
        if (SameIgnoringCase(step.host, path.finalName))
            return &step;
    HostEntry entry;
    if (!FindHostEntry(path.hostDirectory, path.finalName, entry))
        return nullptr;
    for (const JournalStep& step : view.steps)
        if (step.host == entry.hostName)
            return &step;
    return nullptr;
}

int OpenStaged(const JournalStep& step)
{
    return openat(sharedReading.view.folderFd, step.staging.c_str(),
                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// What an open of the name for reading would reach now.
Identity IdentityNow(const std::string& directory, const std::string& name)
{
    ResolvedPath path;
    path.hostDirectory = directory;
    path.finalName = name;
    int fd = -1;
    const int code = OpenThroughDecidedChange(path, fd);
    struct stat status = {};
    if (code == dosOk) {
        const bool known = fstat(fd, &status) == 0;
        close(fd);
        return known ? IdentityOf(status) : Identity{};
    }
    if (code != notDecided)
        return Identity{};
    HostEntry entry;
    if (!FindHostEntry(directory, name, entry) || stat(JoinHostPath(directory, entry.hostName).c_str(), &status) != 0)
        return Identity{};
    return IdentityOf(status);
}

}   // namespace

// ---- A decided change read through its record ----

void ReadThroughDecidedChange(const std::string& hostDirectory)
{
    const Identity record = RecordIdentity(hostDirectory);
    DecidedView& view = sharedReading.view;
    if (record.exists && view.directory == hostDirectory && view.record == record)
        return;
    CloseView();
    if (!record.exists)
        return;
    const int directoryFd = OpenMenuDirectory(hostDirectory);
    if (directoryFd < 0)
        return;
    const int folderFd = openat(directoryFd, stagingFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(directoryFd);
    if (folderFd < 0)
        return;
    std::vector<JournalStep> steps;
    // A record still being written is no decision yet: the files in place are
    // the state until it is whole.
    if (!ReadWholeRecord(folderFd, steps)) {
        close(folderFd);
        return;
    }
    view.directory = hostDirectory;
    view.folderFd = folderFd;
    view.record = record;
    view.steps = std::move(steps);
}

void ForgetDecidedChange(const std::string& hostDirectory)
{
    if (sharedReading.view.directory == hostDirectory)
        CloseView();
}

bool ReadsThroughDecidedChange(const std::string& hostDirectory)
{
    return !sharedReading.view.directory.empty() && sharedReading.view.directory == hostDirectory;
}

int OpenThroughDecidedChange(const ResolvedPath& path, int& fd)
{
    fd = -1;
    const JournalStep* step = StepFor(path);
    if (step == nullptr)
        return notDecided;
    if (step->kind == 'E')
        return dosFileNotFound;
    fd = OpenStaged(*step);
    if (fd < 0)
        return errno == ENOENT ? notDecided : dosAccessDenied;
    struct stat status = {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        fd = -1;
        return dosAccessDenied;
    }
    return dosOk;
}

bool StampThroughDecidedChange(const ResolvedPath& path, HostFileStamp& stamp)
{
    // A stamp is asked without a read before it: the record is looked at here.
    // (Inside this shell's own change there is none: its opening finished any.)
    ReadThroughDecidedChange(path.hostDirectory);
    const JournalStep* step = StepFor(path);
    if (step == nullptr)
        return false;
    stamp = HostFileStamp{};
    if (step->kind == 'E')
        return true;
    struct stat status = {};
    if (fstatat(sharedReading.view.folderFd, step->staging.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    stamp = StampOf(status);
    return true;
}

bool DecidedListing(const std::string& hostDirectory, std::vector<HostEntry>& entries)
{
    const DecidedView& view = sharedReading.view;
    if (view.directory.empty() || view.directory != hostDirectory)
        return false;
    const std::string folder = JoinHostPath(hostDirectory, stagingFolderName);
    std::vector<bool> listed(view.steps.size(), false);
    std::vector<HostEntry> kept;
    for (HostEntry& entry : entries) {
        bool erased = false;
        for (std::size_t i = 0; i < view.steps.size(); ++i) {
            const JournalStep& step = view.steps[i];
            if (step.host != entry.hostName)
                continue;
            listed[i] = true;
            struct stat status = {};
            if (step.kind == 'E')
                erased = true;
            else if (fstatat(view.folderFd, step.staging.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
                DescribeHostEntry(JoinHostPath(folder, step.staging), entry);
            break;
        }
        if (!erased)
            kept.push_back(std::move(entry));
    }
    for (std::size_t i = 0; i < view.steps.size(); ++i) {
        const JournalStep& step = view.steps[i];
        struct stat status = {};
        if (listed[i] || step.kind != 'P' ||
            fstatat(view.folderFd, step.staging.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        HostEntry entry;
        entry.hostName = step.host;
        entry.dosName = UpperDos(step.host);
        DescribeHostEntry(JoinHostPath(folder, step.staging), entry);
        kept.push_back(entry);
    }
    entries = std::move(kept);
    return true;
}

// ---- Confirmed readings ----

void StartReading()
{
    Reading& reading = sharedReading.reading;
    reading = Reading{};
    if (CurrentHostDirectory(reading.directory) != dosOk)
        return;
    reading.active = true;
    reading.record = RecordIdentity(reading.directory);
}

bool ReadingHeld()
{
    Reading& reading = sharedReading.reading;
    if (!reading.active)
        return true;
    reading.active = false;
    const Identity record = RecordIdentity(reading.directory);
    if (!(record == reading.record))
        return false;
    if (record.exists)
        ReadThroughDecidedChange(reading.directory);
    for (const NotedFile& file : reading.files)
        if (!(IdentityNow(reading.directory, file.name) == file.identity))
            return false;
    return true;
}

void NoteReadingOpen(const ResolvedPath& path, int fd)
{
    Reading& reading = sharedReading.reading;
    if (!reading.active || path.hostDirectory != reading.directory)
        return;
    NotedFile file;
    file.name = path.finalName;
    struct stat status = {};
    if (fd >= 0 && fstat(fd, &status) == 0)
        file.identity = IdentityOf(status);
    reading.files.push_back(file);
}

void ResetSharedReading()
{
    CloseView();
    sharedReading = SharedReadingState{};
}
