// The drive table and the walk from a DOS path to a host path. A path is walked
// part by part through the host directories, by DOS name, so it can never name
// anything above its drive's root: ".." is taken off the DOS path, not handed
// to the host.
#include "dos/drives.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/dos_state.h"
#include "dos/shared_reading.h"
#include "machine/machine.h"

// Holds the drive table that the code below works on: root[1] to root[26] stand for A: to Z:, an
// empty root means the drive is not mapped, and each drive has its own current directory in DOS
// form. LoadDriveMapping fills it from the environment, ResolvePath walks from it to a host
// directory, and the file lookups build on that walk. The directory search keeps its slots and
// held reading in the same object, so ResetDos drops those as well.
DosState dos;

namespace
{

// Either case is accepted, so 'c' and 'C' both give 3. Callers take 0 as "not a drive letter".
int DriveNumberOfLetter(char letter)
{
    if (letter >= 'a' && letter <= 'z')
        return letter - 'a' + 1;
    if (letter >= 'A' && letter <= 'Z')
        return letter - 'A' + 1;
    return 0;
}

// Gives an absolute path even for a directory that does not exist, so such a drive can still be
// mapped. The argument must not be empty, because front() is called on it; MapDrive turns an empty
// one away first.
std::string AbsoluteHostPath(const char* hostDirectory)
{
    char resolved[PATH_MAX];
    // With links resolved, the root can be compared as text with what getcwd returns, which
    // FollowHostDirectory relies on.
    if (realpath(hostDirectory, resolved) != nullptr)
        return resolved;
    std::string path = hostDirectory;
    if (path.front() != '/') {
        char here[PATH_MAX];
        if (getcwd(here, sizeof here) != nullptr)
            path = JoinHostPath(here, path);
    }
    // Trailing slashes go, but a lone "/" stays: "games/" under /home/u becomes "/home/u/games".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// "MENUS\OLD" gives two parts and an empty string none, which stands for the drive's root. Empty
// parts are dropped rather than refused, as this takes stored directories and not paths a caller
// typed.
std::vector<std::string> SplitDosDirectory(const std::string& directory)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : directory) {
        if (c == '\\') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

// The reverse of SplitDosDirectory: no leading backslash, and an empty string for the root.
std::string JoinDosDirectory(const std::vector<std::string>& parts)
{
    std::string directory;
    for (const std::string& part : parts) {
        if (!directory.empty())
            directory += '\\';
        directory += part;
    }
    return directory;
}

// The host directory of a DOS directory that was stored as current; the walk
// is repeated so that a directory renamed meanwhile is noticed.
bool WalkDosDirectory(int drive, const std::vector<std::string>& parts, std::string& hostDirectory)
{
    // The output is written from the start, so after a failure it holds the last directory reached
    // and must not be used.
    hostDirectory = dos.root[drive];
    for (const std::string& part : parts) {
        HostEntry entry;
        if (!FindHostEntry(hostDirectory, part, entry) || !entry.isDirectory)
            return false;
        // The host's spelling is what continues the path, since the DOS name may differ from it in
        // case or be an alias.
        hostDirectory = JoinHostPath(hostDirectory, entry.hostName);
    }
    return true;
}

void MapDefaultDrives()
{
    // MapDrive makes the path absolute at once, so C: stays on this directory even if the process
    // changes its own later.
    MapDrive('C', ".");
    MapDrive('D', "/");
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        MapDrive('E', home);
}

// The entries of a mapping: each runs up to the next ':' that starts another "X=".
std::vector<std::string> DriveMappingEntries(const std::string& text)
{
    std::vector<std::string> entries;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size()) {
            end = text.find(':', end);
            if (end == std::string::npos) {
                end = text.size();
                break;
            }
            // A colon splits only before a letter and '=', so host paths may contain colons:
            // "C=/a:b:D=/c" gives "C=/a:b" and "D=/c". Any other text stays part of the entry.
            if (end + 2 < text.size() && DriveNumberOfLetter(text[end + 1]) != 0 && text[end + 2] == '=')
                break;
            ++end;
        }
        entries.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return entries;
}

bool MapsADrive(const std::string& entry)
{
    // At least one character must follow the '='. "D=" is therefore a bad entry, and does not
    // reach MapDrive as an empty path, which would unmap the drive.
    return entry.size() >= 3 && DriveNumberOfLetter(entry[0]) != 0 && entry[1] == '=';
}

void ParseDriveMapping(const char* mapping)
{
    // Entries that map nothing are skipped while the others still count; FindBadDriveMappingEntry
    // is what reports them. When a letter is given twice the later entry wins.
    for (const std::string& entry : DriveMappingEntries(mapping))
        if (MapsADrive(entry))
            MapDrive(entry[0], entry.c_str() + 2);
}

// The current drive and directory follow the host's current directory when a
// drive holds it, so a starter that changed into a subdirectory is followed.
void FollowHostDirectory()
{
    char here[PATH_MAX];
    int bestDrive = 0;
    std::size_t bestLength = 0;
    if (getcwd(here, sizeof here) != nullptr) {
        const std::string cwd = here;
        for (int drive = 1; drive <= maxDrives; ++drive) {
            const std::string& root = dos.root[drive];
            if (root.empty())
                continue;
            // The slash test keeps a root of /home/a from claiming /home/ab. The root "/" is
            // tested by itself because the character after it is the start of a name, not a slash.
            const bool inside =
                cwd == root || root == "/" ||
                (cwd.size() > root.size() && cwd.compare(0, root.size(), root) == 0 && cwd[root.size()] == '/');
            // The deepest root wins, so with D: on / and E: on /home/u a process in /home/u/x
            // lands on E:. Between equal roots the lower letter stays, as only a longer one
            // replaces it.
            if (inside && (bestDrive == 0 || root.size() > bestLength)) {
                bestDrive = drive;
                bestLength = root.size();
            }
        }
        if (bestDrive != 0) {
            dos.currentDrive = bestDrive;
            std::string hostDirectory = dos.root[bestDrive];
            std::vector<std::string> parts;
            // What lies below the root begins with a slash unless the root is "/": /home/u/menus
            // under /home/u leaves "/menus". The empty part this makes is skipped in the loop.
            std::string rest = cwd.substr(std::min(cwd.size(), bestLength));
            std::size_t at = 0;
            while (at < rest.size()) {
                std::size_t slash = rest.find('/', at);
                if (slash == std::string::npos)
                    slash = rest.size();
                const std::string hostName = rest.substr(at, slash - at);
                at = slash + 1;
                if (hostName.empty())
                    continue;
                const Text dosName = DosNameOfHostEntry(hostDirectory, hostName);
                // When one part has no DOS name the whole directory is given up, so the drive
                // starts at its root instead of somewhere halfway.
                if (dosName.IsEmpty()) {
                    parts.clear();
                    break;
                }
                parts.emplace_back(dosName.View());
                hostDirectory = JoinHostPath(hostDirectory, hostName);
            }
            dos.currentDirectory[bestDrive] = JoinDosDirectory(parts);
            return;
        }
    }
    // Reached when no drive holds the host's directory. C: is preferred, then the lowest mapped
    // letter; with no drive mapped the number stays 3 and MappedDrive answers 0 for it.
    dos.currentDrive = 3;
    if (dos.root[3].empty())
        for (int drive = 1; drive <= maxDrives; ++drive)
            if (!dos.root[drive].empty()) {
                dos.currentDrive = drive;
                break;
            }
}

}   // namespace

