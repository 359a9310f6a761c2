// Runs each fuzz input's call in a forked child, because the program's defined
// ways out (exit code 1, a run-time error stop) end the process. The child hands
// its coverage counters back before it ends, so the fuzzer still learns from
// inputs that stop the program; a child that dies by a signal (a sanitizer
// report, an assert) aborts the fuzzer with that input.
#pragma once

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dos/drives.h"
#include "hosts/scripted_backend.h"
#include "machine/machine.h"
#include "shell/all_state.h"

// A sanitizer report must end the child by a signal: its default exit code 1
// would pass for the program's own exit code 1.
extern "C" const char* __asan_default_options()
{
    return "abort_on_error=1";
}
extern "C" const char* __ubsan_default_options()
{
    return "abort_on_error=1:print_stacktrace=1";
}

namespace fuzz
{

inline int coveragePipe = -1;

struct CounterRegion
{
    std::uint8_t* start = nullptr;
    std::size_t size = 0;
};

// The coverage counters lie in the program's own "__sancov_cntrs" section. It is
// found through the program file's section table: naming the section's start
// symbol in the source would take it from the fuzzer, which then sees nothing.
inline CounterRegion FindCounters()
{
    CounterRegion region;
    std::ifstream exe("/proc/self/exe", std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(exe)), std::istreambuf_iterator<char>());
    if (image.size() < sizeof(Elf64_Ehdr))
        return region;
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    if (header.e_shoff == 0 || header.e_shstrndx >= header.e_shnum ||
        header.e_shoff + std::size_t{header.e_shnum} * sizeof(Elf64_Shdr) > image.size())
        return region;
    auto sectionAt = [&](std::size_t index) {
        Elf64_Shdr section;
        std::memcpy(&section, image.data() + header.e_shoff + index * sizeof(Elf64_Shdr), sizeof section);
        return section;
    };
    const Elf64_Shdr names = sectionAt(header.e_shstrndx);
    std::uintptr_t bias = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            *static_cast<std::uintptr_t*>(data) = info->dlpi_addr;
            return 1;   // the first one is the program itself
        },
        &bias);
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr section = sectionAt(i);
        if (names.sh_offset + section.sh_name >= image.size())
            continue;
        if (std::strcmp(image.c_str() + names.sh_offset + section.sh_name, "__sancov_cntrs") == 0) {
            region.start = reinterpret_cast<std::uint8_t*>(bias + section.sh_addr);
            region.size = section.sh_size;
        }
    }
    return region;
}

inline const CounterRegion& Counters()
{
    static const CounterRegion region = FindCounters();
    return region;
}

