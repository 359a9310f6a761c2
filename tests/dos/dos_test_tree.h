// A throw-away host directory tree for the DOS layer's tests: made under /tmp,
// filled with files by host name, removed with everything in it afterwards.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "machine/text.h"

// Makes a fresh host directory, lets a test fill and inspect it with plain host calls, and deletes
// it recursively when the object goes. Going past the DOS layer gives tests an independent view of
// what that layer did. Paths are relative to the public root, which stays empty if the directory
// could not be made.
class DosTestTree
{
public:
    DosTestTree()
    {
        // mkdtemp writes the final name into this array, so it cannot be a string literal.
        char pattern[] = "/tmp/qbk-dos-XXXXXX";
        const char* made = mkdtemp(pattern);
        root = made != nullptr ? made : "";
    }
    ~DosTestTree() { RemoveAll(root); }
    // A copy would delete the same directory a second time, or while the other object still uses
    // it.
    DosTestTree(const DosTestTree&) = delete;
    DosTestTree& operator=(const DosTestTree&) = delete;

    std::string Path(const std::string& relative) const { return root + "/" + relative; }

    void File(const std::string& relative, const std::string& content = "", mode_t mode = 0644) const
    {
        const std::string path = Path(relative);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            if (!content.empty() && write(fd, content.data(), content.size()) < 0) {
            }
            close(fd);
        }
        // Set separately because the umask can reduce the mode given to open.
        chmod(path.c_str(), mode);
    }
    void Directory(const std::string& relative) const { mkdir(Path(relative).c_str(), 0755); }

    std::string Content(const std::string& relative) const
    {
        std::string content;
        const int fd = open(Path(relative).c_str(), O_RDONLY);
        // Tells a missing file from an empty one, which gives "".
        if (fd < 0)
            return "<missing>";
        char buffer[4096];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof buffer)) > 0)
            content.append(buffer, static_cast<std::size_t>(got));
        close(fd);
        return content;
    }

    bool Exists(const std::string& relative) const
    {
        struct stat status;
        // lstat does not follow links, so a link to nothing still counts as existing.
        return lstat(Path(relative).c_str(), &status) == 0;
    }

    // Host names in a directory of the tree, sorted.
    std::vector<std::string> Names(const std::string& relative = "") const
    {
        std::vector<std::string> names;
        if (DIR* directory = opendir(relative.empty() ? root.c_str() : Path(relative).c_str())) {
            while (const dirent* entry = readdir(directory))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    names.push_back(entry->d_name);
            closedir(directory);
        }
        // readdir promises no order.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root;

private:
    static void RemoveAll(const std::string& path)
    {
        // Stops here when the constructor got no directory.
        if (path.empty())
            return;
        struct stat status;
        // A link is seen as itself, so it is unlinked below and its target is left alone.
        if (lstat(path.c_str(), &status) != 0)
            return;
        if (S_ISDIR(status.st_mode)) {
            chmod(path.c_str(), 0755);
            if (DIR* directory = opendir(path.c_str())) {
                // Names are collected and the directory closed before anything in it is deleted.
                std::vector<std::string> names;
                while (const dirent* entry = readdir(directory))
                    if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                        names.push_back(entry->d_name);
                closedir(directory);
                for (const std::string& name : names)
                    RemoveAll(path + "/" + name);
            }
            rmdir(path.c_str());
        } else {
            unlink(path.c_str());
        }
    }
};