void MapDrive(char letter, const char* hostDirectory)
{
    const int drive = DriveNumberOfLetter(letter);
    if (drive == 0)
        return;
    // The old current directory belonged to the former root, so it is cleared on remapping and
    // unmapping alike. A null or empty path unmaps the drive.
    dos.currentDirectory[drive].clear();
    if (hostDirectory == nullptr || hostDirectory[0] == '\0') {
        dos.root[drive].clear();
        return;
    }
    dos.root[drive] = AbsoluteHostPath(hostDirectory);
}

// Leaves the current drive number alone; LoadDriveMapping sets it afterwards through
// FollowHostDirectory.
void UnmapAllDrives()
{
    for (int drive = 1; drive <= maxDrives; ++drive) {
        dos.root[drive].clear();
        dos.currentDirectory[drive].clear();
    }
}

bool IsDriveMapped(char letter)
{
    const int drive = DriveNumberOfLetter(letter);
    return drive != 0 && !dos.root[drive].empty();
}

void LoadDriveMapping()
{
    // Clearing first keeps a drive that the new mapping does not name from surviving. The defaults
    // apply only when the variable is unset or empty, so one that holds nothing but bad entries
    // leaves no drive mapped. The host directory is followed last because that compares it with
    // the finished roots.
    UnmapAllDrives();
    const char* mapping = std::getenv(driveMappingVariable);
    if (mapping != nullptr && mapping[0] != '\0')
        ParseDriveMapping(mapping);
    else
        MapDefaultDrives();
    FollowHostDirectory();
}

