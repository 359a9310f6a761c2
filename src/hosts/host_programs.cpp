#include "hosts/host_programs.h"

#include "dos/batch_folder.h"
#include "hosts/terminal_guard.h"
#include "machine/text.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace
{

constexpr int maxHostArguments = maxProgramArguments + 3;   // sh, path, arguments, end
constexpr int terminalSignals[] = {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU};
// Signals that end the starter itself. The program it runs has the terminal and its
// own process group, so it would outlive the starter and go on drawing over the
// user's shell; it gets the signal too, and the starter ends after it.
constexpr int endingSignals[] = {SIGTERM, SIGHUP};

// The signal handlers below read and write these, so they stand alone.
volatile sig_atomic_t runningGroup = 0;   // the launched program's group while it runs
volatile sig_atomic_t endingSignal = 0;   // an ending signal that came meanwhile
volatile sig_atomic_t stopPending = 0;    // a stop that came before the group was known

void OnEndingSignal(int signalNumber)
{
    const int savedErrno = errno;
    endingSignal = signalNumber;
    // No SIGCONT with it: the menu shell takes the terminal again on every SIGCONT.
    // A program stopped from the terminal is continued when the starter is.
    if (runningGroup > 0)
        kill(-static_cast<pid_t>(runningGroup), signalNumber);
    errno = savedErrno;
}

// A stop sent to the starter itself (the terminal's own stop reaches only the
// program in front) stops the program first, so the menu shell gives the terminal
// back as for its own stop; the wait then stops the starter with it.
void OnStopSignal(int)
{
    const int savedErrno = errno;
    if (runningGroup > 0)
        kill(-static_cast<pid_t>(runningGroup), SIGTSTP);
    else
        stopPending = 1;
    errno = savedErrno;
}

[[noreturn]] void EndBySignal(int signalNumber)
{
    RemoveBatchFolder();
    signal(signalNumber, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signalNumber);
    _exit(128 + signalNumber);
}

// The terminal the starter can hand over: the first standard handle that is one.
int TerminalHandle()
{
    for (int handle = 0; handle <= 2; ++handle)
        if (isatty(handle))
            return handle;
    return -1;
}

void PutTerminalTo(int terminal, pid_t group)
{
    if (terminal >= 0)
        tcsetpgrp(terminal, group);   // SIGTTOU is ignored around every launch
}

// Hands the terminal on only from the group that holds it, or from one that has gone:
// a starter continued in the background (bg, or a kill that continues it) must not
// take the terminal from the user's shell.
void PassTerminal(int terminal, pid_t from, pid_t to)
{
    if (terminal < 0)
        return;
    const pid_t holder = tcgetpgrp(terminal);
    if (holder == from || (holder > 0 && kill(-holder, 0) != 0 && errno == ESRCH))
        tcsetpgrp(terminal, to);   // SIGTTOU is ignored around every launch
}

// In the child, between vfork and exec: only async-signal-safe calls, and no
// change to memory the starter reads afterwards.
[[noreturn]] void ExecChild(const char* path, char* const argv[], bool scriptFallback, int terminal, int reportHandle)
{
    setpgid(0, 0);
    PutTerminalTo(terminal, getpid());
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signalNumber : terminalSignals)
        sigaction(signalNumber, &standard, nullptr);
    for (int signalNumber : endingSignals)
        sigaction(signalNumber, &standard, nullptr);

    execv(path, argv);
    if (errno == ENOEXEC && scriptFallback) {
        // A marked-executable text without a #! line: a script for the host's shell.
        char* scriptArgv[maxHostArguments + 1] = {};
        char shellName[] = "/bin/sh";
        scriptArgv[0] = shellName;
        scriptArgv[1] = const_cast<char*>(path);
        for (int i = 1; argv[i] != nullptr && i + 1 < maxHostArguments; ++i)
            scriptArgv[i + 1] = argv[i];
        execv("/bin/sh", scriptArgv);
    }
    const int error = errno;
    ssize_t ignored = write(reportHandle, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

// The child only sets itself up and runs the program: it shares the
// starter's memory until then instead of copying its page tables, which took
// as long as starting the program. Apart, so that nothing of the caller's
// lives across the vfork.
[[gnu::noinline]] pid_t StartChild(const char* path, char* const argv[], bool scriptFallback, int terminal,
                                   const int report[2])
{
    const pid_t child = vfork();
    if (child == 0) {
        close(report[0]);
        ExecChild(path, argv, scriptFallback, terminal, report[1]);
    }
    return child;
}

LaunchResult Launch(const char* path, char* const argv[], bool scriptFallback)
{
    LaunchResult result;
    int terminal = TerminalHandle();
    // Only a starter that has the terminal can give it away (not one started in the background).
    if (terminal >= 0 && tcgetpgrp(terminal) != getpgrp())
        terminal = -1;

    // The child reports a failed exec through a pipe that a successful exec closes.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        result.hostError = errno;
        return result;
    }

    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction saved[std::size(terminalSignals)] = {};
    for (int i = 0; i < static_cast<int>(std::size(terminalSignals)); ++i)
        if (terminalSignals[i] != SIGTSTP)
            sigaction(terminalSignals[i], &ignore, &saved[i]);
    struct sigaction passOn = {};
    passOn.sa_handler = OnEndingSignal;
    sigemptyset(&passOn.sa_mask);
    passOn.sa_flags = SA_RESTART;
    struct sigaction savedEnding[std::size(endingSignals)] = {};
    endingSignal = 0;
    stopPending = 0;
    for (int i = 0; i < static_cast<int>(std::size(endingSignals)); ++i)
        sigaction(endingSignals[i], &passOn, &savedEnding[i]);
    struct sigaction forwardStop = passOn;
    forwardStop.sa_handler = OnStopSignal;
    struct sigaction savedStop = {};
    sigaction(SIGTSTP, &forwardStop, &savedStop);

    const pid_t child = StartChild(path, argv, scriptFallback, terminal, report);
    close(report[1]);
    if (child < 0) {
        result.hostError = errno;
        close(report[0]);
    } else {
        // Both sides set the group, so neither depends on which runs first.
        setpgid(child, child);
        PutTerminalTo(terminal, child);
        runningGroup = child;
        if (endingSignal != 0)
            kill(-child, endingSignal);   // it came before the group was known
        else if (stopPending != 0)
            kill(-child, SIGTSTP);   // the program may already draw: it gives the terminal back first

        int childError = 0;
        ssize_t got;
        do
            got = read(report[0], &childError, sizeof childError);
        while (got < 0 && errno == EINTR);
        close(report[0]);

        int status = 0;
        for (;;) {
            const pid_t waited = waitpid(child, &status, WUNTRACED);
            if (waited < 0 && errno == EINTR)
                continue;
            if (waited < 0)
                break;
            if (!WIFSTOPPED(status))
                break;
            if (endingSignal != 0) {
                // Told to end, and stopped (in the background it cannot even put its
                // terminal modes back): it will not end by itself.
                kill(-child, SIGKILL);
                continue;
            }
            // The program was suspended from the terminal: suspend the starter with it,
            // so the user's shell gets the terminal, and carry on together when resumed.
            PassTerminal(terminal, child, getpgrp());
            if (terminal >= 0) {
                signal(SIGTSTP, SIG_DFL);
                raise(SIGTSTP);
                sigaction(SIGTSTP, &forwardStop, nullptr);
            }
            PassTerminal(terminal, getpgrp(), child);
            kill(-child, SIGCONT);
        }
        runningGroup = 0;
        PassTerminal(terminal, child, getpgrp());

        if (got == static_cast<ssize_t>(sizeof childError))
            result.hostError = childError;
        else {
            result.started = true;
            if (WIFEXITED(status))
                result.exitCode = WEXITSTATUS(status);
            else if (WIFSIGNALED(status)) {
                result.exitCode = 128 + WTERMSIG(status);
                result.endSignal = WTERMSIG(status);
            }
        }
    }

    for (int i = 0; i < static_cast<int>(std::size(terminalSignals)); ++i)
        if (terminalSignals[i] != SIGTSTP)
            sigaction(terminalSignals[i], &saved[i], nullptr);
    for (int i = 0; i < static_cast<int>(std::size(endingSignals)); ++i)
        sigaction(endingSignals[i], &savedEnding[i], nullptr);
    sigaction(SIGTSTP, &savedStop, nullptr);
    // The program has ended and the terminal is ours again: the rest of the batch
    // must not run, so the starter ends the way the signal asked.
    if (endingSignal != 0)
        EndBySignal(endingSignal);
    return result;
}

// Installed once, by a program's main or a test, as a backend is.
HostPrograms* installedPrograms = nullptr;

}   // namespace

