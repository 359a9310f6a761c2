// The table of kept aliases beside the menus: records of three fields, each
// ended by a zero byte (host directory, host name, alias), since a host name
// may hold any other byte. Read straight from the host on every listing, as it
// is small; written through DOS, so that it joins the change the caller has open.
#include "dos/dos_state.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/drives.h"

namespace
{

// The table holds at most this much; a bigger file is not ours, or damaged.
constexpr std::size_t largestTable = 1 << 20;

std::vector<KeptAlias> ReadAliasTable()
{
    std::vector<KeptAlias> table;
    if (dos.aliasTableDirectory.empty())
        return table;
    // Non-blocking and a regular file only: a FIFO of that name must not hold every start up.
    const int fd = open(JoinHostPath(dos.aliasTableDirectory, aliasTableName).c_str(),
                        O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return table;
    struct stat status = {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return table;
    }
    std::string bytes;
    char buffer[8192];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0 && bytes.size() < largestTable;)
        bytes.append(buffer, static_cast<std::size_t>(got));
    close(fd);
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

// Directories are named as the drives resolve them; a trailing separator is
// not part of the name.
std::string DirectoryKey(const std::string& hostDirectory)
{
    std::string key = hostDirectory;
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

bool HostFileExists(const KeptAlias& keep)
{
    struct stat status = {};
    return lstat(JoinHostPath(keep.hostDirectory, keep.hostName).c_str(), &status) == 0;
}

}   // namespace

std::vector<KeptAlias> KeptAliasesOf(const std::string& hostDirectory)
{
    std::vector<KeptAlias> kept;
    if (dos.aliasTableDirectory.empty())
        return kept;
    const std::string key = DirectoryKey(hostDirectory);
    for (KeptAlias& keep : ReadAliasTable())
        if (keep.hostDirectory == key)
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
    const KeptAlias keep{DirectoryKey(resolved.hostDirectory), entry.hostName, entry.dosName};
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

void KeepNotedAliases()
{
    std::string here;
    if (dos.notedAliases.empty() || CurrentHostDirectory(here) != dosOk ||
        DirectoryKey(here) != dos.aliasTableDirectory) {
        dos.notedAliases.clear();
        return;
    }
    std::vector<KeptAlias> table = ReadAliasTable();
    for (const KeptAlias& noted : dos.notedAliases) {
        bool replaced = false;
        for (KeptAlias& keep : table)
            if (keep.hostDirectory == noted.hostDirectory && keep.hostName == noted.hostName) {
                keep = noted;
                replaced = true;
            }
        if (!replaced)
            table.push_back(noted);
    }
    dos.notedAliases.clear();
    std::string bytes;
    for (const KeptAlias& keep : table) {
        if (!HostFileExists(keep))
            continue;
        for (const std::string* field : {&keep.hostDirectory, &keep.hostName, &keep.alias}) {
            bytes += *field;
            bytes += '\0';
        }
    }
    int handle = 0;
    if (DosCreate(Text(aliasTableName), handle) != dosOk)
        return;
    for (std::size_t at = 0; at < bytes.size();) {
        const int count = static_cast<int>(std::min<std::size_t>(bytes.size() - at, 16384));
        int done = 0;
        if (DosWrite(handle, bytes.data() + at, count, done) != dosOk || done != count)
            break;
        at += static_cast<std::size_t>(done);
    }
    DosClose(handle);
}