// Reads the environment again and leaves the drive table alone, so it can be asked before or after
// loading. Only the first bad entry is given; an unset or empty variable has none.
bool FindBadDriveMappingEntry(std::string& badEntry)
{
    badEntry.clear();
    const char* mapping = std::getenv(driveMappingVariable);
    if (mapping == nullptr || mapping[0] == '\0')
        return false;
    for (const std::string& entry : DriveMappingEntries(mapping))
        if (!MapsADrive(entry)) {
            badEntry = entry;
            return true;
        }
    return false;
}

std::string DriveMappingRefusal(const char* program, const std::string& badEntry)
{
    return std::string(program) + ": " + driveMappingVariable + ": \"" + badEntry +
           "\" is not a drive mapping X=path\n";
}

// Writes the form that LoadDriveMapping reads, such as "C=/home/u:D=/". Current directories are
// not part of it.
std::string DriveMappingForEnvironment()
{
    std::string mapping;
    for (int drive = 1; drive <= maxDrives; ++drive) {
        if (dos.root[drive].empty())
            continue;
        if (!mapping.empty())
            mapping += ':';
        mapping += static_cast<char>('A' + drive - 1);
        mapping += '=';
        mapping += dos.root[drive];
    }
    return mapping;
}

int MappedDrive(int drive)
{
    if (drive == 0)
        drive = dos.currentDrive;
    // The range is checked before root is indexed, so any number may be passed.
    if (drive < 1 || drive > maxDrives || dos.root[drive].empty())
        return 0;
    return drive;
}

// Works in order: the drive, the directory to start from, the given parts one by one, then the
// form of the last part. Whether that last part exists is left to the caller, which lets the same
// walk serve names still to be created. resolved is written only on success.
int ResolvePath(const Text& dosPath, FinalPart final, int lookupCode, ResolvedPath& resolved)
{
    std::string_view path = dosPath.View();
    if (path.empty())
        return final == FinalPart::directory ? dosPathNotFound : lookupCode;
    int drive = dos.currentDrive;
    if (path.size() >= 2 && path[1] == ':') {
        // "D:X" without a separator starts from D:'s own current directory, whichever drive is
        // current.
        drive = DriveNumberOfLetter(path[0]);
        if (drive == 0)
            return dosPathNotFound;
        path.remove_prefix(2);
    }
    if (MappedDrive(drive) == 0)
        return dosPathNotFound;

    std::vector<std::string> parts;
    // Only one leading separator is taken off, so a path that begins with two has an empty part
    // and is refused below.
    if (!path.empty() && (path.front() == '\\' || path.front() == '/'))
        path.remove_prefix(1);
    else
        parts = SplitDosDirectory(dos.currentDirectory[drive]);

    // Split into parts; one trailing separator is harmless ("SUB\"), an empty
    // part anywhere else is not a path DOS accepts.
    std::vector<std::string_view> given;
    while (!path.empty()) {
        const std::size_t separator = path.find_first_of("\\/");
        const std::string_view part = path.substr(0, separator);
        if (part.empty())
            return dosPathNotFound;
        given.push_back(part);
        if (separator == std::string_view::npos)
            break;
        path.remove_prefix(separator + 1);
    }
    std::string_view finalName;
    if (final != FinalPart::directory) {
        // A bare root such as "C:\" has no last part and gives lookupCode here; ResolveDosPath
        // then tries it as a directory.
        if (given.empty())
            return lookupCode;
        finalName = given.back();
        given.pop_back();
    }

    std::string hostDirectory;
    // The starting directory is walked before any given part, so if the stored current directory
    // has vanished, even ".." from it fails.
    if (!WalkDosDirectory(drive, parts, hostDirectory))
        return dosPathNotFound;
    for (std::string_view part : given) {
        if (part == ".")
            continue;
        if (part == "..") {
            if (parts.empty())
                return dosPathNotFound;
            // The shortened path is walked again from the root, as the host directory is not kept
            // for each level. From the root itself ".." is an error, not a step that stays in
            // place.
            parts.pop_back();
            if (!WalkDosDirectory(drive, parts, hostDirectory))
                return dosPathNotFound;
            continue;
        }
        // Tested before the form and the lookup, so a device used as a directory gives
        // dosAccessDenied and not dosPathNotFound.
        if (IsDeviceName(part))
            return dosAccessDenied;
        if (!IsValidDosName(part))
            return dosPathNotFound;
        HostEntry entry;
        if (!FindHostEntry(hostDirectory, part, entry) || !entry.isDirectory)
            return dosPathNotFound;
        // Keeps the listed name and not the caller's spelling, so "menus" ends up as "MENUS" in
        // dosDirectory.
        parts.push_back(entry.dosName);
        hostDirectory = JoinHostPath(hostDirectory, entry.hostName);
    }

    if (final != FinalPart::directory) {
        if (IsDeviceName(finalName))
            return dosAccessDenied;
        char form[11];
        const bool valid =
            final == FinalPart::pattern ? ParseSearchPattern(finalName, form) : IsValidDosName(finalName);
        // "." and ".." also fail as a last file name, since they are not valid DOS names.
        if (!valid)
            return lookupCode;
    }
    resolved.drive = drive;
    resolved.hostDirectory = hostDirectory;
    resolved.dosDirectory = JoinDosDirectory(parts);
    resolved.finalName = std::string(finalName);
    return dosOk;
}

