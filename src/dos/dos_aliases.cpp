// The table of kept aliases beside the menus: records of three fields, each
// ended by a zero byte (where, host name, alias), since a host name may hold
// any other byte. Where is a drive letter with the directory's host path below
// that drive's root ("C:/TOOLS", "D:" for a root), so menus reached through
// another mount point with the same drives resolve the same aliases; a table
// of an older shell names the absolute host directory, and is still read.
// Read straight from the host on every listing, as it is small; written
// through DOS, so that it joins the change the caller has open.
#include "dos/dos_state.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/drives.h"

namespace
{

// The table holds at most this much; a bigger file is not ours, or damaged,
// and is never cut down to this size.
constexpr std::size_t largestTable = 1 << 20;

std::vector<KeptAlias> ParseAliasTable(const std::string& bytes)
{
    std::vector<KeptAlias> table;
    std::string fields[3];
    int field = 0;
    std::size_t start = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] != '\0')
            continue;
        fields[field++].assign(bytes, start, at - start);
        start = at + 1;
        if (field == 3) {
            if (!fields[0].empty() && !fields[1].empty() && IsValidDosName(fields[2]))
                table.push_back({fields[0], fields[1], UpperDos(fields[2])});
            field = 0;
        }
    }
    return table;
}

// The table as the listings read it: straight from the host, never through a
// link, never waiting on something that is not a file. False when there is a
// table that cannot be read whole.
bool ReadAliasTable(std::vector<KeptAlias>& table)
{
    table.clear();
    if (dos.aliasTableDirectory.empty())
        return true;
    const int fd = open(JoinHostPath(dos.aliasTableDirectory, aliasTableName).c_str(),
                        O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT;
    struct stat status = {};
    std::string bytes;
    bool whole = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    char buffer[8192];
    while (whole) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            whole = got == 0;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
        whole = bytes.size() <= largestTable;
    }
    close(fd);
    if (whole)
        table = ParseAliasTable(bytes);
    return whole;
}

// The table as the change the caller has open sees it, through DOS. Returns a
// DOS code: a table over the cap is not one to write over (5).
int ReadAliasTableInChange(std::vector<KeptAlias>& table)
{
    table.clear();
    int handle = 0;
    const int opened = DosOpen(Text(aliasTableName), 0, handle);
    if (opened == dosFileNotFound)
        return dosOk;
    if (opened != dosOk)
        return opened;
    std::string bytes;
    char buffer[16384];
    int code = dosOk;
    for (;;) {
        int done = 0;
        code = DosRead(handle, buffer, sizeof buffer, done);
        if (code != dosOk || done == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(done));
        if (bytes.size() > largestTable) {
            code = dosAccessDenied;
            break;
        }
    }
    const int closed = DosClose(handle);
    if (code == dosOk)
        code = closed;
    if (code == dosOk)
        table = ParseAliasTable(bytes);
    return code;
}

