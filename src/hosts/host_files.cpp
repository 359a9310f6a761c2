/*
 * Moves whole files between strings and the host through plain descriptors, with errors given back
 * as errno values and interrupted reads and writes tried again. Reading gathers blocks into one
 * string under a limit. Writing comes in two kinds: in place, where a failure midway leaves a cut
 * file, and by replacement, where a temporary file is filled, flushed and then renamed over the
 * target. The order of those three steps is what protects the old text.
 */
#include "hosts/host_files.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int ReadWholeHostFile(const char* hostPath, std::string& contents)
{
    return ReadHostFileUpTo(hostPath, std::string::npos, contents);
}

int ReadHostFileUpTo(const char* hostPath, std::size_t limit, std::string& contents, bool stopAtZero)
{
    contents.clear();
    const int fd = open(hostPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    char block[65536];
    for (;;) {
        const ssize_t count = read(fd, block, sizeof block);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            // Kept first, because close may change errno. The blocks read before the error stay in
            // contents.
            const int error = errno;
            close(fd);
            return error;
        }
        if (count == 0)
            break;
        // Tested before the block is appended, so contents never outgrows limit: with limit 100, a
        // file of 100 bytes passes and one of 101 gives EFBIG.
        if (contents.size() + static_cast<std::size_t>(count) > limit) {
            close(fd);
            contents.clear();
            return EFBIG;
        }
        if (const void* zero = stopAtZero ? std::memchr(block, 0, static_cast<std::size_t>(count)) : nullptr) {
            contents.append(block, static_cast<std::size_t>(static_cast<const char*>(zero) - block) + 1);
            break;
        }
        contents.append(block, static_cast<std::size_t>(count));
    }
    close(fd);
    return 0;
}

int WriteWholeHostFile(const char* hostPath, std::string_view contents)
{
    const int fd = open(hostPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    while (!contents.empty()) {
        const ssize_t done = write(fd, contents.data(), contents.size());
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0) {
            const int error = errno;
            close(fd);
            return error;
        }
        contents.remove_prefix(static_cast<std::size_t>(done));
    }
    // Some file systems report a failed write only at close.
    return close(fd) == 0 ? 0 : errno;
}

int WriteAllToHost(int descriptor, std::string_view contents)
{
    // A reader that went away (qbk --export | head -1) is an end, not a crash.
    signal(SIGPIPE, SIG_IGN);
    while (!contents.empty()) {
        const ssize_t done = write(descriptor, contents.data(), contents.size());
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return errno;
        if (done == 0)
            return EIO;
        contents.remove_prefix(static_cast<std::size_t>(done));
    }
    return 0;
}

namespace
{

// Closes fd on every path; the first error wins over a later one. flush must be false for a pipe,
// where fsync fails with EINVAL.
int WriteAllAndClose(int fd, std::string_view contents, bool flush)
{
    int error = WriteAllToHost(fd, contents);
    if (error == 0 && flush && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

}   // namespace

int ReplaceHostFile(const char* hostPath, std::string_view contents)
{
    std::string target = hostPath;
    struct stat status = {};
    bool exists = lstat(hostPath, &status) == 0;
    if (exists && S_ISLNK(status.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(hostPath, resolved) == nullptr)
            return errno;
        target = resolved;
        // From here status describes the link's target, whose type and permissions count.
        exists = stat(resolved, &status) == 0;
    }
    if (exists && S_ISDIR(status.st_mode))
        return EISDIR;
    if (exists && !S_ISREG(status.st_mode)) {
        // A rename would put a regular file in the device's place.
        const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
        return fd < 0 ? errno : WriteAllAndClose(fd, contents, false);
    }
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // "/a/b.txt" gives "/a/.b.txt.XXXXXX": the same directory, since rename cannot cross file
    // systems.
    std::string temporary = directory + "/." + base + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    mode_t mode = status.st_mode & 07777;
    if (!exists) {
        // The mask can only be read by setting it, so it is put back at once; 022 gives mode 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    int error = fchmod(fd, mode) == 0 ? 0 : errno;
    // Runs even after a failed fchmod, because it also closes fd.
    const int written = WriteAllAndClose(fd, contents, true);
    if (error == 0)
        error = written;
    if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        return error;
    }
    // Makes the rename itself last through a crash; a failure here is ignored, as the new text is
    // already in place.
    const int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return 0;
}
