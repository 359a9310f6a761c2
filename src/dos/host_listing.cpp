// Host directories read as DOS lists them: every entry with its status, asked
// for side by side from a few threads in a large directory, in host-name order
// and with the DOS names dos_names.cpp gives them; and links out of the drives
// left out.
#include "dos/dos_state.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

void PackModificationTime(std::time_t when, HostEntry& entry)
{
    std::tm local = {};
    if (localtime_r(&when, &local) == nullptr) {
        entry.packedDate = PackDosDate(1980, 1, 1);
        entry.packedTime = 0;
        return;
    }
    const int year = local.tm_year + 1900;
    if (year < 1980) {
        entry.packedDate = PackDosDate(1980, 1, 1);
        entry.packedTime = PackDosTime(0, 0, 0);
    } else if (year > 2107) {
        entry.packedDate = PackDosDate(2107, 12, 31);
        entry.packedTime = PackDosTime(23, 59, 58);
    } else {
        entry.packedDate = PackDosDate(year, local.tm_mon + 1, local.tm_mday);
        // A leap second (60) would overflow the five bits of halved seconds.
        entry.packedTime = PackDosTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59));
    }
}

bool IsInsideSomeRoot(const std::string& hostPath)
{
    for (int drive = 1; drive <= maxDrives; ++drive) {
        const std::string& root = dos.root[drive];
        if (root.empty())
            continue;
        if (root == "/" || hostPath == root ||
            (hostPath.size() > root.size() && hostPath.compare(0, root.size(), root) == 0 &&
             hostPath[root.size()] == '/'))
            return true;
    }
    return false;
}

