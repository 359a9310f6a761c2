// The shell as a user meets it, measured as whole processes in a pseudo-terminal
// beside two programs that show a menu too (dialog and whiptail, 10 items each):
// start to first complete frame (also beside its floor, a program that only
// writes the same frame), Escape to exit (also as the progressive keyboard
// protocol sends it), bytes sent, processor use while idle, and the launch round
// trip through the starter. Then the search lap over 126 menus of 200 entries as
// an in-process benchmark.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "browsing/search.h"
#include "console/screen.h"
#include "dos/dos.h"
#include "dos/drives.h"
#include "hosts/scripted_backend.h"
#include "machine/machine.h"
#include "machine/text.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "shell/all_state.h"
#include "state/shared_state.h"
#include "support/menu_bytes.h"

#include "bench_files.h"

namespace
{

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ---- A program in a pseudo-terminal, its output kept as raw bytes ----

struct PtyProgram
{
    pid_t pid = -1;
    int master = -1;
    std::string output;
    Clock::time_point started;
    // Set once waitpid has collected the child. From then on its pid may belong to another
    // process, so the destructor must neither signal nor wait for it.
    bool exited = false;
    // Answers the device attributes request as a real terminal does at once;
    // off where the run answers the terminal's queries itself.
    bool answersAttributes = true;
    std::size_t attributesScanned = 0;   // how much of output was looked at for requests

    // Lets the measuring functions break or return at any point: a child still running is killed
    // and collected, and then the terminal is closed.
    ~PtyProgram()
    {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0)
            close(master);
    }
};