inline void SendCoverage()
{
    if (coveragePipe < 0)
        return;
    const std::uint8_t* at = Counters().start;
    std::size_t left = at == nullptr ? 0 : Counters().size;
    while (left > 0) {
        const ssize_t written = write(coveragePipe, at, left);
        if (written <= 0)
            break;
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    close(coveragePipe);
    coveragePipe = -1;
}

// The scripted host, quiet: what the program prints is no finding, and the
// counters go home on every way out.
class FuzzHost : public ScriptedBackend
{
public:
    [[noreturn]] void Exit(int code) override
    {
        SendCoverage();
        _exit(code);
    }
};

// Whatever an input left in a folder, read-only files and locked folders
// included; links are removed, never followed.
inline void EmptyDirectory(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator at(path, error);
    while (!error && at != fs::recursive_directory_iterator()) {
        std::error_code ignored;
        if (!at->is_symlink(ignored))
            fs::permissions(at->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        at.increment(error);
    }
    fs::directory_iterator entry(path, error);
    while (!error && entry != fs::directory_iterator()) {
        std::error_code ignored;
        fs::remove_all(entry->path(), ignored);
        entry.increment(error);
    }
}

// The host directory behind drive C: for every child, made once for the
// fuzzer under $TMPDIR (else /tmp) and gone again however the fuzzer ends. Its
// own exit removes it at once. For the ends that skip the exit handlers (the
// fuzzer's crash, interrupt and timeout paths, a kill) a small shell makes the
// folder and holds the read end of a pipe whose write end only the fuzzer and
// its children hold: when the last of them is gone, it removes the folder. As
// the shell makes it, there is no moment at which the folder has no keeper.
inline pid_t driveOwner = 0;

inline void RemoveDriveDirectory();

inline const std::string& DriveDirectory()
{
    // Never destroyed: the exit handler below still needs it.
    static const std::string* const directory = [] {
        int ends[2];     // the fuzzer's life: the fuzzer writes, the keeper waits
        int answer[2];   // the folder's name, from the keeper
        if (pipe2(ends, O_CLOEXEC) != 0 || pipe2(answer, O_CLOEXEC) != 0)
            std::abort();
        std::fflush(nullptr);
        const pid_t keeper = fork();
        if (keeper < 0)
            std::abort();
        if (keeper == 0) {
            // Out of the way of the terminal's signals and of anyone reading
            // the fuzzer's output.
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet < 0 || dup2(ends[0], 0) < 0 || dup2(answer[1], 3) < 0 || dup2(quiet, 1) < 0 || dup2(quiet, 2) < 0)
                _exit(1);
            setsid();
            execl("/bin/sh", "sh", "-c",
                  "trap '' INT TERM HUP QUIT\n"
                  "folder=$(mktemp -d \"${TMPDIR:-/tmp}/qbk-fuzz-XXXXXX\") || exit 1\n"
                  "echo \"$folder\" >&3; exec 3>&-\n"
                  "cat >/dev/null\n"
                  "chmod -R u+rwx -- \"$folder\"; exec rm -rf -- \"$folder\"",
                  "sh", static_cast<char*>(nullptr));
            _exit(1);
        }
        close(ends[0]);   // the write end stays open, unseen by programs exec'd later
        close(answer[1]);
        std::string name;
        char c = 0;
        while (read(answer[0], &c, 1) == 1 && c != '\n')
            name += c;
        close(answer[0]);
        if (c != '\n' || name.empty())
            std::abort();
        driveOwner = getpid();
        std::atexit(RemoveDriveDirectory);
        return new std::string(name);
    }();
    return *directory;
}

// Only the fuzzer removes it: a child that ran the exit handlers must not.
inline void RemoveDriveDirectory()
{
    if (driveOwner != getpid())
        return;
    EmptyDirectory(DriveDirectory());
    std::error_code ignored;
    std::filesystem::remove(DriveDirectory(), ignored);
}

// A fresh machine with an emptied drive C: in the child; every input starts
// from the same empty folder.
inline void StartChildMachine(FuzzHost& host)
{
    InstallBackend(host);
    ResetAllState();
    EmptyDirectory(DriveDirectory());
    std::error_code error;
    if (!std::filesystem::is_empty(DriveDirectory(), error) || error) {
        std::fprintf(stderr, "fuzz drive %s could not be emptied\n", DriveDirectory().c_str());
        std::abort();
    }
    MapDrive('C', DriveDirectory().c_str());
}

// The exit codes the program may end with: 1 for a menu that cannot be opened,
// a DOS error code or one of the run time's own from a run-time error stop.
inline bool IsDefinedExit(int code)
{
    return code == 0 || code == 1 || (code >= 2 && code <= 30) || (code >= 100 && code <= 105);
}

// A finding in the fuzzer: its own folder goes before the fuzzer stops.
[[noreturn]] inline void AbortFuzzer()
{
    RemoveDriveDirectory();
    std::abort();
}

// Runs body(host) in a child; returns normally for every defined outcome.
template <typename Body> void RunInChild(Body body)
{
    Counters();
    DriveDirectory();   // made here, so that every child shares it
    const pid_t parent = getpid();
    int fds[2];
    if (pipe(fds) != 0)
        AbortFuzzer();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        AbortFuzzer();
    if (child == 0) {
        // A child outliving a killed fuzzer would keep its folder in use.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(0);
        close(fds[0]);
        coveragePipe = fds[1];
        FuzzHost host;
        StartChildMachine(host);
        body(host);
        SendCoverage();
        _exit(0);
    }
    close(fds[1]);
    std::uint8_t* counters = Counters().start;
    const std::size_t size = counters == nullptr ? 0 : Counters().size;
    std::uint8_t buffer[65536];
    std::size_t at = 0;
    for (;;) {
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        // The fuzzer's own timer interrupts the read; closing the pipe then
        // would kill the child by SIGPIPE, a finding that is none.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got && at < size; ++i, ++at)
            if (buffer[i] > counters[at])
                counters[at] = buffer[i];
    }
    close(fds[0]);
    int status = 0;
    pid_t waited = -1;
    do
        waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited != child)
        AbortFuzzer();
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "fuzz child died by signal %d\n", WTERMSIG(status));
        AbortFuzzer();
    }
    if (!IsDefinedExit(WEXITSTATUS(status))) {
        std::fprintf(stderr, "fuzz child ended with undefined exit code %d\n", WEXITSTATUS(status));
        AbortFuzzer();
    }
}

// A finding inside the child: stop it by a signal so the parent reports it.
inline void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

}   // namespace fuzz
