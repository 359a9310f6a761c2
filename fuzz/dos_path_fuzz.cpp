// Random DOS paths and names against a small host tree with odd host names: no
// crash, and nothing resolves to a host path outside its drive's root; every
// short name handed out is a valid 8.3 name, unique in its directory.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_state.h"
#include "dos/drives.h"
#include "machine/text.h"

namespace
{

// BuildTree sets this once, and the three paths below hang from it. RemoveTree still reads it at
// exit, which works because a global made before the handler was registered is destroyed after
// that handler has run.
std::string base;
std::string cRoot;
std::string dRoot;
std::string outside;   // reached only through a link the tree holds

void MakeFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        if (write(fd, "data", 4) < 0) {
        }
        close(fd);
    }
}

// Takes the error code form of remove_all, so that a failed removal at exit is dropped instead of
// thrown. Links in the tree are removed as links, not followed.
void RemoveTree()
{
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
}

// Runs once per process. The names are picked to be awkward for DOS: device names (con, aux.txt),
// two names that differ only in case, several dots, blanks, a name that already looks shortened
// (x~1) and a non-ASCII one.
void BuildTree()
{
    char pattern[] = "/tmp/qbk-dos-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr)
        std::abort();
    base = made;
    std::atexit(RemoveTree);
    cRoot = base + "/c";
    dRoot = base + "/d";
    outside = base + "/outside";
    // mkdir makes one level at a time, so a parent has to stand before its children in this list.
    for (const std::string& directory : {cRoot, dRoot, outside, cRoot + "/MENUS", cRoot + "/Long Name Dir",
                                         cRoot + "/.hidden", cRoot + "/MENUS/SUB", dRoot + "/UTIL"})
        mkdir(directory.c_str(), 0755);
    for (const std::string& file :
         {cRoot + "/MENUS/MAIN.MNU", cRoot + "/Long Name Dir/file one.txt", cRoot + "/a.b.c", cRoot + "/con",
          cRoot + "/aux.txt", cRoot + "/x~1", cRoot + "/UPPER.TXT", cRoot + "/upper.txt", cRoot + "/\xC3\xA4.txt",
          cRoot + "/rn.bat", dRoot + "/UTIL/TOOL.COM", outside + "/FAR.TXT"})
        MakeFile(file);
    MakeFile(cRoot + "/program");
    chmod((cRoot + "/program").c_str(), 0755);
    MakeFile(cRoot + "/LOCKED.MNU");
    chmod((cRoot + "/LOCKED.MNU").c_str(), 0444);
    // One link stays inside drive C:, one leads out of it and one leads nowhere. Without all three
    // the link cases would go untested, so a failure here stops the fuzzer.
    if (symlink("MENUS", (cRoot + "/LINKIN").c_str()) != 0 ||
        symlink(outside.c_str(), (cRoot + "/LINKOUT").c_str()) != 0 ||
        symlink("nowhere", (cRoot + "/DANGLING").c_str()) != 0)
        std::abort();
}