// A link that leads out of every drive would let a DOS name read or write a host
// file the drives do not hold, so DOS does not see it. A link to nothing counts
// by where its target would be; one whose target cannot be placed is left out.
bool IsLinkOutOfTheDrives(const std::string& hostPath)
{
    struct stat status = {};
    if (lstat(hostPath.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return false;
    if (char* target = realpath(hostPath.c_str(), nullptr)) {
        const bool inside = IsInsideSomeRoot(target);
        std::free(target);
        return !inside;
    }
    char link[PATH_MAX];
    const ssize_t length = readlink(hostPath.c_str(), link, sizeof link - 1);
    if (length <= 0)
        return true;
    std::string targetPath(link, static_cast<std::size_t>(length));
    if (targetPath.front() != '/')
        targetPath = hostPath.substr(0, hostPath.rfind('/') + 1) + targetPath;
    const std::size_t slash = targetPath.rfind('/');
    const std::string parent = slash == 0 ? "/" : targetPath.substr(0, slash);
    char* placed = realpath(parent.c_str(), nullptr);
    if (placed == nullptr)
        return true;
    const bool inside = IsInsideSomeRoot(JoinHostPath(placed, targetPath.substr(slash + 1)));
    std::free(placed);
    return !inside;
}

}   // namespace

// Describes the entry named path, relative to the open directory directoryFd
// (AT_FDCWD for a whole path): a listing asks the open directory for each of
// its names rather than walking the whole path for every one. With modified,
// the modification time is left there for the caller to pack.
static void DescribeHostEntryAt(int directoryFd, const char* path, HostEntry& entry, std::time_t* modified = nullptr)
{
    struct stat status = {};
    // Links are followed as the host follows them; a dangling one is listed as
    // what it is on its own.
    if (fstatat(directoryFd, path, &status, 0) != 0 && fstatat(directoryFd, path, &status, AT_SYMLINK_NOFOLLOW) != 0)
        status = {};
    entry.isDirectory = S_ISDIR(status.st_mode);
    entry.isRegular = S_ISREG(status.st_mode);
    entry.isProgram = entry.isRegular && (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 &&
                      entry.hostName.find('.') == std::string::npos;
    // Leading dots start no extension, as the alias sees it.
    const std::size_t first = entry.hostName.find_first_not_of('.');
    const std::size_t dot = entry.hostName.rfind('.');
    entry.longExtension =
        first != std::string::npos && dot != std::string::npos && dot > first && entry.hostName.size() - dot - 1 > 3;
    std::uint8_t attribute = entry.isDirectory ? attrDirectory : entry.isRegular ? attrArchive : attrSystem;
    if ((status.st_mode & S_IWUSR) == 0)
        attribute |= attrReadOnly;
    if (!entry.hostName.empty() && entry.hostName.front() == '.')
        attribute |= attrHidden;
    entry.attribute = attribute;
    entry.size = 0;
    if (entry.isRegular)
        entry.size = status.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<std::uint32_t>(status.st_size);
    if (modified != nullptr)
        *modified = status.st_mtime;
    else
        PackModificationTime(status.st_mtime, entry);
    entry.described = true;
}

void DescribeHostEntry(const std::string& hostPath, HostEntry& entry)
{
    DescribeHostEntryAt(AT_FDCWD, hostPath.c_str(), entry);
}

namespace
{

// The entries to describe, all named relative to one open directory, with a
// place for each one's modification time; each thread takes the next chunk.
struct DescribeWork
{
    static constexpr std::size_t chunk = 256;

    int directoryFd = -1;
    HostEntry* const* entries = nullptr;
    std::time_t* modified = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
};

void* DescribeChunks(void* argument)
{
    DescribeWork& work = *static_cast<DescribeWork*>(argument);
    for (;;) {
        const std::size_t first = work.next.fetch_add(DescribeWork::chunk, std::memory_order_relaxed);
        if (first >= work.count)
            return nullptr;
        const std::size_t last = std::min(first + DescribeWork::chunk, work.count);
        for (std::size_t i = first; i < last; ++i)
            DescribeHostEntryAt(work.directoryFd, work.entries[i]->hostName.c_str(), *work.entries[i],
                                &work.modified[i]);
    }
}

// A name's place in the order of a directory: the eight characters after the
// start that all its names share, as a number that orders as they do, and the
// name itself for when those agree.
struct NameKey
{
    std::uint64_t next8 = 0;
    std::string_view name;
    std::uint32_t index = 0;
};

// The entries' places in host-name order. The names of a directory often share
// a long start (IMG_0001.JPG, IMG_0002.JPG, ...), which every comparison would
// read again; the characters after it mostly decide at once.
std::vector<NameKey> NamesInOrder(const std::vector<HostEntry>& entries)
{
    std::size_t shared = entries.empty() ? 0 : entries[0].hostName.size();
    for (const HostEntry& entry : entries) {
        const std::string& name = entry.hostName;
        std::size_t same = 0;
        while (same < shared && same < name.size() && name[same] == entries[0].hostName[same])
            ++same;
        shared = same;
    }
    std::vector<NameKey> keys(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].hostName;
        NameKey& key = keys[i];
        key.name = std::string_view(name).substr(shared);
        // A name that ends within the eight is padded with zeros, which no name holds.
        for (std::size_t at = 0; at < 8; ++at)
            key.next8 = key.next8 << 8 | (at < key.name.size() ? static_cast<std::uint8_t>(key.name[at]) : 0);
        key.index = static_cast<std::uint32_t>(i);
    }
    std::sort(keys.begin(), keys.end(), [](const NameKey& a, const NameKey& b) {
        if (a.next8 != b.next8)
            return a.next8 < b.next8;
        return a.name < b.name;
    });
    return keys;
}

// The processors this process may run on, not all the machine has.
std::size_t UsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
}

// Nearly all the time a directory of many thousands of names takes to read goes
// into asking the host for each one's status, and the kernel answers those for
// one directory side by side: a large listing asks from a few threads at once,
// while the calling thread does alongside() and then joins in. A thread that
// cannot be started leaves its share to the others, and the threads take no
// signals, which stay with the program's own thread. The times are turned into
// local ones afterwards, in one thread: the C library serialises that
// conversion, and files written together share their time.
void DescribeEntries(int directoryFd, const std::vector<HostEntry*>& wanted, const std::function<void()>& alongside)
{
    constexpr std::size_t namesPerThread = 2048;
    constexpr std::size_t mostThreads = 16;
    // A listing too small to share asks nothing of the processors.
    const std::size_t shares = wanted.size() / namesPerThread;
    const std::size_t threads =
        shares <= 1 ? 1 : std::max<std::size_t>(1, std::min({mostThreads, UsableProcessors(), shares}));
    std::vector<std::time_t> modified(wanted.size());
    DescribeWork work;
    work.directoryFd = directoryFd;
    work.entries = wanted.data();
    work.modified = modified.data();
    work.count = wanted.size();
    pthread_t started[mostThreads];
    bool running[mostThreads] = {};
    if (threads > 1) {
        sigset_t all;
        sigset_t kept;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &kept);
        for (std::size_t t = 1; t < threads; ++t)
            running[t] = pthread_create(&started[t], nullptr, DescribeChunks, &work) == 0;
        pthread_sigmask(SIG_SETMASK, &kept, nullptr);
    }
    alongside();
    DescribeChunks(&work);
    for (std::size_t t = 1; t < threads; ++t)
        if (running[t])
            pthread_join(started[t], nullptr);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (i > 0 && modified[i] == modified[i - 1]) {
            wanted[i]->packedTime = wanted[i - 1]->packedTime;
            wanted[i]->packedDate = wanted[i - 1]->packedDate;
        } else {
            PackModificationTime(modified[i], *wanted[i]);
        }
    }
}

}   // namespace

