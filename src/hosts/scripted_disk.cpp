// The power cut is modelled on inodes: what each folder's flushed entries name
// and what each file's flushed data holds, taken from the real disk at every
// flush. Cutting the power writes that state back over the directory, so the
// program that starts next finds what a machine switched off would have kept.
#include "hosts/scripted_disk.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <strings.h>
#include <unistd.h>

namespace
{

// Reads by offset with pread, so the descriptor's own position stays where its owner left it. A
// read error other than EINTR ends the loop like end of file, with the bytes gathered so far.
std::string ReadAll(int descriptor)
{
    std::string bytes;
    char buffer[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t got = pread(descriptor, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
}

// A file that cannot be opened reads as empty, the same as one with no bytes. A symbolic link at
// the end of the path is not followed, and a pipe with no writer does not block the open.
std::string ReadPath(const std::string& path)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return std::string();
    std::string bytes = ReadAll(descriptor);
    close(descriptor);
    return bytes;
}

// 0 stands for "not known"; CutPowerAt uses the same value in rootInode for a disk with no model.
ino_t InodeOf(int descriptor)
{
    struct stat status = {};
    return fstat(descriptor, &status) == 0 ? status.st_ino : 0;
}

// The names of an open folder with what each one is.
template <typename Node> std::map<std::string, Node> ListEntries(int folder)
{
    std::map<std::string, Node> entries;
    // Opening "." anew gives the listing a position of its own, and closedir then closes this
    // descriptor while folder stays open for the caller.
    const int listingFd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listingFd < 0 ? nullptr : fdopendir(listingFd);
    if (listing == nullptr) {
        // fdopendir owns the descriptor only once it succeeds, so a failed one leaves it to be
        // closed here.
        if (listingFd >= 0)
            close(listingFd);
        return entries;
    }
    while (const dirent* found = readdir(listing)) {
        const std::string name = found->d_name;
        struct stat status = {};
        if (name == "." || name == ".." || fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entries[name] = Node{status.st_ino, S_ISDIR(status.st_mode)};
    }
    closedir(listing);
    return entries;
}

}   // namespace

// Starts the model afresh, dropping what an earlier call recorded. With n at 0 or below no cut is
// armed, but changes are still recorded as long as the directory could be examined.
void ScriptedDisk::CutPowerAt(const std::string& directory, int n, PowerCutKeeps whatIsKept)
{
    root = directory;
    callsBeforeCut = n < 0 ? 0 : n;
    keeps = whatIsKept;
    durableEntries.clear();
    durableData.clear();
    unflushed.clear();
    struct stat status = {};
    rootInode = stat(directory.c_str(), &status) == 0 ? status.st_ino : 0;
    // What is there when the cut is armed is all on the disk already.
    Snapshot(directory);
}

// Records are keyed by inode, not path, so a folder or file renamed later still finds its flushed
// contents.
void ScriptedDisk::Snapshot(const std::string& path)
{
    const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    const Entries entries = ListEntries<Node>(folder);
    durableEntries[InodeOf(folder)] = entries;
    for (const auto& [name, node] : entries) {
        if (node.isDirectory)
            Snapshot(path + "/" + name);
        else
            durableData[node.inode] = ReadPath(path + "/" + name);
    }
    close(folder);
}

void ScriptedDisk::BeforeCall()
{
    ++calls;
    // With 3 armed, two calls count down to 2 and 1 and go on; the third reaches 0 and cuts before
    // its own work. At 0 the first test keeps the countdown from running on.
    if (callsBeforeCut > 0 && --callsBeforeCut == 0)
        Cut();
}

// The order of the list matters: Kept replays it from the front, and a rename's first half points
// to its second by standing right before it.
void ScriptedDisk::Remember(ino_t folder, const std::string& name, bool added, const Node& node, bool partOfRename)
{
    if (rootInode != 0)
        unflushed.push_back({folder, name, added, node, partOfRename});
}

ScriptedDisk::Entries ScriptedDisk::Kept(ino_t folder) const
{
    // A folder made since the cut was armed and never flushed has no record, so it starts out
    // empty.
    const auto flushed = durableEntries.find(folder);
    Entries entries = flushed == durableEntries.end() ? Entries() : flushed->second;
    // Which unflushed changes the disk holds: all, none, or the last of each
    // folder together with the other half of a rename it belongs to.
    std::vector<bool> kept(unflushed.size(), keeps == PowerCutKeeps::everyEntry);
    // Say a file moves from folder 5 to folder 7 (changes 0 and 1), then another is made in 7
    // (change 2). The last ones are 0 for folder 5 and 2 for folder 7; change 0 is half of a
    // rename, so 1 is kept with it.
    if (keeps == PowerCutKeeps::lastEntry) {
        std::map<ino_t, std::size_t> last;
        for (std::size_t i = 0; i < unflushed.size(); ++i)
            last[unflushed[i].folder] = i;
        for (const auto& [where, i] : last) {
            kept[i] = true;
            if (unflushed[i].partOfRename && i + 1 < unflushed.size())
                kept[i + 1] = true;
            if (i > 0 && unflushed[i - 1].partOfRename)
                kept[i - 1] = true;
        }
    }
    // Replayed oldest first, so for a name removed and then made again the later change decides.
    for (std::size_t i = 0; i < unflushed.size(); ++i) {
        const EntryChange& change = unflushed[i];
        if (change.folder != folder || !kept[i])
            continue;
        if (change.added)
            entries[change.name] = change.node;
        else
            entries.erase(change.name);
    }
    return entries;
}

// Builds the kept tree from the top down: each folder is made before its contents, which are
// looked up by its inode.
void ScriptedDisk::Write(const std::string& path, ino_t folder, const std::map<ino_t, std::string>& current) const
{
    for (const auto& [name, node] : Kept(folder)) {
        const std::string at = path + "/" + name;
        if (node.isDirectory) {
            mkdir(at.c_str(), 0777);
            Write(at, node.inode, current);
            continue;
        }
        std::string bytes;
        // Flushed bytes win even when the file has been written since. Data never flushed is cut
        // to half, rounded down: 7 bytes leave 3. An inode found in neither map gives an empty
        // file.
        if (const auto flushed = durableData.find(node.inode); flushed != durableData.end()) {
            bytes = flushed->second;
        } else if (const auto now = current.find(node.inode); now != current.end()) {
            bytes = now->second.substr(0, now->second.size() / 2);
        }
        if (FILE* file = std::fopen(at.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }
}

// The order is fixed: the current bytes are read while the files still exist, then the directory
// is emptied, then the kept state is written into it.
void ScriptedDisk::Cut()
{
    // What every file holds now, by inode, for the data that was never flushed.
    std::map<ino_t, std::string> current;
    std::error_code error;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root, error))
        if (item.is_regular_file(error) && !item.is_symlink(error)) {
            struct stat status = {};
            if (lstat(item.path().c_str(), &status) == 0)
                current[status.st_ino] = ReadPath(item.path());
        }
    for (const auto& item : std::filesystem::directory_iterator(root, error))
        std::filesystem::remove_all(item.path(), error);
    Write(root, rootInode, current);
    // SIGKILL lets no exit handler run, so text still in stdio buffers would be lost without this.
    std::fflush(nullptr);
    raise(SIGKILL);
    _exit(137);
}

// An exact match wins over one differing in case. With "Readme.txt" on the disk, "README.TXT"
// gives "Readme.txt"; a name matching nothing comes back unchanged, so the caller's own system
// call decides what happens.
std::string ScriptedDisk::Spelled(int directory, const char* name) const
{
    if (!ignoringCase)
        return name;
    struct stat status = {};
    if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0)
        return name;
    for (const auto& [found, node] : ListEntries<Node>(directory))
        if (strcasecmp(found.c_str(), name) == 0)
            return found;
    return name;
}

int ScriptedDisk::RenameAt(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags)
{
    // Counted before the forced failure, so a refused rename still uses up a call and can be the
    // one that cuts the power.
    BeforeCall();
    if (renameFailure != 0) {
        errno = renameFailure;
        return -1;
    }
    const std::string source = Spelled(fromDirectory, from);
    const std::string target = Spelled(toDirectory, to);
    struct stat status = {};
    // Taken before the rename, while the source name still leads to the inode that the new entry
    // must record.
    const bool known = fstatat(fromDirectory, source.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    // One file under two spellings: the rename replaces it and the new
    // spelling is the one that stays.
    if (target != to) {
        // renameat2 would see no file under the new spelling and let the rename through, so the
        // refusal has to come from here.
        if ((flags & RENAME_NOREPLACE) != 0) {
            errno = EEXIST;
            return -1;
        }
        if (unlinkat(toDirectory, target.c_str(), 0) == 0)
            Remember(InodeOf(toDirectory), target, false, Node());
    }
    const int result = renameat2(fromDirectory, source.c_str(), toDirectory, to, flags);
    if (result == 0 && known) {
        // These two stay adjacent and in this order, as the flag on the first ties it to the next.
        Remember(InodeOf(fromDirectory), source, false, Node(), true);
        Remember(InodeOf(toDirectory), to, true, Node{status.st_ino, S_ISDIR(status.st_mode)});
    }
    return result;
}

// The entry is recorded under the spelling found on the disk, since Kept erases by exact name.
int ScriptedDisk::UnlinkAt(int directory, const char* name, int flags)
{
    BeforeCall();
    const std::string spelled = Spelled(directory, name);
    const int result = unlinkat(directory, spelled.c_str(), flags);
    if (result == 0)
        Remember(InodeOf(directory), spelled, false, Node());
    return result;
}

int ScriptedDisk::MkdirAt(int directory, const char* name)
{
    BeforeCall();
    const int result = mkdirat(directory, name, 0777);
    struct stat status = {};
    // mkdirat hands back no descriptor, so the new folder's inode is looked up by name.
    if (result == 0 && fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0)
        Remember(InodeOf(directory), name, true, Node{status.st_ino, true});
    return result;
}

// Fails if the name exists, even as a symbolic link. The descriptor returned is the caller's to
// close.
int ScriptedDisk::CreateAt(int directory, const char* name)
{
    BeforeCall();
    const int descriptor = openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor >= 0)
        Remember(InodeOf(directory), name, true, Node{InodeOf(descriptor), false});
    return descriptor;
}

// Flushing a file makes its data durable but not its name: until its folder is flushed too, a cut
// with flushedOnly loses a newly made file.
int ScriptedDisk::Sync(int descriptor)
{
    BeforeCall();
    const int result = fsync(descriptor);
    struct stat status = {};
    if (result != 0 || rootInode == 0 || fstat(descriptor, &status) != 0)
        return result;
    if (S_ISDIR(status.st_mode)) {
        // The whole listing becomes the flushed state, so this folder's pending changes are
        // already in it and are dropped.
        durableEntries[status.st_ino] = ListEntries<Node>(descriptor);
        std::erase_if(unflushed, [&](const EntryChange& change) { return change.folder == status.st_ino; });
    } else if (S_ISREG(status.st_mode)) {
        // The descriptor may be open for writing only; the data is read by a path of its own.
        const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
        const int reader = open(self.c_str(), O_RDONLY | O_CLOEXEC);
        if (reader >= 0) {
            durableData[status.st_ino] = ReadAll(reader);
            close(reader);
        }
    }
    return result;
}

// Does not go through BeforeCall: looking at a file neither counts as a disk call nor sets off the
// cut.
int ScriptedDisk::StatAt(int directory, const char* name, struct stat& status)
{
    return fstatat(directory, Spelled(directory, name).c_str(), &status, AT_SYMLINK_NOFOLLOW);
}
