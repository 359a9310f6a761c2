// qbk --export and --import as an administrator runs them: the real starter,
// no terminal anywhere, on the demo menus.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/change_check.h"
#include "support/demo_menus.h"
#include "support/menu_bytes.h"

namespace
{

class TextFormEndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qbk-text-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        top = pattern;
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(top, ignored);
    }

    // qbk with arguments in directory, standard input, output and error no
    // terminal; returns the exit code, with what it wrote in out and err.
    int Qbk(const std::string& directory, const std::string& arguments)
    {
        std::filesystem::create_directories(directory);
        const std::string command = "cd '" + directory + "' && env -u QBK_DRIVES '" QBK_BUILD_DIR "/qbk' " + arguments +
                                    " </dev/null >'" + top + "/out' 2>'" + top + "/err'";
        const int status = std::system(command.c_str());
        out = Read(top + "/out");
        err = Read(top + "/err");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static std::string Read(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    std::string top;
    std::string out;
    std::string err;
};

TEST_F(TextFormEndToEnd, ExportImportExportGivesTheSameText)
{
    ASSERT_TRUE(MakeDemoMenus(top + "/first"));
    ASSERT_EQ(Qbk(top + "/first", "--export"), 0) << err;
    const std::string text = out;
    ASSERT_NE(text.find("name = \"MAIN\""), std::string::npos);

    ASSERT_EQ(Qbk(top + "/first", "--export '" + top + "/menus.toml'"), 0) << err;
    EXPECT_EQ(Read(top + "/menus.toml"), text);
    ASSERT_EQ(Qbk(top + "/second", "--import '" + top + "/menus.toml'"), 0) << err;
    EXPECT_EQ(err, "");
    ASSERT_EQ(Qbk(top + "/second", "--export"), 0) << err;
    EXPECT_EQ(out, text);
    // Both directories are compacted stores behind the same menus, byte for byte.
    DirectorySnapshot first = SnapshotDirectory(top + "/first");
    first.erase("NOTES.TXT");
    first.erase(".qbk-demo");
    EXPECT_EQ(SnapshotDirectory(top + "/second"), first);
}

TEST_F(TextFormEndToEnd, AFaultyFileIsRefusedWithExitCode2AndNothingWritten)
{
    ASSERT_TRUE(MakeDemoMenus(top + "/menus"));
    const DirectorySnapshot before = SnapshotDirectory(top + "/menus");
    std::ofstream(top + "/bad.toml") << "[[menu]]\nname = \"MAIN\"\ntitle = \"Fine\"\n"
                                        "[[menu.entry]]\ndescription = \"Fine\"\nrun = [\" ok\"]\n"
                                        "[[menu]]\nname = \"TWO\"\ntitle = \"T\"\nextra = true\n";
    EXPECT_EQ(Qbk(top + "/menus", "--import ../bad.toml"), 2);
    EXPECT_EQ(err, "../bad.toml:10:1: unknown key \"extra\" in a menu\n");
    EXPECT_EQ(SnapshotDirectory(top + "/menus"), before);

    EXPECT_EQ(Qbk(top + "/menus", "--import ../missing.toml"), 2);
    EXPECT_EQ(err, "qbk: cannot read ../missing.toml: No such file or directory\n");
    EXPECT_EQ(Qbk(top + "/menus", "--import"), 2);
    EXPECT_EQ(err, "qbk: --import takes one FILE\n");
    EXPECT_EQ(SnapshotDirectory(top + "/menus"), before);
}

// Another shell holds the lock for long (stopped while it saves): the import
// says on stderr what it waits for, and Ctrl+C ends it with nothing written.
TEST_F(TextFormEndToEnd, AnImportThatWaitsForAnotherShellSaysSoAndCtrlCEndsItWithNothingWritten)
{
    ASSERT_TRUE(MakeDemoMenus(top + "/first"));
    ASSERT_EQ(Qbk(top + "/first", "--export '" + top + "/menus.toml'"), 0) << err;
    const std::string second = top + "/second";
    std::filesystem::create_directories(second);
    const int lock = open(second.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);

    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    std::fflush(stdout);
    const pid_t importer = fork();
    if (importer == 0) {
        dup2(errors[1], 2);
        close(errors[0]);
        if (chdir(second.c_str()) != 0)
            _exit(99);
        unsetenv("QBK_DRIVES");
        signal(SIGINT, SIG_DFL);
        const std::string file = top + "/menus.toml";
        execl(QBK_BUILD_DIR "/qbk", "qbk", "--import", file.c_str(), static_cast<char*>(nullptr));
        _exit(98);
    }
    close(errors[1]);
    std::string heard;
    const std::string told = "qbk: waiting for another shell to finish saving a change (Ctrl+C stops)\n";
    char buffer[256];
    while (heard.find('\n') == std::string::npos) {
        pollfd ready = {errors[0], POLLIN, 0};
        if (poll(&ready, 1, 60000) != 1)
            break;
        const ssize_t got = read(errors[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        heard.append(buffer, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(heard, told);
    kill(importer, SIGINT);
    int status = 0;
    waitpid(importer, &status, 0);
    close(errors[0]);
    close(lock);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    EXPECT_TRUE(SnapshotDirectory(second).empty());
    EXPECT_FALSE(HasChangeLeftovers(second));
}

// An export beside a shell stopped with its decided change half in place: it
// does not wait, and its text is of the decided change.
TEST_F(TextFormEndToEnd, AnExportReadsAStoppedShellsDecidedChangeWithoutWaiting)
{
    const std::string menus = top + "/menus";
    std::filesystem::create_directories(menus + "/.qbk-change");
    std::ofstream(menus + "/MAIN.MNU", std::ios::binary) << MenuFileBytes("Old", {});
    StoreBytes store;
    const std::int32_t offset = store.Add({" decided"});
    std::ofstream(menus + "/.qbk-change/S1", std::ios::binary) << MenuFileBytes("Decided", {{"Entry", offset}});
    std::ofstream(menus + "/.qbk-change/S2", std::ios::binary) << store.bytes;
    std::ofstream(menus + "/.qbk-change/COMMIT", std::ios::binary)
        << std::string("P/S1/MAIN.MNU") + '\0' + "P/S2/QBK72.DAT" + '\0' + "END" + '\0';
    const int lock = open(menus.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    // Bounded, so a reader that waits for the lock fails here instead of hanging.
    const std::string command = "cd '" + menus +
                                "' && env -u QBK_DRIVES timeout 60 '" QBK_BUILD_DIR "/qbk' --export </dev/null >'" +
                                top + "/out' 2>'" + top + "/err'";
    const int status = std::system(command.c_str());
    close(lock);
    out = Read(top + "/out");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << Read(top + "/err");
    EXPECT_NE(out.find("title = \"Decided\""), std::string::npos) << out;
    EXPECT_NE(out.find("run = [\" decided\"]"), std::string::npos) << out;
}

}   // namespace
