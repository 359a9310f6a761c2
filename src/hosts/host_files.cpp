#include "hosts/host_files.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int ReadWholeHostFile(const char* hostPath, std::string& contents)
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
            const int error = errno;
            close(fd);
            return error;
        }
        if (count == 0)
            break;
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
    return close(fd) == 0 ? 0 : errno;
}
