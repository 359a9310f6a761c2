// The DOS services on the host: files, drives and directories, the clock and
// the command line (the directory search is dos_search.cpp). Every service
// first asks for an injected failure (tests), then resolves names through the
// drive table and maps the host's errors onto the codes DOS gives.
#include "dos/dos.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "dos/change_overlay.h"
#include "dos/dos_state.h"
#include "dos/shared_reading.h"
#include "machine/backend.h"
#include "machine/machine.h"

namespace
{

// ENOENT means different things to different callers: DosOpen, DosErase and DosRename pass
// dosFileNotFound, while DosCreate passes dosPathNotFound, since a file it is about to make can
// only lack its directory. Errors without a case of their own become dosAccessDenied.
int DosCodeOfHostError(int error, int notFoundCode)
{
    switch (error) {
    case ENOENT: return notFoundCode;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return dosPathNotFound;
    case EMFILE:
    case ENFILE: return dosTooManyOpenFiles;
    case EBADF: return dosInvalidHandle;
    case EXDEV: return dosNotSameDevice;
    default: return dosAccessDenied;
    }
}

DosHandle* HandleEntry(int handle)
{
    // Slots count from 1, so firstFileHandle is slot 1 and firstFileHandle + 2 is slot 3. A
    // negative fd marks a free slot, which makes a closed handle invalid here.
    const int index = handle - firstFileHandle + 1;
    if (index < 1 || index > maxOpenFiles || dos.handles[index].fd < 0)
        return nullptr;
    return &dos.handles[index];
}

// Takes ownership of fd: it goes into the lowest free slot, or is closed when the table is full,
// so the caller must not close it after a failure.
int TakeFreeHandle(int fd, int accessMode, int& handle)
{
    for (int index = 1; index <= maxOpenFiles; ++index)
        if (dos.handles[index].fd < 0) {
            dos.handles[index].fd = fd;
            dos.handles[index].accessMode = accessMode;
            handle = index + firstFileHandle - 1;
            return dosOk;
        }
    close(fd);
    return dosTooManyOpenFiles;
}

// Non-blocking, so that a FIFO or a device put under a file's name can never
// hold the program up; only a regular file is taken.
int TakeRegularFile(int fd, int accessMode, int& handle)
{
    // The open descriptor is examined, not the name, so the file that was checked is the file that
    // gets used even if the name is given to another meanwhile.
    struct stat status = {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return dosAccessDenied;
    }
    return TakeFreeHandle(fd, accessMode, handle);
}

constexpr int accessModeReadOnly = 0;
constexpr int accessModeWriteOnly = 1;

// What a read and a write ask first: an injected failure, an open handle, one
// not opened only the other way (refusedMode), a count that is not negative.
int TransferEntry(int handle, int count, int refusedMode, DosHandle*& entry)
{
    entry = nullptr;
    if (const int injected = InjectedDosFailure())
        return injected;
    entry = HandleEntry(handle);
    if (entry == nullptr)
        return dosInvalidHandle;
    // DosRead passes the write-only mode and DosWrite the read-only one; a handle opened with mode
    // 2 matches neither and may do both.
    if (entry->accessMode == refusedMode)
        return dosAccessDenied;
    if (count < 0)
        return dosInvalidFunction;
    return dosOk;
}

// Asked before files are opened or made, because TakeFreeHandle finds a full table too late: by
// then a create would already have emptied the file.
bool HasFreeHandle()
{
    for (int index = 1; index <= maxOpenFiles; ++index)
        if (dos.handles[index].fd < 0)
            return true;
    return false;
}

}   // namespace

// ---- Files ----

