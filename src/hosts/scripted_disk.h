// The disk under the scripted host's change journal: the real files, with a
// model of what a power cut keeps of them, and a mode that takes names
// without regard to case as a FAT stick or an SMB share does.
#pragma once

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

// What a power cut keeps of the directory entries made since each folder was
// last flushed: none of them, all of them, or only the last one of each
// folder (the disk wrote them out in another order than they were made). A
// rename is one change of the file system's own journal, kept whole or not at
// all, even between two folders.
enum class PowerCutKeeps
{
    flushedOnly,
    everyEntry,
    lastEntry,
};

class ScriptedDisk
{
public:
    // The n-th disk call from now (1 the next) cuts the power before it does
    // anything: directory and the folders in it are left as the disk would hold
    // them and the process dies by SIGKILL. File data survives once flushed
    // (of data never flushed only the first half made it), directory entries
    // once their folder is flushed, and of the later ones what keeps says.
    void CutPowerAt(const std::string& directory, int n, PowerCutKeeps keeps);
    void IgnoreCase(bool ignore) { ignoringCase = ignore; }
    // Every rename fails with error (EROFS, EIO), as on a disk that turned
    // read-only or failing; 0 takes them again.
    void FailRenames(int error) { renameFailure = error; }
    int Calls() const { return calls; }

    int RenameAt(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags);
    int UnlinkAt(int directory, const char* name, int flags);
    int MkdirAt(int directory, const char* name);
    int CreateAt(int directory, const char* name);
    int Sync(int descriptor);
    int StatAt(int directory, const char* name, struct stat& status);

private:
    struct Node
    {
        ino_t inode = 0;
        bool isDirectory = false;
    };
    using Entries = std::map<std::string, Node>;
    struct EntryChange
    {
        ino_t folder = 0;
        std::string name;
        bool added = false;
        Node node;
        bool partOfRename = false;   // with the next change: one rename, kept whole or not at all
    };

    // Counts the call and cuts the power when it is the one armed.
    void BeforeCall();
    [[noreturn]] void Cut();
    void Remember(ino_t folder, const std::string& name, bool added, const Node& node, bool partOfRename = false);
    void Snapshot(const std::string& path);
    Entries Kept(ino_t folder) const;
    void Write(const std::string& path, ino_t folder, const std::map<ino_t, std::string>& current) const;
    // The name in directory that name stands for: itself, or when case is
    // ignored the entry that differs from it only in case.
    std::string Spelled(int directory, const char* name) const;

    bool ignoringCase = false;
    int calls = 0;
    int renameFailure = 0;
    int callsBeforeCut = 0;   // 0: no cut armed
    PowerCutKeeps keeps = PowerCutKeeps::flushedOnly;
    std::string root;
    ino_t rootInode = 0;
    std::map<ino_t, Entries> durableEntries;
    std::map<ino_t, std::string> durableData;
    std::vector<EntryChange> unflushed;
};