void InstallHostPrograms(HostPrograms* programs)
{
    installedPrograms = programs;
}

LaunchResult RunHostProgram(const char* hostPath, const Text arguments[], int argumentCount)
{
    if (installedPrograms != nullptr)
        return installedPrograms->RunProgram(hostPath, arguments, argumentCount);
    if (argumentCount > maxProgramArguments)
        argumentCount = maxProgramArguments;
    // Copies with their terminating zeros, made before the fork.
    char texts[maxProgramArguments + 1][Text::capacity + 1] = {};
    char* argv[maxHostArguments + 1] = {};
    argv[0] = const_cast<char*>(hostPath);
    if (!arguments[0].IsEmpty()) {
        std::memcpy(texts[0], arguments[0].chars, arguments[0].Length());
        argv[0] = texts[0];
    }
    for (int i = 1; i <= argumentCount; ++i) {
        std::memcpy(texts[i], arguments[i].chars, arguments[i].Length());
        argv[i] = texts[i];
    }
    return Launch(hostPath, argv, true);
}

LaunchResult RunHostCommandLine(const Text& line)
{
    if (installedPrograms != nullptr)
        return installedPrograms->RunCommandLine(line);
    char command[Text::capacity + 1] = {};
    std::memcpy(command, line.chars, line.Length());
    char shellName[] = "/bin/sh";
    char option[] = "-c";
    char* argv[] = {shellName, option, command, nullptr};
    return Launch("/bin/sh", argv, false);
}