// Compares text only and follows no link. The '/' behind the root matters: with the root
// "/tmp/x/c", the path "/tmp/x/cd/f" shares the prefix but has 'd' at that place and is refused.
bool Inside(const std::string& path, const std::string& root)
{
    return path == root ||
           (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// Every host path the layer hands out lies lexically inside a drive's root, and
// never climbs back out with a ".." part of its own.
void CheckHostPath(const std::string& path)
{
    if (!Inside(path, cRoot) && !Inside(path, dRoot))
        std::abort();
    // The size test comes first because size() - 3 would wrap round on a shorter path and compare
    // would then throw.
    if (path.find("/../") != std::string::npos || path.find("/./") != std::string::npos ||
        (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0))
        std::abort();
}

void CheckCurrentDirectory()
{
    std::string host;
    if (CurrentHostDirectory(host) == dosOk)
        CheckHostPath(host);
}

// Splits the line at '/' into host names for one imagined directory. "a/b//a" gives a and b: the
// empty part and the second a are skipped, as no real directory could hold them.
void CheckShortNames(const std::string& line)
{
    std::vector<HostEntry> entries;
    std::set<std::string> hostNames;
    std::size_t at = 0;
    while (at <= line.size()) {
        std::size_t slash = line.find('/', at);
        if (slash == std::string::npos)
            slash = line.size();
        const std::string name = line.substr(at, slash - at);
        at = slash + 1;
        if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos ||
            !hostNames.insert(name).second)
            continue;
        HostEntry entry;
        entry.hostName = name;
        entry.isRegular = true;
        // Derived from the name alone, so the same input gives the same entries again: "abc"
        // counts as a program, "ab" and "a.b" do not.
        entry.isProgram = name.size() % 3 == 0 && name.find('.') == std::string::npos;
        entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end(),
              [](const HostEntry& a, const HostEntry& b) { return a.hostName < b.hostName; });
    AssignDosNames(entries);
    std::set<std::string> given;
    for (const HostEntry& entry : entries) {
        if (!IsValidDosName(entry.dosName) || IsDeviceName(entry.dosName) || entry.dosName != UpperDos(entry.dosName))
            std::abort();
        if (!given.insert(entry.dosName).second)
            std::abort();
    }
}

}   // namespace

// Each line of the input is one step: its first byte modulo 7 picks the operation and the rest is
// the path. 'C' is 67, which gives 4, create and erase. Drive and directory changes carry over to
// later steps of the same input, and 16 steps bound the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool built = false;
    if (!built) {
        BuildTree();
        built = true;
    }
    ResetDos();
    MapDrive('C', cRoot.c_str());
    MapDrive('D', dRoot.c_str());

    std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    int steps = 0;
    while (at < input.size() && steps < 16) {
        ++steps;
        std::size_t end = input.find('\n', at);
        if (end == std::string::npos)
            end = input.size();
        std::string line = input.substr(at, end - at);
        at = end + 1;
        if (line.empty())
            continue;
        // The cast keeps bytes above 7Fh from turning into negative remainders where char is
        // signed.
        const int operation = static_cast<std::uint8_t>(line[0]) % 7;
        line.erase(0, 1);
        const Text path(line);
        switch (operation) {
        case 0: {
            std::string host;
            if (ResolveDosPath(path, host) == dosOk)
                CheckHostPath(host);
            break;
        }
        case 1: {
            int handle = 0;
            if (DosOpen(path, 0, handle) == dosOk) {
                char buffer[8];
                int done = 0;
                DosRead(handle, buffer, sizeof buffer, done);
                DosClose(handle);
            }
            break;
        }
        case 2: {
            DirRecord record = {};
            int code = DosFindFirst(path, attrAnything, record);
            for (int count = 0; code == dosOk && count < 64; ++count) {
                const Text name = DirName(record);
                if (name.Length() > dirNameCapacity)
                    std::abort();
                code = DosFindNext(record);
            }
            break;
        }
        case 3: DosChangeDirectory(path); break;
        case 4: {
            // Create and erase again, so the tree stays the same for the next input.
            std::string host;
            if (ResolveDosPath(path, host) == dosOk)
                break;   // an existing file would be cut short
            int handle = 0;
            if (DosCreate(path, handle) == dosOk) {
                DosClose(handle);
                if (ResolveDosPath(path, host) != dosOk)
                    std::abort();   // what was made must be found again by the same name
                CheckHostPath(host);
                if (DosErase(path) != dosOk)
                    std::abort();
            }
            break;
        }
        case 5: {
            Text directory;
            DosGetCurrentDirectory(0, directory);
            // Drive numbers count from 0 for A:, so 2 and 3 are the drives mapped above, and 0, 1
            // and 4 try the others.
            DosSetDrive(static_cast<std::uint8_t>(line.empty() ? 0 : line[0]) % 5);
            break;
        }
        default: CheckShortNames(line); break;
        }
        CheckCurrentDirectory();
    }
    return 0;
}