int DosOpen(const Text& name, int accessMode, int& handle)
{
    // Cleared first, so that a step left by an earlier call is not reported for a failure of this
    // one.
    dos.failedStep = nullptr;
    handle = 0;
    if (const int injected = InjectedDosFailure())
        return injected;
    if (accessMode < 0 || accessMode > 2)
        return dosInvalidAccessMode;
    ResolvedPath resolved;
    if (const int code = ResolvePath(name, FinalPart::file, dosFileNotFound, resolved))
        return code;
    const int flags = accessMode == 0 ? O_RDONLY : accessMode == 1 ? O_WRONLY : O_RDWR;
    // While a change covers the directory, its overlay alone answers: a file it has erased is not
    // found here although the host still has it.
    if (ChangeCovers(resolved.hostDirectory)) {
        // Must come before ChangeOpen, which for a write stages a copy and records the file as
        // changed even if no handle could then be given.
        if (!HasFreeHandle())
            return dosTooManyOpenFiles;
        int fd = -1;
        if (const int code = ChangeOpen(resolved, accessMode, fd))
            return code;
        return TakeFreeHandle(fd, accessMode, handle);
    }
    // A reader never sees half of a change another shell has decided.
    if (const int code = FinishDecidedChange(resolved.hostDirectory))
        return code;
    if (!HasFreeHandle())
        return dosTooManyOpenFiles;
    int staged = -1;
    const int decided = OpenThroughDecidedChange(resolved, staged);
    // Any answer but notDecided is final, a failure included; falling through to the directory's
    // own file could mix old and new contents.
    if (decided != notDecided) {
        NoteReadingOpen(resolved, staged);
        return decided == dosOk ? TakeFreeHandle(staged, accessMode, handle) : decided;
    }
    HostEntry entry;
    if (!FindHostEntry(resolved.hostDirectory, resolved.finalName, entry)) {
        NoteReadingOpen(resolved, -1);
        return dosFileNotFound;
    }
    if (!entry.isRegular)
        return dosAccessDenied;
    // Judged by the mode bits: running as root, the host would let us write anything.
    if (accessMode != 0 && (entry.attribute & attrReadOnly) != 0)
        return dosAccessDenied;
    if (!HasFreeHandle())
        return dosTooManyOpenFiles;
    // O_CLOEXEC keeps the file out of programs started later, and O_NOCTTY keeps a terminal found
    // under the name from becoming the controlling one.
    const int fd =
        open(JoinHostPath(resolved.hostDirectory, entry.hostName).c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return DosCodeOfHostError(errno, dosFileNotFound);
    // Noted before TakeRegularFile, which closes fd when it refuses the file.
    NoteReadingOpen(resolved, fd);
    return TakeRegularFile(fd, accessMode, handle);
}

int DosCreate(const Text& name, int& handle)
{
    dos.failedStep = nullptr;
    handle = 0;
    if (const int injected = InjectedDosFailure())
        return injected;
    ResolvedPath resolved;
    if (const int code = ResolvePath(name, FinalPart::file, dosPathNotFound, resolved))
        return code;
    if (!HasFreeHandle())
        return dosTooManyOpenFiles;
    if (ChangeCovers(resolved.hostDirectory)) {
        int fd = -1;
        if (const int code = ChangeCreate(resolved, fd))
            return code;
        return TakeFreeHandle(fd, 2, handle);
    }
    HostEntry entry;
    int fd = -1;
    if (FindHostEntry(resolved.hostDirectory, resolved.finalName, entry)) {
        if (!entry.isRegular || (entry.attribute & attrReadOnly) != 0)
            return dosAccessDenied;
        // An existing file keeps its host spelling and is emptied; a new one gets the upper-case
        // DOS name.
        fd = open(JoinHostPath(resolved.hostDirectory, entry.hostName).c_str(),
                  O_RDWR | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } else {
        // With O_EXCL, a file that appears under this name after the lookup is not overwritten:
        // the open fails with EEXIST, which becomes dosAccessDenied.
        fd = open(JoinHostPath(resolved.hostDirectory, UpperDos(resolved.finalName)).c_str(),
                  O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    }
    if (fd < 0)
        return DosCodeOfHostError(errno, dosPathNotFound);
    return TakeRegularFile(fd, 2, handle);
}

int DosRead(int handle, void* buffer, int count, int& done)
{
    done = 0;
    DosHandle* entry = nullptr;
    if (const int code = TransferEntry(handle, count, accessModeWriteOnly, entry))
        return code;
    char* at = static_cast<char*>(buffer);
    // The host may deliver less than asked, so the loop goes on until count is reached or the file
    // ends. The end is no error: asking for 128 bytes with 100 left returns dosOk with done 100.
    // After a fault, done still holds what had arrived.
    while (done < count) {
        const ssize_t got = read(entry->fd, at + done, static_cast<std::size_t>(count - done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno == EISDIR ? dosAccessDenied : dosReadFault;
        }
        if (got == 0)
            break;
        done += static_cast<int>(got);
    }
    return dosOk;
}

int DosWrite(int handle, const void* buffer, int count, int& done)
{
    done = 0;
    DosHandle* entry = nullptr;
    if (const int code = TransferEntry(handle, count, accessModeReadOnly, entry))
        return code;
    // As in DOS, writing zero bytes sets the file's size to the current position: at position 100
    // of a 300-byte file it cuts off the last 200 bytes, and past the end it extends the file.
    if (count == 0) {
        const off_t position = lseek(entry->fd, 0, SEEK_CUR);
        if (position < 0 || ftruncate(entry->fd, position) != 0)
            return dosAccessDenied;
        return dosOk;
    }
    const char* at = static_cast<const char*>(buffer);
    while (done < count) {
        const ssize_t put = write(entry->fd, at + done, static_cast<std::size_t>(count - done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            // No space, a size limit and a used-up quota all count as a full disk; done tells how
            // much was written before it.
            if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)
                return dosDiskFull;
            return dosWriteFault;
        }
        if (put == 0)
            return dosDiskFull;
        done += static_cast<int>(put);
    }
    return dosOk;
}

int DosSeek(int handle, std::int32_t offset, int origin, std::int32_t& position)
{
    if (const int injected = InjectedDosFailure())
        return injected;
    DosHandle* entry = HandleEntry(handle);
    if (entry == nullptr)
        return dosInvalidHandle;
    if (origin < 0 || origin > 2)
        return dosInvalidFunction;
    // Remembered because finding the end for origin 2 already moves the position, and a refused
    // seek has to put it back.
    const off_t now = lseek(entry->fd, 0, SEEK_CUR);
    const off_t base = origin == 0 ? 0 : origin == 1 ? now : lseek(entry->fd, 0, SEEK_END);
    if (now < 0 || base < 0)
        return dosSeekError;
    const off_t target = base + offset;
    // Positions are kept within a signed 32-bit range. At position 40 of a 100-byte file, origin 2
    // with offset -150 gives -50: the file goes back to 40 and the caller's position is left
    // unset.
    if (target < 0 || target > INT32_MAX) {
        lseek(entry->fd, now, SEEK_SET);
        return dosSeekError;
    }
    if (lseek(entry->fd, target, SEEK_SET) < 0)
        return dosSeekError;
    position = static_cast<std::int32_t>(target);
    return dosOk;
}

int DosClose(int handle)
{
    if (const int injected = InjectedDosFailure())
        return injected;
    DosHandle* entry = HandleEntry(handle);
    if (entry == nullptr)
        return dosInvalidHandle;
    // Copied out because the slot is emptied before the close: whatever close answers, the handle
    // is gone and its slot free.
    const int fd = entry->fd;
    *entry = DosHandle{};
    // On Linux the descriptor is released even when close reports EINTR, so this counts as closed;
    // a second close could hit a descriptor opened since.
    if (close(fd) != 0 && errno != EINTR)
        return dosAccessDenied;
    return dosOk;
}

int DosErase(const Text& name)
{
    if (const int injected = InjectedDosFailure())
        return injected;
    ResolvedPath resolved;
    if (const int code = ResolvePath(name, FinalPart::file, dosFileNotFound, resolved))
        return code;
    if (ChangeCovers(resolved.hostDirectory))
        return ChangeErase(resolved);
    HostEntry entry;
    if (!FindHostEntry(resolved.hostDirectory, resolved.finalName, entry))
        return dosFileNotFound;
    // The read-only attribute must be tested here, since unlink goes by the directory's
    // permissions and would remove a read-only file.
    if (entry.isDirectory || (entry.attribute & attrReadOnly) != 0)
        return dosAccessDenied;
    if (unlink(JoinHostPath(resolved.hostDirectory, entry.hostName).c_str()) != 0)
        return DosCodeOfHostError(errno, dosFileNotFound);
    return dosOk;
}

int DosRename(const Text& oldName, const Text& newName)
{
    dos.failedStep = nullptr;
    if (const int injected = InjectedDosFailure())
        return injected;
    ResolvedPath from;
    if (const int code = ResolvePath(oldName, FinalPart::file, dosFileNotFound, from))
        return code;
    // Only the source decides this branch; ChangeRename then refuses a target outside the change's
    // directory.
    if (ChangeCovers(from.hostDirectory)) {
        ResolvedPath to;
        if (const int code = ResolvePath(newName, FinalPart::file, dosPathNotFound, to))
            return code;
        return ChangeRename(from, to);
    }
    // Looked up before the new name is resolved, so a missing source is reported as such even when
    // the new path is bad too.
    HostEntry entry;
    if (!FindHostEntry(from.hostDirectory, from.finalName, entry))
        return dosFileNotFound;
    ResolvedPath to;
    if (const int code = ResolvePath(newName, FinalPart::file, dosPathNotFound, to))
        return code;
    // Drives are compared, not directories, so a rename may move a file within its drive. If the
    // host has two file systems below one drive, its EXDEV gives the same code.
    if (to.drive != from.drive)
        return dosNotSameDevice;
    // The host's rename would silently replace an existing file. Renaming a file to its own name
    // is refused as well, since the lookup finds the file itself.
    HostEntry existing;
    if (FindHostEntry(to.hostDirectory, to.finalName, existing))
        return dosAccessDenied;
    const std::string source = JoinHostPath(from.hostDirectory, entry.hostName);
    const std::string target = JoinHostPath(to.hostDirectory, UpperDos(to.finalName));
    if (rename(source.c_str(), target.c_str()) != 0)
        return DosCodeOfHostError(errno, dosFileNotFound);
    return dosOk;
}

// ---- Drives and directories ----

const char* TakeFailedStep()
{
    // Reading clears it, so a step is told once. It is a bare pointer: text stored there must
    // outlive the call, as the overlay's string literals do.
    const char* step = dos.failedStep;
    dos.failedStep = nullptr;
    return step;
}

int DosGetDrive()
{
    // Callers count drives from 0, the state from 1: currentDrive 3 is returned as 2.
    return dos.currentDrive - 1;
}

void DosSetDrive(int drive)
{
    // A drive that is not mapped leaves the current one as it was, without an error; a caller can
    // compare DosGetDrive afterwards.
    if (MappedDrive(drive + 1) != 0)
        dos.currentDrive = drive + 1;
}

int DosGetCurrentDirectory(int drive, Text& directory)
{
    directory = Text();
    if (const int injected = InjectedDosFailure())
        return injected;
    // The number goes to MappedDrive as given, without the + 1 of DosSetDrive; 0 from it means
    // there is no such drive.
    const int mapped = MappedDrive(drive);
    if (mapped == 0)
        return dosInvalidDrive;
    directory = Text(std::string_view(dos.currentDirectory[mapped]));
    return dosOk;
}

int DosChangeDirectory(const Text& path)
{
    if (const int injected = InjectedDosFailure())
        return injected;
    ResolvedPath resolved;
    if (const int code = ResolvePath(path, FinalPart::directory, dosPathNotFound, resolved))
        return code;
    // Each drive keeps its own current directory. A path on drive 4 while drive 3 is current
    // changes the entry of drive 4, and drive 3 stays current.
    dos.currentDirectory[resolved.drive] = resolved.dosDirectory;
    return dosOk;
}

std::int32_t DosDiskSize(int drive)
{
    if (InjectedDosFailure() != 0)
        return -1;
    const int mapped = MappedDrive(drive);
    if (mapped == 0)
        return -1;
    struct statvfs status = {};
    if (statvfs(dos.root[mapped].c_str(), &status) != 0)
        return -1;
    // Both factors are widened before multiplying so that large disks do not overflow: 26214400
    // blocks of 4096 bytes are 107374182400, which is then capped at 2147483647.
    const unsigned long long total =
        static_cast<unsigned long long>(status.f_blocks) * static_cast<unsigned long long>(status.f_frsize);
    return total > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(total);
}

// ---- Clock ----

namespace
{

// The clock follows the machine's host, so a test's virtual time is the DOS time too.
HostDateTime ClockNow()
{
    return CurrentBackend().LocalTime();
}

}   // namespace

void DosGetDate(int& year, int& month, int& day, int& dayOfWeek)
{
    // One snapshot supplies all the fields, so they agree with each other; a separate DosGetTime
    // call may already fall after midnight.
    const HostDateTime now = ClockNow();
    year = now.year;
    month = now.month;
    day = now.day;
    dayOfWeek = now.dayOfWeek;
}

void DosGetTime(int& hour, int& minute, int& second, int& hundredths)
{
    const HostDateTime now = ClockNow();
    hour = now.hour;
    minute = now.minute;
    second = now.second;
    hundredths = now.hundredths;
}

// ---- Command line ----

void SetCommandLine(int argc, char** argv)
{
    dos.paramCount = 0;
    // Slot 0 takes the program's name, and paramCount ends as the last index stored: argc 3 gives
    // 2. Arguments beyond maxParams are dropped.
    for (int index = 0; index < argc && index <= maxParams; ++index) {
        dos.params[index] = Text(argv[index]);
        dos.paramCount = index;
    }
}

int ParamCount()
{
    return dos.paramCount;
}

Text ParamStr(int index)
{
    // Index 0 gives the program's name; an index out of range gives an empty text, not an error.
    if (index < 0 || index > dos.paramCount)
        return Text();
    return dos.params[index];
}
