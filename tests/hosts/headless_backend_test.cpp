// The host of the commands without a screen: what DOS's standard output says
// reaches standard error, and a run-time error is told in words with exit code 1.
#include "hosts/headless_backend.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace
{

struct Ending
{
    std::string told;
    int exitCode = -1;
};

// What a child that writes output through the backend and ends with code leaves.
Ending EndWith(const std::string& output, int code)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        HeadlessBackend backend("qbk");
        backend.StandardOutput(output.data(), static_cast<int>(output.size()));
        backend.Exit(code);
    }
    close(pipeEnds[1]);
    Ending ending;
    char block[256];
    for (ssize_t count; (count = read(pipeEnds[0], block, sizeof block)) > 0;)
        ending.told.append(block, static_cast<std::size_t>(count));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ending.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ending;
}

TEST(HeadlessBackend, ARunTimeErrorIsToldInWordsAndEndsWithExitCode1)
{
    struct Case
    {
        std::string output;
        int code;
        std::string told;
        int exitCode;
    };
    const Case cases[] = {
        {"Runtime error 101 at Write MAIN.MNU.\r\n", 101, "qbk: cannot write MAIN.MNU: the disk is full\n", 1},
        {"Runtime error 5 at Rewrite QBK72.DAT.\r\n", 5, "qbk: cannot create QBK72.DAT: access denied\n", 1},
        {"Runtime error 29 at Commit change.\r\n", 29, "qbk: cannot commit change: a write failed\n", 1},
        {"Runtime error 100 at Read X.MNU.\r\n", 100, "qbk: cannot read X.MNU: it ends too soon\n", 1},
        {"plain words\r\n", 0, "plain words\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const Ending ending = EndWith(c.output, c.code);
        EXPECT_EQ(ending.told, c.told);
        EXPECT_EQ(ending.exitCode, c.exitCode);
    }
}

}   // namespace