const char* HostErrorText(int hostError)
{
    return std::strerror(hostError);
}

const char* HostSignalText(int signalNumber)
{
    return strsignal(signalNumber);
}

void WriteHostBytes(int handle, std::string_view bytes)
{
    WriteToTerminal(handle, bytes.data(), bytes.size());
}

bool HasStandardTerminal()
{
    return isatty(STDIN_FILENO) || isatty(STDOUT_FILENO) || isatty(STDERR_FILENO);
}

bool FindShellProgram(char* path, int capacity)
{
    const char* chosen = std::getenv("QBK_SHELL");
    if (chosen != nullptr && chosen[0] != '\0') {
        if (static_cast<int>(std::strlen(chosen)) >= capacity)
            return false;
        std::strcpy(path, chosen);
        return true;
    }
    const ssize_t length = readlink("/proc/self/exe", path, capacity - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr)
        return false;
    constexpr char shellName[] = "qbkshell";
    if ((slash - path) + 1 + static_cast<int>(sizeof shellName) > capacity)
        return false;
    std::strcpy(slash + 1, shellName);
    return true;
}

namespace
{

// name as the C library wants it: with its terminating zero, and without one
// inside, which would make it another name.
bool ToHostString(const Text& text, char (&out)[Text::capacity + 1])
{
    for (int i = 1; i <= text.Length(); ++i) {
        if (text.At(i) == 0)
            return false;
        out[i - 1] = static_cast<char>(text.At(i));
    }
    out[text.Length()] = '\0';
    return true;
}

}   // namespace

const char* HostVariable(const Text& name)
{
    char hostName[Text::capacity + 1];
    if (name.IsEmpty() || !ToHostString(name, hostName))
        return nullptr;
    return std::getenv(hostName);
}

bool SetHostVariable(const Text& name, const Text* value)
{
    char hostName[Text::capacity + 1];
    if (name.IsEmpty() || !ToHostString(name, hostName) || std::strchr(hostName, '=') != nullptr)
        return false;
    if (value == nullptr)
        return unsetenv(hostName) == 0;
    // The value is cut at a zero byte, as any environment would hold it.
    char hostValue[Text::capacity + 1] = {};
    for (int i = 1; i <= value->Length() && value->At(i) != 0; ++i)
        hostValue[i - 1] = static_cast<char>(value->At(i));
    return setenv(hostName, hostValue, 1) == 0;
}

const char* HostVariableEntry(int index)
{
    for (int i = 0; environ != nullptr && environ[i] != nullptr; ++i)
        if (i == index)
            return environ[i];
    return nullptr;
}
