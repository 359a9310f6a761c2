// The starter qbk run as its own process on a fixture with two drives, with a
// fake shell that leaves a given RN.BAT and exit code, and host programs that
// report their arguments and working directory.
#pragma once

#include "support/pty_terminal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteText(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

inline bool Exists(const std::string& path)
{
    struct stat status = {};
    return stat(path.c_str(), &status) == 0;
}

// DOS text: every line ended by CR LF.
inline std::string Batch(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

inline int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

struct StarterRun
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

class StarterTest : public testing::Test
{
protected:
    std::string root;       // the fixture's top, as the host names it without links
    std::string menus;      // drive C:
    std::string programs;   // drive D:
    std::string control;    // what drives the fake shell, and the reports
    std::string report;     // where every test program reports
    std::string runtime;    // XDG_RUNTIME_DIR, where qbk makes its private folder

    void SetUp() override
    {
        char pattern[] = "/tmp/qbk-starter-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        char* real = realpath(pattern, nullptr);
        ASSERT_NE(real, nullptr);
        root = real;
        std::free(real);
        menus = root + "/menus";
        programs = root + "/programs";
        control = root + "/control";
        report = control + "/report";
        runtime = root + "/run";
        for (const std::string& dir :
             {menus, menus + "/SUB", programs, programs + "/SUB", programs + "/SUB/DEEP", control, runtime})
            ASSERT_EQ(mkdir(dir.c_str(), 0755), 0) << dir;
    }

    void TearDown() override
    {
        const std::string command = "rm -rf '" + root + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    std::string drives;                         // QBK_DRIVES for qbk; the two drives above when empty
    std::vector<std::string> moreEnvironment;   // "NAME=value" for the program besides the fixture's
    // Nothing is left of qbk's private folders.
    bool RuntimeEmpty() const
    {
        const std::string leftovers = "ls -A '" + runtime + "' | grep -q . && exit 1; exit 0";
        return std::system(leftovers.c_str()) == 0;
    }

    std::string Mapping() const { return drives.empty() ? "C=" + menus + ":D=" + programs : drives; }

    // The fake shell's N-th run leaves batch as RN.BAT and ends with exitCode.
    void ShellRun(int run, const std::string& batch, int exitCode = 0)
    {
        WriteText(control + "/rn" + std::to_string(run) + ".bat", batch);
        if (exitCode != 0)
            WriteText(control + "/exit" + std::to_string(run), std::to_string(exitCode));
    }

    // A host script that reports like the fake_report program.
    void WriteReportingScript(const std::string& path, int exitCode = 0)
    {
        WriteText(path,
                  "#!/bin/sh\n"
                  "for a in \"$@\"; do printf '%s|' \"$a\"; done >> '" +
                      report +
                      "'\n"
                      "printf '@%s\\n' \"$(pwd -P)\" >> '" +
                      report +
                      "'\n"
                      "exit " +
                      std::to_string(exitCode) + "\n",
                  0755);
    }

    std::vector<std::string> ShellLog() const
    {
        std::vector<std::string> lines;
        std::istringstream in(ReadText(control + "/log"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Runs qbk in directory with the fixture's drives (or none) and waits for it.
    StarterRun RunQbk(const std::vector<std::string>& arguments, const std::string& directory, bool withMapping = true,
                      const std::string& program = QBK_BUILD_DIR "/qbk", bool shellFromEnvironment = true)
    {
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string entry = *variable;
            if (entry.rfind("QBK_", 0) != 0 && entry.rfind("FAKE_", 0) != 0 && entry.rfind("XDG_RUNTIME_DIR=", 0) != 0)
                environment.push_back(entry);
        }
        if (shellFromEnvironment)
            environment.push_back("QBK_SHELL=" QBK_BUILD_DIR "/fake_qbkshell");
        environment.push_back("XDG_RUNTIME_DIR=" + runtime);
        environment.push_back("FAKE_SHELL_DIR=" + control);
        environment.push_back("FAKE_REPORT_FILE=" + report);
        if (withMapping)
            environment.push_back("QBK_DRIVES=" + Mapping());
        environment.insert(environment.end(), moreEnvironment.begin(), moreEnvironment.end());

        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> argvTexts = {program};
        argvTexts.insert(argvTexts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& text : argvTexts)
            argv.push_back(text.data());
        argv.push_back(nullptr);

        const std::string outPath = control + "/stdout";
        const std::string errPath = control + "/stderr";
        const pid_t child = fork();
        if (child == 0) {
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int none = open("/dev/null", O_RDONLY);
            if (out < 0 || err < 0 || none < 0 || chdir(directory.c_str()) != 0)
                _exit(120);
            dup2(none, 0);
            dup2(out, 1);
            dup2(err, 2);
            execve(argv[0], argv.data(), envp.data());
            _exit(121);
        }
        StarterRun run;
        if (child < 0)
            return run;
        // A starter that never ends would hang the suite; give up on it after a long while.
        int status = 0;
        for (int waited = 0;; ++waited) {
            const pid_t done = waitpid(child, &status, WNOHANG);
            if (done == child)
                break;
            if (waited == 3000) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                ADD_FAILURE() << "qbk did not end";
                break;
            }
            usleep(10000);
        }
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = ReadText(outPath);
        run.err = ReadText(errPath);
        return run;
    }

    // Starts qbk in a pseudo-terminal on the fixture, in directory menus.
    bool StartInTerminal(PtyTerminal& terminal)
    {
        PtyOptions options;
        options.workingDirectory = menus;
        options.environment = {"QBK_SHELL=" QBK_BUILD_DIR "/fake_qbkshell", "FAKE_SHELL_DIR=" + control,
                               "FAKE_REPORT_FILE=" + report, "QBK_DRIVES=" + Mapping(), "XDG_RUNTIME_DIR=" + runtime};
        return terminal.Start(QBK_BUILD_DIR "/qbk", {}, options);
    }
};

inline constexpr char pausePrompt[] = "Press any key to continue . . .";

// The starter waits in a pause: its prompt is out and the terminal reads single keys unechoed.
inline bool IsPausing(const PtyTerminal& terminal, std::size_t since = 0)
{
    return terminal.Output().find(pausePrompt, since) != std::string::npos &&
           (terminal.LocalModeFlags() & (ICANON | ECHO)) == 0;
}
