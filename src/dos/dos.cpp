// The DOS services on the host. Every service first asks for an injected
// failure (tests), then resolves names through the drive table and maps the
// host's errors onto the codes DOS gives.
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
    const int index = handle - firstFileHandle + 1;
    if (index < 1 || index > maxOpenFiles || dos.handles[index].fd < 0)
        return nullptr;
    return &dos.handles[index];
}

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
    struct stat status = {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return dosAccessDenied;
    }
    return TakeFreeHandle(fd, accessMode, handle);
}

int OpenHostFile(const std::string& hostPath, int flags, int accessMode, int notFoundCode, int& handle)
{
    const int fd = open(hostPath.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return DosCodeOfHostError(errno, notFoundCode);
    return TakeRegularFile(fd, accessMode, handle);
}

bool HasFreeHandle()
{
    for (int index = 1; index <= maxOpenFiles; ++index)
        if (dos.handles[index].fd < 0)
            return true;
    return false;
}

void PutLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetLittleEndian(const std::uint8_t* at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

DirRecord RecordOf(const std::string& name, std::uint8_t attribute, std::uint16_t time, std::uint16_t date,
                   std::uint32_t size)
{
    DirRecord record = {};
    SetDirAttribute(record, attribute);
    SetDirTime(record, time);
    SetDirDate(record, date);
    SetDirSize(record, size);
    SetDirName(record, Text(std::string_view(name)));
    return record;
}

// Which entries a mask lets through, as DOS decides it.
bool MaskAdmits(int attributeMask, std::uint8_t attribute)
{
    const std::uint8_t special = attribute & (attrHidden | attrSystem | attrDirectory);
    return (special & ~attributeMask) == 0;
}

void VolumeLabel(int drive, std::string& label)
{
    label = "DRIVE_";
    label += static_cast<char>('A' + drive - 1);
}

// Hands out the next record of a search into record, with the search's state
// in bytes 0..20.
int HandOutNext(int slot, DirRecord& record)
{
    DosSearch& search = dos.searches[slot];
    if (search.next >= static_cast<int>(search.found.size())) {
        search = DosSearch{};
        return dosNoMoreFiles;
    }
    const std::uint32_t serial = search.serial;
    record = search.found[search.next];
    ++search.next;
    record.bytes[0] = static_cast<std::uint8_t>(slot);
    PutLittleEndian(record.bytes + 1, serial, 4);
    return dosOk;
}

int OpenSlot()
{
    int oldest = 1;
    for (int slot = 1; slot <= maxSearches; ++slot) {
        if (dos.searches[slot].serial == 0)
            return slot;
        if (dos.searches[slot].serial < dos.searches[oldest].serial)
            oldest = slot;
    }
    return oldest;
}

}   // namespace

// ---- Files ----

int DosOpen(const Text& name, int accessMode, int& handle)
{
    handle = 0;
    if (const int injected = InjectedDosFailure())
        return injected;
    if (accessMode < 0 || accessMode > 2)
        return dosInvalidAccessMode;
    ResolvedPath resolved;
    if (const int code = ResolvePath(name, FinalPart::file, dosFileNotFound, resolved))
        return code;
    const int flags = accessMode == 0 ? O_RDONLY : accessMode == 1 ? O_WRONLY : O_RDWR;
    if (ChangeCovers(resolved.hostDirectory)) {
        std::string hostPath;
        if (!HasFreeHandle())
            return dosTooManyOpenFiles;
        if (const int code = ChangeOpen(resolved, accessMode, hostPath))
            return code;
        return OpenHostFile(hostPath, flags, accessMode, dosFileNotFound, handle);
    }
    // A reader never sees half of a change another shell has decided.
    FinishDecidedChange(resolved.hostDirectory);
    if (!HasFreeHandle())
        return dosTooManyOpenFiles;
    int staged = -1;
    const int decided = OpenThroughDecidedChange(resolved, staged);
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
    const int fd =
        open(JoinHostPath(resolved.hostDirectory, entry.hostName).c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return DosCodeOfHostError(errno, dosFileNotFound);
    NoteReadingOpen(resolved, fd);
    return TakeRegularFile(fd, accessMode, handle);
}

int DosCreate(const Text& name, int& handle)
{
    handle = 0;
    if (const int injected = InjectedDosFailure())
        return injected;
    ResolvedPath resolved;
    if (const int code = ResolvePath(name, FinalPart::file, dosPathNotFound, resolved))
        return code;
    if (!HasFreeHandle())
        return dosTooManyOpenFiles;
    if (ChangeCovers(resolved.hostDirectory)) {
        std::string hostPath;
        if (const int code = ChangeCreate(resolved, hostPath))
            return code;
        return OpenHostFile(hostPath, O_RDWR | O_CREAT | O_TRUNC, 2, dosPathNotFound, handle);
    }
    HostEntry entry;
    int fd = -1;
    if (FindHostEntry(resolved.hostDirectory, resolved.finalName, entry)) {
        if (!entry.isRegular || (entry.attribute & attrReadOnly) != 0)
            return dosAccessDenied;
        fd = open(JoinHostPath(resolved.hostDirectory, entry.hostName).c_str(),
                  O_RDWR | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } else {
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
    if (const int injected = InjectedDosFailure())
        return injected;
    DosHandle* entry = HandleEntry(handle);
    if (entry == nullptr)
        return dosInvalidHandle;
    if (entry->accessMode == 1)
        return dosAccessDenied;
    if (count < 0)
        return dosInvalidFunction;
    char* at = static_cast<char*>(buffer);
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
    if (const int injected = InjectedDosFailure())
        return injected;
    DosHandle* entry = HandleEntry(handle);
    if (entry == nullptr)
        return dosInvalidHandle;
    if (entry->accessMode == 0)
        return dosAccessDenied;
    if (count < 0)
        return dosInvalidFunction;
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
            // A full disk (or a file-size limit) shows as the short count.
            if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)
                return dosOk;
            return dosWriteFault;
        }
        if (put == 0)
            break;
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
    const off_t now = lseek(entry->fd, 0, SEEK_CUR);
    const off_t base = origin == 0 ? 0 : origin == 1 ? now : lseek(entry->fd, 0, SEEK_END);
    if (now < 0 || base < 0)
        return dosSeekError;
    const off_t target = base + offset;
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
    const int fd = entry->fd;
    *entry = DosHandle{};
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
    if (entry.isDirectory || (entry.attribute & attrReadOnly) != 0)
        return dosAccessDenied;
    if (unlink(JoinHostPath(resolved.hostDirectory, entry.hostName).c_str()) != 0)
        return DosCodeOfHostError(errno, dosFileNotFound);
    return dosOk;
}

int DosRename(const Text& oldName, const Text& newName)
{
    if (const int injected = InjectedDosFailure())
        return injected;
    ResolvedPath from;
    if (const int code = ResolvePath(oldName, FinalPart::file, dosFileNotFound, from))
        return code;
    if (ChangeCovers(from.hostDirectory)) {
        ResolvedPath to;
        if (const int code = ResolvePath(newName, FinalPart::file, dosPathNotFound, to))
            return code;
        return ChangeRename(from, to);
    }
    HostEntry entry;
    if (!FindHostEntry(from.hostDirectory, from.finalName, entry))
        return dosFileNotFound;
    ResolvedPath to;
    if (const int code = ResolvePath(newName, FinalPart::file, dosPathNotFound, to))
        return code;
    if (to.drive != from.drive)
        return dosNotSameDevice;
    HostEntry existing;
    if (FindHostEntry(to.hostDirectory, to.finalName, existing))
        return dosAccessDenied;
    const std::string source = JoinHostPath(from.hostDirectory, entry.hostName);
    const std::string target = JoinHostPath(to.hostDirectory, UpperDos(to.finalName));
    if (rename(source.c_str(), target.c_str()) != 0)
        return DosCodeOfHostError(errno, dosFileNotFound);
    return dosOk;
}

// ---- Directory search ----

std::uint8_t DirAttribute(const DirRecord& record)
{
    return record.bytes[dirAttributeOffset];
}

std::uint16_t DirTime(const DirRecord& record)
{
    return static_cast<std::uint16_t>(GetLittleEndian(record.bytes + dirTimeOffset, 2));
}

std::uint16_t DirDate(const DirRecord& record)
{
    return static_cast<std::uint16_t>(GetLittleEndian(record.bytes + dirDateOffset, 2));
}

std::uint32_t DirSize(const DirRecord& record)
{
    return GetLittleEndian(record.bytes + dirSizeOffset, 4);
}

Text DirName(const DirRecord& record)
{
    int length = record.bytes[dirNameOffset];
    if (length > dirNameCapacity)
        length = dirNameCapacity;
    return Text(std::string_view(reinterpret_cast<const char*>(record.bytes + dirNameOffset + 1),
                                 static_cast<std::size_t>(length)));
}

void SetDirAttribute(DirRecord& record, std::uint8_t attribute)
{
    record.bytes[dirAttributeOffset] = attribute;
}

void SetDirTime(DirRecord& record, std::uint16_t packedTime)
{
    PutLittleEndian(record.bytes + dirTimeOffset, packedTime, 2);
}

void SetDirDate(DirRecord& record, std::uint16_t packedDate)
{
    PutLittleEndian(record.bytes + dirDateOffset, packedDate, 2);
}

void SetDirSize(DirRecord& record, std::uint32_t size)
{
    PutLittleEndian(record.bytes + dirSizeOffset, size, 4);
}

void SetDirName(DirRecord& record, const Text& name)
{
    const int length = name.Length() > dirNameCapacity ? dirNameCapacity : name.Length();
    record.bytes[dirNameOffset] = static_cast<std::uint8_t>(length);
    for (int i = 1; i <= dirNameCapacity; ++i)
        record.bytes[dirNameOffset + i] = i <= length ? name.At(i) : 0;
}

std::uint16_t PackDosTime(int hour, int minute, int second)
{
    return static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
}

std::uint16_t PackDosDate(int year, int month, int day)
{
    return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}

int DosFindFirst(const Text& pattern, int attributeMask, DirRecord& record)
{
    if (const int injected = InjectedDosFailure())
        return injected;
    ResolvedPath resolved;
    if (const int code = ResolvePath(pattern, FinalPart::pattern, dosFileNotFound, resolved))
        return code;
    char form[11];
    ParseSearchPattern(resolved.finalName, form);
    // A held reading serves every search of the listing in place, so a directory of
    // thousands of names is neither copied nor asked for a status twice.
    std::vector<HostEntry> read;
    std::vector<HostEntry>* held = nullptr;
    if (dos.directoryHolds > 0 && dos.heldDirectory == resolved.hostDirectory) {
        held = &dos.heldEntries;
    } else {
        FinishDecidedChange(resolved.hostDirectory);
        // Only the entries the pattern names are asked for their status, below.
        if (!ReadHostDirectory(resolved.hostDirectory, read, false))
            return dosPathNotFound;
        if (dos.directoryHolds > 0) {
            dos.heldDirectory = resolved.hostDirectory;
            dos.heldEntries = std::move(read);
            held = &dos.heldEntries;
        }
    }
    // A change's staged files are merged into a copy, never into the held reading.
    if (held != nullptr &&
        (ChangeCovers(resolved.hostDirectory) || ReadsThroughDecidedChange(resolved.hostDirectory))) {
        read = *held;
        held = nullptr;
    }
    std::vector<HostEntry>& entries = held != nullptr ? *held : read;
    ChangeListing(resolved.hostDirectory, entries);
    if (!ChangeCovers(resolved.hostDirectory))
        DecidedListing(resolved.hostDirectory, entries);

    std::vector<DirRecord> found;
    const bool atRoot = resolved.dosDirectory.empty();
    if ((attributeMask & attrVolumeLabel) != 0 && atRoot) {
        std::string label;
        VolumeLabel(resolved.drive, label);
        if (MatchesSearchForm(form, label))
            found.push_back(RecordOf(label, attrVolumeLabel, 0, PackDosDate(1980, 1, 1), 0));
    }
    // A mask of the volume label alone asks for nothing else.
    if (attributeMask != attrVolumeLabel) {
        if (!atRoot && (attributeMask & attrDirectory) != 0) {
            HostEntry self;
            self.hostName = ".";
            DescribeHostEntry(resolved.hostDirectory, self);
            for (const char* dotName : {".", ".."})
                if (MatchesSearchForm(form, dotName))
                    found.push_back(RecordOf(dotName, attrDirectory, self.packedTime, self.packedDate, 0));
        }
        // An alias cuts a longer extension to three characters; a mask that names an
        // extension must not find "MAIN.MNU~" as a menu by it.
        const bool anyExtension = form[8] == '?' && form[9] == '?' && form[10] == '?';
        std::vector<HostEntry*> matching;
        std::vector<HostEntry*> undescribed;
        for (HostEntry& entry : entries) {
            if (!MatchesSearchForm(form, entry.dosName))
                continue;
            matching.push_back(&entry);
            if (!entry.described)
                undescribed.push_back(&entry);
        }
        DescribeHostEntries(resolved.hostDirectory, undescribed);
        for (const HostEntry* entry : matching)
            if (MaskAdmits(attributeMask, entry->attribute) && (anyExtension || !entry->longExtension))
                found.push_back(
                    RecordOf(entry->dosName, entry->attribute, entry->packedTime, entry->packedDate, entry->size));
    }
    if (found.empty())
        return PatternHasWildcards(resolved.finalName) ? dosNoMoreFiles : dosFileNotFound;

    const int slot = OpenSlot();
    dos.searches[slot] = DosSearch{};
    dos.searches[slot].serial = ++dos.lastSearchSerial;
    dos.searches[slot].found = std::move(found);
    return HandOutNext(slot, record);
}

void HoldDirectoryReads()
{
    ++dos.directoryHolds;
}

void ReleaseDirectoryReads()
{
    if (dos.directoryHolds > 0 && --dos.directoryHolds == 0) {
        dos.heldDirectory.clear();
        dos.heldEntries.clear();
    }
}

int DosFindNext(DirRecord& record)
{
    if (const int injected = InjectedDosFailure())
        return injected;
    const int slot = record.bytes[0];
    const std::uint32_t serial = GetLittleEndian(record.bytes + 1, 4);
    if (slot < 1 || slot > maxSearches || serial == 0 || dos.searches[slot].serial != serial)
        return dosNoMoreFiles;
    return HandOutNext(slot, record);
}

// ---- Drives and directories ----

int DosGetDrive()
{
    return dos.currentDrive - 1;
}

void DosSetDrive(int drive)
{
    if (MappedDrive(drive + 1) != 0)
        dos.currentDrive = drive + 1;
}

int DosGetCurrentDirectory(int drive, Text& directory)
{
    directory = Text();
    if (const int injected = InjectedDosFailure())
        return injected;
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
    if (index < 0 || index > dos.paramCount)
        return Text();
    return dos.params[index];
}