void DescribeHostEntries(const std::string& hostDirectory, const std::vector<HostEntry*>& wanted)
{
    const int directoryFd = wanted.empty() ? -1 : open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd < 0) {
        for (HostEntry* entry : wanted)
            DescribeHostEntry(JoinHostPath(hostDirectory, entry->hostName), *entry);
        return;
    }
    DescribeEntries(directoryFd, wanted, [] {});
    close(directoryFd);
}

bool ReadHostDirectory(const std::string& hostDirectory, std::vector<HostEntry>& entries, bool withStatus)
{
    entries.clear();
    DIR* directory = opendir(hostDirectory.c_str());
    if (directory == nullptr)
        return false;
    // The names alone first: growing a list of whole entries moves them about.
    std::vector<std::string> names;
    while (const dirent* found = readdir(directory)) {
        if (std::strcmp(found->d_name, ".") == 0 || std::strcmp(found->d_name, "..") == 0)
            continue;
        if ((found->d_type == DT_LNK || found->d_type == DT_UNKNOWN) &&
            IsLinkOutOfTheDrives(JoinHostPath(hostDirectory, found->d_name)))
            continue;
        names.emplace_back(found->d_name);
    }
    std::vector<HostEntry> read(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        read[i].hostName = std::move(names[i]);
    // The DOS names need the status only of names without a dot, which may be
    // programs; a lookup in a large directory asks for no more than that.
    std::vector<HostEntry*> wanted;
    for (HostEntry& entry : read)
        if (withStatus || entry.hostName.find('.') == std::string::npos)
            wanted.push_back(&entry);
    // The names are put in order while the host is asked for their status: the
    // sort reads only the names, the status fills in only the rest.
    std::vector<NameKey> order;
    const auto sortByName = [&] { order = NamesInOrder(read); };
    const int directoryFd = dirfd(directory);
    if (directoryFd >= 0) {
        DescribeEntries(directoryFd, wanted, sortByName);
    } else {
        sortByName();
        for (HostEntry* entry : wanted)
            DescribeHostEntry(JoinHostPath(hostDirectory, entry->hostName), *entry);
    }
    closedir(directory);
    entries.reserve(read.size());
    for (const NameKey& key : order)
        entries.push_back(std::move(read[key.index]));
    AssignDosNames(entries, KeptAliasesOf(hostDirectory));
    return true;
}

bool FindHostEntry(const std::string& hostDirectory, std::string_view name, HostEntry& entry)
{
    HostListing listing;
    return FindHostEntry(hostDirectory, name, listing, entry);
}

bool FindHostEntry(const std::string& hostDirectory, std::string_view name, HostListing& listing, HostEntry& entry)
{
    // The upper-case host name, when it exists, is always listed under itself:
    // it sorts before every other spelling of it, so no alias can be in its way.
    // A program without extension is the exception: it is listed as NAME.EXE,
    // and NAME may be another host file's, so the listing decides.
    const std::string upper = UpperDos(name);
    struct stat status = {};
    if (IsValidDosName(upper) && lstat(JoinHostPath(hostDirectory, upper).c_str(), &status) == 0 &&
        !(S_ISLNK(status.st_mode) && IsLinkOutOfTheDrives(JoinHostPath(hostDirectory, upper)))) {
        HostEntry found;
        found.hostName = upper;
        DescribeHostEntry(JoinHostPath(hostDirectory, upper), found);
        if (!found.isProgram) {
            found.dosName = upper;
            entry = found;
            return true;
        }
    }
    if (listing.hostDirectory != hostDirectory || !listing.read) {
        listing.hostDirectory = hostDirectory;
        listing.entries.clear();
        listing.read = ReadHostDirectory(hostDirectory, listing.entries, false);
    }
    if (!listing.read)
        return false;
    const std::vector<HostEntry>& entries = listing.entries;
    const HostEntry* found = nullptr;
    for (const HostEntry& candidate : entries)
        if (candidate.dosName == upper) {
            found = &candidate;
            break;
        }
    for (std::size_t i = 0; found == nullptr && i < entries.size(); ++i)
        if (SameIgnoringCase(entries[i].hostName, name))
            found = &entries[i];
    if (found == nullptr)
        return false;
    entry = *found;
    DescribeHostEntry(JoinHostPath(hostDirectory, entry.hostName), entry);
    return true;
}

std::string JoinHostPath(const std::string& directory, const std::string& name)
{
    if (!directory.empty() && directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}