int ResolveDosPath(const Text& dosPath, std::string& hostPath)
{
    // A last part that is a name is looked up once, file or directory; only a
    // path that ends without one (a root, ".", "..") is a directory path.
    ResolvedPath resolved;
    const int code = ResolvePath(dosPath, FinalPart::file, dosFileNotFound, resolved);
    if (code == dosOk) {
        HostEntry entry;
        if (!FindHostEntry(resolved.hostDirectory, resolved.finalName, entry))
            return dosFileNotFound;
        hostPath = JoinHostPath(resolved.hostDirectory, entry.hostName);
        return dosOk;
    }
    // If the path is no directory either, the first code is returned, because it tells why the
    // name itself failed.
    if (ResolvePath(dosPath, FinalPart::directory, dosPathNotFound, resolved) != dosOk)
        return code;
    hostPath = resolved.hostDirectory;
    return dosOk;
}

namespace
{

long long ModifiedNs(const struct stat& status)
{
    // The seconds are widened before the multiplication, so the product is computed in long long
    // even where time_t is narrower.
    return static_cast<long long>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

}   // namespace

HostFileStamp StampOf(const struct stat& status)
{
    HostFileStamp stamp;
    stamp.exists = true;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.modifiedNs = ModifiedNs(status);
    return stamp;
}

// Tries the cheap answers first: a staged file, the name's own upper-case host file, then the
// remembered lookups. Only when these fail does it search the directory. A name that cannot be
// found gives a default stamp.
HostFileStamp StampOfDosFile(const Text& dosPath)
{
    struct stat status = {};
    ResolvedPath resolved;
    if (ResolvePath(dosPath, FinalPart::file, dosFileNotFound, resolved) != dosOk)
        return HostFileStamp{};
    // A decided change that its shell still puts in place is what the reads see.
    if (HostFileStamp staged; StampThroughDecidedChange(resolved, staged))
        return staged;
    // A name with an extension is its own upper-case host file when that exists:
    // it sorts before every other spelling, and only extensionless programs are
    // listed under another name.
    const bool ownUpperCase = IsValidDosName(resolved.finalName) && resolved.finalName.find('.') != std::string::npos;
    if (ownUpperCase && stat(JoinHostPath(resolved.hostDirectory, UpperDos(resolved.finalName)).c_str(), &status) == 0)
        return StampOf(status);

    struct stat directory = {};
    const bool directoryKnown = stat(resolved.hostDirectory.c_str(), &directory) == 0;
    for (const StampLookup& lookup : dos.stamps.lookups) {
        if (lookup.hostDirectory != resolved.hostDirectory || lookup.finalName != resolved.finalName)
            continue;
        // Only the path is remembered; the status is asked anew each time, so a changed file shows
        // its new stamp. If the file has gone, the search goes on to a full lookup.
        if (!lookup.hostPath.empty() && stat(lookup.hostPath.c_str(), &status) == 0)
            return StampOf(status);
        // A remembered absence holds only while the directory has the same inode and modification
        // time, since a new name changes that time.
        if (lookup.hostPath.empty() && directoryKnown && lookup.directoryInode == directory.st_ino &&
            lookup.directoryModifiedNs == ModifiedNs(directory))
            return HostFileStamp{};
    }
    StampLookup& lookup = dos.stamps.lookups[dos.stamps.next];
    // The four places are reused in turn, 0, 1, 2, 3 and then 0 again, however recently one was
    // used.
    dos.stamps.next = (dos.stamps.next + 1) % stampLookupRoom;
    // Stored first as "not there", with the directory's state from before the lookup, and given
    // its path below only on success. A file that appears during the lookup changes the
    // directory's time, so the absence is not believed next time.
    lookup = StampLookup{resolved.hostDirectory, resolved.finalName, std::string(),
                         directoryKnown ? static_cast<unsigned long long>(directory.st_ino) : 0,
                         directoryKnown ? ModifiedNs(directory) : -1};
    std::string hostPath;
    if (ResolveDosPath(dosPath, hostPath) != dosOk || stat(hostPath.c_str(), &status) != 0)
        return HostFileStamp{};
    lookup.hostPath = hostPath;
    return StampOf(status);
}

int RemoveHostFile(const Text& dosName, int& hostError)
{
    hostError = 0;
    std::string hostPath;
    if (const int code = ResolveDosPath(dosName, hostPath))
        return code;
    if (unlink(hostPath.c_str()) != 0) {
        // Every unlink failure becomes dosAccessDenied, so errno is passed out separately for a
        // caller that needs the reason. When the name did not resolve, hostError stays 0.
        hostError = errno;
        return dosAccessDenied;
    }
    return dosOk;
}

int CurrentHostDirectory(std::string& hostPath)
{
    const int drive = MappedDrive(0);
    if (drive == 0)
        return dosInvalidDrive;
    if (!WalkDosDirectory(drive, SplitDosDirectory(dos.currentDirectory[drive]), hostPath))
        return dosPathNotFound;
    return dosOk;
}

// This moves the whole process, so relative host paths used afterwards start from the DOS current
// directory.
int EnterCurrentHostDirectory()
{
    std::string hostDirectory;
    if (const int code = CurrentHostDirectory(hostDirectory))
        return code;
    return chdir(hostDirectory.c_str()) == 0 ? dosOk : dosPathNotFound;
}

// hostPath may be filled in even when the answer is false, as for a directory, so it counts only
// after true.
bool FindRegularHostFile(const Text& dosName, std::string& hostPath)
{
    if (ResolveDosPath(dosName, hostPath) != dosOk)
        return false;
    struct stat status = {};
    return stat(hostPath.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The order of the names is their priority: the index of the first that is a regular file is
// returned, or -1, and hostPath is written only for a match. Names in the same directory share one
// listing, so it is not read again for each.
int FindFirstRegularHostFile(const Text* dosNames, int count, std::string& hostPath)
{
    HostListing listing;
    for (int i = 0; i < count; ++i) {
        ResolvedPath resolved;
        // A path that resolves only as a directory is no regular file.
        if (ResolvePath(dosNames[i], FinalPart::file, dosFileNotFound, resolved) != dosOk)
            continue;
        HostEntry entry;
        if (!FindHostEntry(resolved.hostDirectory, resolved.finalName, listing, entry))
            continue;
        const std::string found = JoinHostPath(resolved.hostDirectory, entry.hostName);
        struct stat status = {};
        if (stat(found.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            hostPath = found;
            return i;
        }
    }
    return -1;
}

void ExportDriveMapping()
{
    // Replaces any earlier value, so programs started from here get the present table. With no
    // drive mapped the value is empty, which LoadDriveMapping treats like an unset variable and
    // answers with the default drives.
    setenv(driveMappingVariable, DriveMappingForEnvironment().c_str(), 1);
}

Text DosNameOfHostEntry(const std::string& hostDirectory, const std::string& hostName)
{
    // The whole directory is read even for one name, because an alias depends on the other names
    // there. No status is needed for that. The host name must match exactly, case included; an
    // unreadable directory or missing name gives an empty text.
    std::vector<HostEntry> entries;
    if (!ReadHostDirectory(hostDirectory, entries, false))
        return Text();
    for (const HostEntry& entry : entries)
        if (entry.hostName == hostName)
            return Text(entry.dosName);
    return Text();
}

void ResetDos()
{
    // Descriptors must be closed before the assignment, which sets each fd to -1 and would leave
    // them open with nothing referring to them. Afterwards no drive is mapped, and searches, holds
    // and remembered stamps are gone too.
    for (int index = 1; index <= maxOpenFiles; ++index)
        if (dos.handles[index].fd >= 0)
            close(dos.handles[index].fd);
    dos = DosState{};
}

int InjectedDosFailure()
{
    return TakeInjectedDosFailure();
}
