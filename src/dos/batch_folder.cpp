#include "dos/batch_folder.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "dos/dos_state.h"
#include "dos/runtime.h"

namespace
{

constexpr char batchName[] = "RN.BAT";

// The folder made, kept in a plain buffer so that a signal handler can remove it.
char madeFolder[4096] = {};

// A folder the shell may write the batch into: a directory of this user's
// alone. Anything else in the variable could turn the batch into a write of
// someone else's file.
bool IsPrivateFolder(const struct stat& status)
{
    return S_ISDIR(status.st_mode) && status.st_uid == geteuid() && (status.st_mode & 07777) == 0700;
}

int WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t done = write(fd, bytes.data(), bytes.size());
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? rtDiskFull : dosWriteFault;
        // A write that takes nothing would be tried again for ever.
        if (done == 0)
            return rtDiskFull;
        bytes.remove_prefix(static_cast<std::size_t>(done));
    }
    return dosOk;
}

int WriteIntoPrivateFolder(const char* folder, std::string_view bytes)
{
    const int directory = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0)
        return dosPathNotFound;
    struct stat status = {};
    if (fstat(directory, &status) != 0 || !IsPrivateFolder(status)) {
        close(directory);
        return dosAccessDenied;
    }
    const int fd =
        openat(directory, batchName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    close(directory);
    if (fd < 0)
        return dosAccessDenied;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return dosAccessDenied;
    }
    const int code = WriteAll(fd, bytes);
    if (close(fd) != 0 && code == dosOk && errno != EINTR)
        return dosWriteFault;
    return code;
}

// The old RN.BAT (in any case) is replaced, never written through: a link
// there is replaced by the batch, its target left as it was.
int WriteIntoCurrentDirectory(std::string_view bytes)
{
    ResolvedPath resolved;
    if (const int code = ResolvePath(Text(batchName), FinalPart::file, dosPathNotFound, resolved))
        return code;
    std::string target = batchName;
    HostEntry entry;
    if (FindHostEntry(resolved.hostDirectory, batchName, entry))
        target = entry.hostName;
    const int directory = open(resolved.hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return dosPathNotFound;
    struct stat status = {};
    if (fstatat(directory, target.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISDIR(status.st_mode) || (S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0))) {
        close(directory);
        return dosAccessDenied;
    }
    char fresh[64];
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        std::snprintf(fresh, sizeof fresh, ".qbk-rn-%ld-%d", static_cast<long>(getpid()), attempt);
        fd = openat(directory, fresh, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        close(directory);
        return dosAccessDenied;
    }
    int code = WriteAll(fd, bytes);
    if (close(fd) != 0 && code == dosOk && errno != EINTR)
        code = dosWriteFault;
    if (code == dosOk && renameat(directory, fresh, directory, target.c_str()) != 0)
        code = dosAccessDenied;
    if (code != dosOk)
        unlinkat(directory, fresh, 0);
    close(directory);
    return code;
}

// Joins folder and name into path; false when it does not fit. No allocation,
// for the signal handler.
bool JoinInto(char* path, std::size_t capacity, const char* folder, const char* name)
{
    const std::size_t folderLength = std::strlen(folder);
    const std::size_t nameLength = std::strlen(name);
    if (folderLength + 1 + nameLength + 1 > capacity)
        return false;
    std::memcpy(path, folder, folderLength);
    path[folderLength] = '/';
    std::memcpy(path + folderLength + 1, name, nameLength + 1);
    return true;
}

// The first of the places the user's system keeps its private files in that is
// an absolute directory.
std::string FolderBase()
{
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(variable);
        struct stat status = {};
        if (value != nullptr && value[0] == '/' && stat(value, &status) == 0 && S_ISDIR(status.st_mode) &&
            access(value, W_OK | X_OK) == 0)
            return value;
    }
    return "/tmp";
}

void OnEndingSignal(int signalNumber)
{
    RemoveBatchFolder();
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

}   // namespace