// True means only that the fork worked. When chdir or execvp fails, the child ends with 127 and
// the caller notices through a frame that never comes.
bool Start(PtyProgram& program, const std::vector<std::string>& argv, const std::string& directory,
           const std::vector<std::string>& environment)
{
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    // Read before the fork, so that first-frame times include creating the process and loading the
    // program.
    program.started = Clock::now();
    program.pid = forkpty(&program.master, nullptr, nullptr, &size);
    if (program.pid < 0)
        return false;
    if (program.pid == 0) {
        // An empty directory means staying in the current one. The child leaves by _exit, which
        // neither flushes the stdio buffers copied from the parent nor runs its exit handlers.
        if (!directory.empty() && chdir(directory.c_str()) != 0)
            _exit(127);
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        // putenv keeps the pointer instead of copying the text. The strings belong to the caller's
        // vector, which stays alive in the child until execvp replaces it.
        for (const std::string& entry : environment)
            putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> args;
        for (const std::string& word : argv)
            args.push_back(const_cast<char*>(word.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // The terminal's master side must not block, or a read with nothing waiting would stop the
    // timing loops.
    fcntl(program.master, F_SETFL, fcntl(program.master, F_GETFL) | O_NONBLOCK);
    return true;
}

// Reads what arrives within waitMs; false once the terminal is closed.
bool Pump(PtyProgram& program, int waitMs)
{
    pollfd fd{program.master, POLLIN, 0};
    // Silence and a failed poll both count as still open; only a read that brings nothing reports
    // the end. On Linux that read fails once the program's side of the terminal is closed.
    if (poll(&fd, 1, waitMs) <= 0)
        return true;
    char buffer[65536];
    const ssize_t got = read(program.master, buffer, sizeof buffer);
    if (got <= 0)
        return false;
    program.output.append(buffer, static_cast<std::size_t>(got));
    if (program.answersAttributes) {
        constexpr std::string_view request = "\x1b[c";
        constexpr std::string_view answer = "\x1b[?62;22c";
        std::size_t at;
        while ((at = program.output.find(request, program.attributesScanned)) != std::string::npos) {
            if (write(program.master, answer.data(), answer.size()) < 0)
                std::perror("write");
            program.attributesScanned = at + request.size();
        }
        // A request split between two reads is found next time.
        const std::size_t settled = program.output.size() - std::min(program.output.size(), request.size() - 1);
        // The request is 3 bytes long, so the last 2 bytes stay open to another look: with 100
        // bytes of output the scan resumes at 98. The maximum keeps a request already answered at
        // the very end, where the mark is 100, from being answered twice.
        program.attributesScanned = std::max(program.attributesScanned, settled);
    }
    return true;
}

// The condition is tested before any reading, so one already met costs no time. Reading goes in
// steps of at most 5 ms, which is also about how far the timeout can be overrun.
bool WaitFor(PtyProgram& program, const std::function<bool()>& condition, int timeoutMs)
{
    const Clock::time_point start = Clock::now();
    while (!condition()) {
        if (MsSince(start) > timeoutMs || !Pump(program, 5))
            return condition();
    }
    return true;
}

// Each marker is searched for on its own from the same offset, so their order does not matter. The
// search is over raw bytes: a marker must arrive as one unbroken run, with no escape sequence
// inside it.
bool Holds(const PtyProgram& program, std::size_t from, const std::vector<std::string>& markers)
{
    for (const std::string& marker : markers)
        if (program.output.find(marker, from) == std::string::npos)
            return false;
    return true;
}

// Reads until nothing arrives for quietMs.
void Drain(PtyProgram& program, int quietMs, int timeoutMs)
{
    const Clock::time_point start = Clock::now();
    std::size_t seen = program.output.size();
    Clock::time_point lastChange = Clock::now();
    while (MsSince(start) < timeoutMs && MsSince(lastChange) < quietMs) {
        if (!Pump(program, 5))
            return;
        // Pump also returns true when nothing came, so only growth of the output restarts the
        // quiet period. A program that never stops drawing is left at timeoutMs.
        if (program.output.size() != seen) {
            seen = program.output.size();
            lastChange = Clock::now();
        }
    }
}

void Type(PtyProgram& program, const std::string& bytes)
{
    if (write(program.master, bytes.data(), bytes.size()) < 0)
        std::perror("write");
}

// The Down key as a terminal sends it: in application cursor mode (which a
// program asks for with CSI ? 1 h) the arrows come as SS3 sequences.
std::string DownKey(const PtyProgram& program)
{
    // The latest request wins. With the mode turned on at offset 10 and off at 400, the key goes
    // out as CSI B; with no later off, or none at all, as SS3 B.
    const std::size_t on = program.output.rfind("\x1b[?1h");
    const std::size_t off = program.output.rfind("\x1b[?1l");
    const bool application = on != std::string::npos && (off == std::string::npos || off < on);
    return application ? "\x1bOB" : "\x1b[B";
}

// Keeps reading while it waits, since a program writing its last output to a full terminal could
// not exit. The result of Pump is ignored because the terminal may close before the process can be
// collected.
bool WaitExit(PtyProgram& program, int timeoutMs)
{
    const Clock::time_point start = Clock::now();
    while (MsSince(start) < timeoutMs) {
        int status = 0;
        if (waitpid(program.pid, &status, WNOHANG) == program.pid) {
            program.exited = true;
            return true;
        }
        Pump(program, 1);
    }
    return false;
}

// Processor time the process has used, from the scheduler's own count.
double CpuMs(pid_t pid)
{
    // The first number in schedstat is the time spent on the processor, in nanoseconds. If the
    // file cannot be read the result is 0, not an error.
    std::ifstream file("/proc/" + std::to_string(pid) + "/schedstat");
    double nanoseconds = 0;
    file >> nanoseconds;
    return nanoseconds / 1e6;
}

// Works on its own copy, so the caller's order is kept. No values give -1, the mark for a figure
// that could not be taken. Five values give the third; an even count gives the upper of the middle
// two, so four also give the third.
double Median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// ---- The programs compared ----

struct Contender
{
    std::string name;
    std::vector<std::string> argv;
    std::vector<std::string> frameMarkers;   // all present: the first frame is complete
    std::string directory;
    std::vector<std::string> environment;
};

// Both peers take the same arguments: the text, height 20, width 60 and 10 visible rows, then a
// tag and a label for each item.
std::vector<std::string> PeerMenu(const char* program)
{
    std::vector<std::string> argv = {program, "--menu", "Pick one", "20", "60", "10"};
    for (int n = 1; n <= 10; ++n) {
        argv.push_back(std::to_string(n));
        argv.push_back("Item " + std::to_string(n));
    }
    return argv;
}

bool Installed(const char* program)
{
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

struct Figures
{
    // Every figure starts at -1, which no real measurement gives, so that a missing one can be
    // told from a zero.
    double firstFrameMs = -1;
    double escapeMs = -1;
    double firstFrameBytes = -1;
    double downBytes = -1;
    double idleCpuPercent = -1;
};

const int runs = IsSmokeRun() ? 1 : 5;
const int idleMs = IsSmokeRun() ? 300 : 3000;

// Each run uses a fresh process and goes from the first frame through one Down and, in the first
// run, the idle stretch to Escape. A failed start or frame ends the runs, and the medians are
// taken over what was gathered until then.
Figures Measure(const Contender& c)
{
    std::vector<double> frame, escape, frameBytes, downBytes;
    double idle = -1;
    for (int run = 1; run <= runs; ++run) {
        PtyProgram program;
        if (!Start(program, c.argv, c.directory, c.environment))
            break;
        if (!WaitFor(
                program, [&] { return Holds(program, 0, c.frameMarkers); }, 5000)) {
            std::fprintf(stderr, "%s: no complete first frame\n", c.name.c_str());
            break;
        }
        // Taken before the Drain, whose 300 ms of quiet would otherwise count as start-up time.
        // The Drain then lets the rest of the first picture arrive before its bytes are counted.
        frame.push_back(MsSince(program.started));
        Drain(program, 300, 3000);
        frameBytes.push_back(static_cast<double>(program.output.size()));

        // The key's own bytes: those that arrive within a short while after it.
        const std::size_t before = program.output.size();
        Type(program, DownKey(program));
        const Clock::time_point typed = Clock::now();
        // A fixed window, because the answer to a Down has no marker to wait for. The Drain after
        // it keeps late bytes out of the idle stretch.
        while (MsSince(typed) < 150)
            Pump(program, 5);
        downBytes.push_back(static_cast<double>(program.output.size() - before));
        Drain(program, 300, 3000);

        // One run is enough: the stretch lasts 3 seconds, and repeating it would add that to each
        // run of each program.
        if (run == 1) {
            const double cpuBefore = CpuMs(program.pid);
            const Clock::time_point start = Clock::now();
            while (MsSince(start) < idleMs)
                Pump(program, 50);
            // Divides by the time that really passed, not by idleMs, as the last Pump may run
            // over. 15 ms of processor time in 3000 ms gives 0.5 percent.
            idle = 100.0 * (CpuMs(program.pid) - cpuBefore) / MsSince(start);
        }

        const Clock::time_point escaped = Clock::now();
        // A lone escape byte is also how longer key sequences begin, so this time includes any
        // wait the program makes to tell them apart.
        Type(program, "\x1b");
        if (WaitExit(program, 5000))
            escape.push_back(MsSince(escaped));
    }
    // The values are matched to the fields of Figures by position, so both orders must change
    // together.
    return {Median(frame), Median(escape), Median(frameBytes), Median(downBytes), idle};
}

// The caller removes the directory; an empty string means none could be made. All ten entries
// share one stored process, which runs true and so ends at once, leaving the launch round trip to
// measure the shell and its starter.
std::string BenchDirectory()
{
    char pattern[] = "/tmp/qbk-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return "";
    const std::string directory = pattern;
    StoreBytes store;
    const auto process = store.Add({" true"});
    std::vector<MenuEntryBytes> entries;
    for (int n = 1; n <= 10; ++n)
        entries.push_back({"Item " + std::to_string(n), process});
    WriteHostFile(directory + "/MAIN.MNU", MenuFileBytes("Pick one", entries));
    WriteHostFile(directory + "/QBK72.DAT", store.bytes);
    return directory;
}

// Compared byte for byte with the program's output, so the spelling and the spaces must stay as
// the shell draws them. Item 10 is the last entry that BenchDirectory writes.
const std::vector<std::string> shellFrame = {"Availible Menus:", "Item 10", "m   "};

// Enter on an entry whose program ends at once, to the restarted shell's frame.
double LaunchRoundTripMs(const std::string& directory)
{
    std::vector<double> times;
    for (int run = 1; run <= runs; ++run) {
        PtyProgram program;
        if (!Start(program, {QBK_BUILD_DIR "/qbk", "MAIN"}, directory, {"QBK_DRIVES=C=" + directory}))
            break;
        if (!WaitFor(
                program, [&] { return Holds(program, 0, shellFrame); }, 5000))
            break;
        Drain(program, 300, 3000);
        // The first frame already holds all the markers, so the search for the restarted shell's
        // frame must begin behind it; from offset 0 it would succeed at once.
        const std::size_t before = program.output.size();
        const Clock::time_point entered = Clock::now();
        Type(program, "\r");
        if (!WaitFor(
                program, [&] { return Holds(program, before, shellFrame); }, 5000))
            break;
        times.push_back(MsSince(entered));
        Type(program, "\x1b");
        WaitExit(program, 5000);
    }
    return Median(times);
}

// Measured on qbkshell itself, without the starter, so that the pid read from is the shell's own.
// Any step that fails gives -1.
double HelpIdleCpuPercent(const std::string& directory)
{
    PtyProgram program;
    if (!Start(program, {QBK_BUILD_DIR "/qbkshell", "MAIN"}, directory, {"QBK_DRIVES=C=" + directory}))
        return -1;
    if (!WaitFor(
            program, [&] { return Holds(program, 0, shellFrame); }, 5000))
        return -1;
    const std::size_t before = program.output.size();
    // SS3 P is what an xterm sends for F1.
    Type(program, "\x1bOP");
    // Waits for both markers first. If they do not both come within 5 seconds, the title alone is
    // enough, and the second wait returns at once when it is already there.
    if (!WaitFor(
            program,
            [&] {
                return Holds(program, before, {"Help Mode:", "Down Bar"});
            },
            5000) &&
        !WaitFor(
            program, [&] { return Holds(program, before, {"Help Mode:"}); }, 5000))
        return -1;
    Drain(program, 300, 3000);
    const double cpuBefore = CpuMs(program.pid);
    const Clock::time_point start = Clock::now();
    while (MsSince(start) < idleMs)
        Pump(program, 50);
    return 100.0 * (CpuMs(program.pid) - cpuBefore) / MsSince(start);
}

// Escape to exit in a terminal that speaks the progressive keyboard protocol:
// it answers the query the first picture carries, the shell turns the protocol
// on, and Escape arrives as CSI 27 u, which needs no wait.
double ProtocolEscapeMs(const std::string& directory)
{
    std::vector<double> times;
    for (int run = 1; run <= runs; ++run) {
        PtyProgram program;
        // Pump would answer the attributes request as soon as it saw it, ahead of the keyboard
        // answer typed below; the order of the two answers matters here.
        program.answersAttributes = false;
        if (!Start(program, {QBK_BUILD_DIR "/qbkshell", "MAIN"}, directory, {"QBK_DRIVES=C=" + directory}))
            break;
        if (!WaitFor(
                program, [&] { return Holds(program, 0, {"\x1b[?u"}); }, 5000))
            break;
        // The keyboard protocol's flags first, then the attributes asked behind them.
        Type(program, "\x1b[?1u\x1b[?62;22c");
        // Escape may be sent in its new form only after the shell has asked for the protocol with
        // CSI > 1 u; before that the terminal would still send the plain byte.
        if (!WaitFor(
                program, [&] { return Holds(program, 0, {"\x1b[>1u"}); }, 5000))
            break;
        Drain(program, 300, 3000);
        const Clock::time_point escaped = Clock::now();
        Type(program, "\x1b[27u");
        if (WaitExit(program, 5000))
            times.push_back(MsSince(escaped));
    }
    return Median(times);
}

// The starter and the shell in a menu directory that also holds 30,000 host
// files with long names sharing a prefix, each needing an alias: start to the
// first complete frame.
double LargeDirectoryFirstFrameMs(const std::string& menus)
{
    char pattern[] = "/tmp/qbk-bench-large-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return -1;
    const std::string directory = pattern;
    for (const char* file : {"MAIN.MNU", "QBK72.DAT"})
        std::filesystem::copy_file(menus + "/" + file, directory + "/" + file);
    // The files stay empty, as only their number and names matter here. The name carries its own
    // leading slash, and a file that cannot be created is passed over.
    for (int n = 1; n <= 30000; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "/a_long_host_file_name_sharing_a_prefix_%05d.text", n);
        const int fd = open((directory + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
            close(fd);
    }
    std::vector<double> times;
    for (int run = 1; run <= runs; ++run) {
        PtyProgram program;
        if (!Start(program, {QBK_BUILD_DIR "/qbk", "MAIN"}, directory, {"QBK_DRIVES=C=" + directory}))
            break;
        // Allows 20 seconds instead of the usual 5, so that a slow listing still yields a figure
        // to hold against the goal.
        if (!WaitFor(
                program, [&] { return Holds(program, 0, shellFrame); }, 20000)) {
            std::fprintf(stderr, "qbk: no first frame within 20 s in a large directory\n");
            break;
        }
        times.push_back(MsSince(program.started));
        Drain(program, 300, 3000);
        Type(program, "\x1b");
        WaitExit(program, 20000);
    }
    // With an error code remove_all does not throw, so a failed clean-up does not lose the
    // measured times.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    return Median(times);
}

// ---- The first frame beside its floor ----

// Start to the first complete frame, once; -1 when none came.
double FirstFrameOnceMs(const Contender& c)
{
    PtyProgram program;
    if (!Start(program, c.argv, c.directory, c.environment))
        return -1;
    if (!WaitFor(
            program, [&] { return Holds(program, 0, c.frameMarkers); }, 5000))
        return -1;
    return MsSince(program.started);
}

// The bytes of the shell's first frame, without the alternate screen switch
// that begins them and the question the terminal is asked behind them.
std::string ShellFirstFrameBytes(const Contender& shell)
{
    PtyProgram program;
    if (!Start(program, shell.argv, shell.directory, shell.environment))
        return "";
    if (!WaitFor(
            program, [&] { return Holds(program, 0, shell.frameMarkers); }, 5000))
        return "";
    Drain(program, 300, 3000);
    constexpr std::string_view alternateScreen = "\x1b[?1049h";
    const std::size_t question = program.output.find("\x1b[?u\x1b[c");
    if (program.output.rfind(alternateScreen, 0) != 0 || question == std::string::npos)
        return "";
    return program.output.substr(alternateScreen.size(), question - alternateScreen.size());
}

// The floor (a static program that only switches to the alternate screen and
// writes the shell's first frame), the shell and the peers, in turns, so that
// all meet the same load: the medians, and each as a ratio to the floor.
bool CompareFirstFrames(const std::vector<Contender>& contenders)
{
    const std::string frame = ShellFirstFrameBytes(contenders[0]);
    if (frame.empty()) {
        std::fprintf(stderr, "qbkshell: its first frame could not be taken for the floor\n");
        return false;
    }
    std::vector<Contender> all = {{"floor", {QBK_BUILD_DIR "/frame_floor", frame}, contenders[0].frameMarkers, "", {}}};
    all.insert(all.end(), contenders.begin(), contenders.end());
    const int turns = IsSmokeRun() ? 1 : 20;
    std::vector<std::vector<double>> times(all.size());
    for (int turn = 1; turn <= turns; ++turn)
        for (std::size_t i = 0; i < all.size(); ++i)
            times[i].push_back(FirstFrameOnceMs(all[i]));
    std::vector<double> medians;
    for (const std::vector<double>& t : times)
        medians.push_back(std::find(t.begin(), t.end(), -1.0) == t.end() ? Median(t) : -1);
    std::printf("\nFirst frame beside its floor (%zu bytes), median of %d turns\n", frame.size(), turns);
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::printf("%-28s %12.2f", (all[i].name + " (ms)").c_str(), medians[i]);
        if (i > 0 && medians[0] > 0)
            std::printf("   x%.2f the floor", medians[i] / medians[0]);
        if (i == 1)
            std::printf("   goal at most x1.2");
        std::printf("\n");
    }
    std::fflush(stdout);
    return medians[0] > 0 && medians[1] > 0;
}

// The pointer to member picks the figure, so one function prints every row. The first element must
// be qbkshell, the one the others are compared with.
void PrintRow(const char* what, const std::vector<Figures>& all, double Figures::*field, const char* goal)
{
    std::printf("%-28s", what);
    for (const Figures& f : all)
        std::printf(" %12.1f", f.*field);
    const double mine = all[0].*field;
    // A ratio below 1 means qbkshell has the smaller figure: 12 ms against 30 ms prints x0.40. A
    // peer's figure of 0 or -1 prints x0.00, as nothing can be divided by it.
    for (std::size_t i = 1; i < all.size(); ++i)
        std::printf("   x%-6.2f", all[i].*field > 0 ? mine / (all[i].*field) : 0.0);
    std::printf("   %s\n", goal);
}

// False when some figure of qbkshell could not be taken (-1): the benchmark is broken.
bool CompareWholeProcesses()
{
    const std::string directory = BenchDirectory();
    std::vector<Contender> contenders = {
        {"qbkshell", {QBK_BUILD_DIR "/qbkshell", "MAIN"}, shellFrame, directory, {"QBK_DRIVES=C=" + directory}},
    };
    for (const char* peer : {"dialog", "whiptail"})
        if (Installed(peer))
            contenders.push_back({peer, PeerMenu(peer), {"Item 10", "Cancel"}, "", {}});

    const bool framesCompared = CompareFirstFrames(contenders);
    std::vector<Figures> all;
    for (const Contender& c : contenders)
        all.push_back(Measure(c));

    std::printf("\nWhole processes in an 80x25 pseudo-terminal, median of %d runs\n", runs);
    std::printf("%-28s", "");
    for (const Contender& c : contenders)
        std::printf(" %12s", c.name.c_str());
    for (std::size_t i = 1; i < contenders.size(); ++i)
        std::printf("   /%-6s", contenders[i].name.substr(0, 6).c_str());
    std::printf("   goal\n");
    PrintRow("start to first frame (ms)", all, &Figures::firstFrameMs, "below both");
    PrintRow("Escape to exit (ms)", all, &Figures::escapeMs, "under 50");
    const double protocolEscape = ProtocolEscapeMs(directory);
    std::printf("%-28s %12.1f   under 5 (the terminal answers the keyboard protocol's query)\n",
                "Escape, keyboard protocol", protocolEscape);
    PrintRow("bytes of the first frame", all, &Figures::firstFrameBytes, "");
    PrintRow("bytes for one Down", all, &Figures::downBytes, "under 100, fewer than dialog");
    PrintRow("idle CPU, main menu (%)", all, &Figures::idleCpuPercent, "under 1");
    const double helpIdle = HelpIdleCpuPercent(directory);
    std::printf("%-28s %12.1f   under 1\n", "idle CPU, help screen (%)", helpIdle);
    const double launch = LaunchRoundTripMs(directory);
    std::printf("%-28s %12.1f   under 2 (qbk, Enter to the restarted frame)\n", "launch round trip (ms)", launch);
    const double large = LargeDirectoryFirstFrameMs(directory);
    std::printf("%-28s %12.1f   under 300 (qbk beside 30,000 long host names)\n", "large directory frame (ms)", large);
    std::printf("\n");
    std::fflush(stdout);
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    const Figures& mine = all[0];
    if (!framesCompared)
        return false;
    for (const double figure : {mine.firstFrameMs, mine.escapeMs, mine.firstFrameBytes, mine.downBytes,
                                mine.idleCpuPercent, protocolEscape, helpIdle, launch, large})
        if (figure < 0)
            return false;
    return true;
}

// ---- The search lap, in process ----

void SearchLap(benchmark::State& state)
{
    char pattern[] = "/tmp/qbk-bench-search-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        state.SkipWithError("no temp directory");
        return;
    }
    const std::string directory = pattern;
    for (int m = 1; m <= 126; ++m) {
        std::vector<MenuEntryBytes> entries;
        for (int n = 1; n <= 200; ++n)
            entries.push_back({"Some program number " + std::to_string(n), 0});
        char name[16];
        std::snprintf(name, sizeof name, "M%03d", m);
        WriteHostFile(directory + "/" + name + ".MNU", MenuFileBytes(name, entries));
    }
    // Static, so that the installed backend still exists after this function returns.
    static ScriptedBackend host;
    InstallBackend(host);
    ResetAllState();
    ResetConsole();
    MapDrive('C', directory.c_str());
    // Drives count from 0 for A:, so 2 is the C: mapped just above.
    DosSetDrive(2);
    StartConsoleLayer();
    ScanMenuCatalogue();
    LoadMenu(shared.menuNames[1]);
    // Every entry reads Some program number and a figure, so the text matches none of them and no
    // hit can end the lap early.
    for (auto _ : state)
        SearchMenus(Text("NOT THERE"));
    state.counters["entries"] = 126 * 200;
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}
BENCHMARK(SearchLap)->Unit(benchmark::kMillisecond)->Iterations(5);

}   // namespace

int main(int argc, char** argv)
{
    // Runs before the library reads its arguments, so a benchmark filter does not skip the
    // comparison. A missing figure does not stop the search lap either; it only turns the exit
    // status to 1.
    const bool measured = CompareWholeProcesses();
    if (!measured)
        std::fprintf(stderr, "shell_bench: some figure of qbkshell could not be taken (-1 above)\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return measured ? 0 : 1;
}