// Directories are named as the drives resolve them; a trailing separator is
// not part of the name.
std::string DirectoryKey(const std::string& hostDirectory)
{
    std::string key = hostDirectory;
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

// Where a host directory lies below drive's root, as the table names it;
// empty when the drive does not hold it.
std::string DriveKey(int drive, const std::string& hostDirectory)
{
    const std::string root = DirectoryKey(dos.root[drive]);
    const std::string directory = DirectoryKey(hostDirectory);
    if (root.empty())
        return std::string();
    std::string key(1, static_cast<char>('A' + drive - 1));
    key += ':';
    if (directory == root)
        return key;
    const std::string prefix = root == "/" ? root : root + "/";
    if (directory.compare(0, prefix.size(), prefix) != 0)
        return std::string();
    return key + "/" + directory.substr(prefix.size());
}

// Whether a record of the table names hostDirectory, by any drive that holds
// it or (an older table) by the absolute path.
bool NamesDirectory(const std::string& where, const std::string& hostDirectory)
{
    if (!where.empty() && where.front() == '/')
        return where == DirectoryKey(hostDirectory);
    const int drive =
        where.size() >= 2 && where[1] == ':' && where[0] >= 'A' && where[0] <= 'Z' ? where[0] - 'A' + 1 : 0;
    return drive != 0 && DriveKey(drive, hostDirectory) == where;
}

// The host directory a record names here; empty when no drive of this
// machine is the one it names.
std::string HostDirectoryOf(const std::string& where)
{
    if (!where.empty() && where.front() == '/')
        return where;
    const int drive =
        where.size() >= 2 && where[1] == ':' && where[0] >= 'A' && where[0] <= 'Z' ? where[0] - 'A' + 1 : 0;
    if (drive == 0 || dos.root[drive].empty())
        return std::string();
    const std::string root = DirectoryKey(dos.root[drive]);
    if (where.size() == 2)
        return root;
    return root == "/" ? where.substr(2) : root + where.substr(2);
}

// A record whose directory cannot be placed here is kept: it may belong to
// another machine's drives.
bool HostFileMayExist(const KeptAlias& keep)
{
    const std::string directory = HostDirectoryOf(keep.hostDirectory);
    struct stat status = {};
    return directory.empty() || lstat(JoinHostPath(directory, keep.hostName).c_str(), &status) == 0;
}

int WriteAliasTable(const std::string& bytes)
{
    if (bytes.size() > largestTable)
        return dosAccessDenied;
    int handle = 0;
    if (const int code = DosCreate(Text(aliasTableName), handle))
        return code;
    int code = dosOk;
    for (std::size_t at = 0; at < bytes.size() && code == dosOk;) {
        const int count = static_cast<int>(std::min<std::size_t>(bytes.size() - at, 16384));
        int done = 0;
        code = DosWrite(handle, bytes.data() + at, count, done);
        at += static_cast<std::size_t>(done);
    }
    const int closed = DosClose(handle);
    return code != dosOk ? code : closed;
}

}   // namespace

std::vector<KeptAlias> KeptAliasesOf(const std::string& hostDirectory)
{
    std::vector<KeptAlias> kept;
    std::vector<KeptAlias> table;
    if (!ReadAliasTable(table))
        return kept;
    for (KeptAlias& keep : table)
        if (NamesDirectory(keep.hostDirectory, hostDirectory))
            kept.push_back(std::move(keep));
    return kept;
}

void UseAliasTableHere()
{
    std::string here;
    if (CurrentHostDirectory(here) == dosOk)
        dos.aliasTableDirectory = DirectoryKey(here);
}

void NoteAliasInUse(const Text& name)
{
    ResolvedPath resolved;
    if (dos.aliasTableDirectory.empty() || ResolvePath(name, FinalPart::file, dosFileNotFound, resolved) != dosOk)
        return;
    HostEntry entry;
    if (!FindHostEntry(resolved.hostDirectory, resolved.finalName, entry))
        return;
    // Names of their own (and a program's NAME.EXE) follow from the host name alone.
    const std::string upper = UpperDos(entry.hostName);
    if (entry.dosName == upper || entry.dosName == upper + ".EXE")
        return;
    const KeptAlias keep{DriveKey(resolved.drive, resolved.hostDirectory), entry.hostName, entry.dosName};
    for (KeptAlias& noted : dos.notedAliases)
        if (noted.hostDirectory == keep.hostDirectory && noted.hostName == keep.hostName) {
            noted = keep;
            return;
        }
    dos.notedAliases.push_back(keep);
}

void ForgetNotedAliases()
{
    dos.notedAliases.clear();
}

int KeepNotedAliases()
{
    std::string here;
    std::vector<KeptAlias> noted;
    noted.swap(dos.notedAliases);
    if (noted.empty() || CurrentHostDirectory(here) != dosOk || DirectoryKey(here) != dos.aliasTableDirectory)
        return dosOk;
    std::vector<KeptAlias> table;
    if (const int code = ReadAliasTableInChange(table))
        return code;
    for (const KeptAlias& keep : noted) {
        // A record of the same file under another name of its directory (an
        // older table's absolute path, another drive) gives way to the new one.
        const std::string directory = HostDirectoryOf(keep.hostDirectory);
        std::erase_if(table, [&](const KeptAlias& old) {
            return old.hostName == keep.hostName &&
                   (old.hostDirectory == keep.hostDirectory || NamesDirectory(old.hostDirectory, directory));
        });
        table.push_back(keep);
    }
    std::string bytes;
    for (const KeptAlias& keep : table) {
        if (!HostFileMayExist(keep))
            continue;
        for (const std::string* field : {&keep.hostDirectory, &keep.hostName, &keep.alias}) {
            bytes += *field;
            bytes += '\0';
        }
    }
    return WriteAliasTable(bytes);
}