bool CheckBatchFolder(const char* programName, std::string& refusal)
{
    refusal.clear();
    const char* folder = std::getenv(batchFolderVariable);
    if (folder == nullptr || folder[0] == '\0')
        return true;
    struct stat status = {};
    if (lstat(folder, &status) == 0 && IsPrivateFolder(status))
        return true;
    refusal = std::string(programName) + ": " + batchFolderVariable +
              " is not a folder of this user's alone (mode 700): " + folder + "\n";
    return false;
}

int WriteLaunchBatchFile(std::string_view bytes)
{
    const char* folder = std::getenv(batchFolderVariable);
    if (folder != nullptr && folder[0] != '\0')
        return WriteIntoPrivateFolder(folder, bytes);
    return WriteIntoCurrentDirectory(bytes);
}

int MakeBatchFolder(std::string& folder)
{
    std::string pattern = FolderBase() + "/qbk-XXXXXX";
    if (pattern.size() >= sizeof madeFolder - sizeof batchName - 1)
        return ENAMETOOLONG;
    if (mkdtemp(pattern.data()) == nullptr)
        return errno;
    // A umask could have taken the user's own bits away; nobody else gets any.
    if (chmod(pattern.c_str(), 0700) != 0) {
        const int error = errno;
        rmdir(pattern.c_str());
        return error;
    }
    std::memcpy(madeFolder, pattern.c_str(), pattern.size() + 1);
    folder = pattern;
    static bool handlersInstalled = false;
    if (!handlersInstalled) {
        handlersInstalled = true;
        std::atexit(RemoveBatchFolder);
        for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
            signal(signalNumber, OnEndingSignal);
    }
    return 0;
}

void OfferBatchFolder(bool offered)
{
    if (offered && madeFolder[0] != '\0') {
        setenv(batchFolderVariable, madeFolder, 1);
        unsetenv(runningBatchVariable);
    } else {
        unsetenv(batchFolderVariable);
        if (madeFolder[0] != '\0')
            setenv(runningBatchVariable, BatchFilePath().c_str(), 1);
    }
}

std::string BatchFolderPath()
{
    return madeFolder;
}

std::string BatchFilePath()
{
    return std::string(madeFolder) + "/" + batchName;
}

int RemoveBatchFile()
{
    char path[sizeof madeFolder + sizeof batchName];
    if (madeFolder[0] == '\0' || !JoinInto(path, sizeof path, madeFolder, batchName))
        return 0;
    if (unlink(path) != 0 && errno != ENOENT)
        return errno;
    return 0;
}

void RemoveBatchFolder()
{
    if (madeFolder[0] == '\0')
        return;
    const int savedErrno = errno;
    // Whatever a shell left in it goes with it (a batch is the only thing it
    // writes there); raw directory reads, as a signal handler may not allocate.
    const int directory = open(madeFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory >= 0) {
        alignas(8) char buffer[4096];
        for (;;) {
            const long got = syscall(SYS_getdents64, directory, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (long at = 0; at < got;) {
                const auto* record = reinterpret_cast<const struct dirent64*>(buffer + at);
                const char* name = record->d_name;
                if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                    unlinkat(directory, name, 0);
                at += record->d_reclen;
            }
        }
        close(directory);
    }
    if (rmdir(madeFolder) == 0 || errno == ENOENT)
        madeFolder[0] = '\0';
    errno = savedErrno;
}

int DosOpenHostFile(const std::string& hostPath, int& handle)
{
    handle = 0;
    int index = 1;
    while (index <= maxOpenFiles && dos.handles[index].fd >= 0)
        ++index;
    if (index > maxOpenFiles)
        return dosTooManyOpenFiles;
    const int fd = open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? dosFileNotFound : dosAccessDenied;
    struct stat status = {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return dosAccessDenied;
    }
    dos.handles[index].fd = fd;
    dos.handles[index].accessMode = 0;
    handle = index + firstFileHandle - 1;
    return dosOk;
}
