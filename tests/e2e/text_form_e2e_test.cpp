// qbk --export and --import as an administrator runs them: the real starter,
// no terminal anywhere, on the demo menus.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
        // mkdtemp writes the unique name over the six X's, so this must be a writable array, not a
        // pointer to a literal.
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
        // The cd lets arguments use relative paths. Arguments go in unquoted so that one string
        // can carry several words; callers quote paths themselves.
        const std::string command = "cd '" + directory + "' && env -u QBK_DRIVES '" QBK_BUILD_DIR "/qbk' " + arguments +
                                    " </dev/null >'" + top + "/out' 2>'" + top + "/err'";
        const int status = std::system(command.c_str());
        out = Read(top + "/out");
        err = Read(top + "/err");
        // A status of 512 gives 2; a shell ended by a signal gives -1, which no exit code can
        // equal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // A shell command line in directory, its standard error in err; returns its exit code.
    int Shell(const std::string& directory, const std::string& command)
    {
        const std::string line = "cd '" + directory + "' && unset QBK_DRIVES; export QBK='" QBK_BUILD_DIR "/qbk'; " +
                                 command + " 2>'" + top + "/err'";
        const int status = std::system(line.c_str());
        err = Read(top + "/err");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static std::string Read(const std::string& path)
    {
        // A file that cannot be opened reads as an empty string.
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
    // The temporary stream closes at the end of this statement, so the text is on disk before qbk
    // runs.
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

// Standard output that takes nothing, or is not there, is an error told in one
// line; a reader that stops early is not.
TEST_F(TextFormEndToEnd, ExportToStandardOutputChecksEveryWrite)
{
    ASSERT_TRUE(MakeDemoMenus(top + "/menus"));
    struct Case
    {
        const char* redirect;
        int code;
        const char* told;
    };
    for (const Case& c : {Case{">/dev/full", 1, "qbk: cannot write standard output: No space left on device\n"},
                          Case{">&-", 1, "qbk: cannot write standard output: Bad file descriptor\n"}}) {
        SCOPED_TRACE(c.redirect);
        EXPECT_EQ(Shell(top + "/menus", "\"$QBK\" --export " + std::string(c.redirect)), c.code);
        EXPECT_EQ(err, c.told);
    }
    // More text than a pipe holds, so that the export meets the closed pipe.
    std::string text;
    for (int m = 0; m < 40; ++m) {
        text += "[[menu]]\nname = \"M" + std::to_string(m) + "\"\ntitle = \"T\"\n";
        for (int e = 0; e < 20; ++e)
            text += "[[menu.entry]]\ndescription = \"" + std::string(45, 'd') + "\"\nrun = [\"" +
                    std::string(140, 'r') + "\"]\n";
    }
    std::ofstream(top + "/big.toml") << text;
    ASSERT_EQ(Qbk(top + "/big", "--import ../big.toml"), 0) << err;
    EXPECT_EQ(Shell(top + "/big", "{ \"$QBK\" --export; echo $? >../code; } | head -c 10 >/dev/null"), 0);
    EXPECT_EQ(err, "");
    EXPECT_EQ(Read(top + "/code"), "1\n");
}

// FILE holds the old text or the new: the new one is renamed over it, and a
// link's target is replaced with the link kept, each with its permissions.
TEST_F(TextFormEndToEnd, ExportToAFileReplacesItWholeAndFollowsALink)
{
    ASSERT_TRUE(MakeDemoMenus(top + "/menus"));
    ASSERT_EQ(Qbk(top + "/menus", "--export"), 0);
    const std::string text = out;
    std::ofstream(top + "/menus.toml") << "old";
    chmod((top + "/menus.toml").c_str(), 0640);
    struct stat before = {};
    ASSERT_EQ(stat((top + "/menus.toml").c_str(), &before), 0);
    ASSERT_EQ(symlink("menus.toml", (top + "/link.toml").c_str()), 0);

    ASSERT_EQ(Qbk(top + "/menus", "--export ../link.toml"), 0) << err;
    EXPECT_EQ(Read(top + "/menus.toml"), text);
    EXPECT_TRUE(std::filesystem::is_symlink(top + "/link.toml"));
    struct stat after = {};
    ASSERT_EQ(stat((top + "/menus.toml").c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    // Nothing is left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& file : std::filesystem::directory_iterator(top))
        ++files;
    EXPECT_EQ(files, 5);   // menus, menus.toml, link.toml, out, err

    EXPECT_EQ(Qbk(top + "/menus", "--export ../no/such/dir.toml"), 1);
    EXPECT_EQ(err, "qbk: cannot write ../no/such/dir.toml: No such file or directory\n");
    EXPECT_EQ(Qbk(top + "/menus", "--export /dev/null"), 0) << err;
}

// What the menus cannot give or take ends with 1 and one line in words; a
// damaged menu file leaves the others exported.
TEST_F(TextFormEndToEnd, MenusThatCannotBeReadOrWrittenExitWith1AndSayWhy)
{
    ASSERT_TRUE(MakeDemoMenus(top + "/menus"));
    ASSERT_EQ(Qbk(top + "/menus", "--export '" + top + "/menus.toml'"), 0);
    std::filesystem::create_directories(top + "/store/QBK72.DAT");
    EXPECT_EQ(Qbk(top + "/store", "--import ../menus.toml"), 1);
    EXPECT_EQ(err, "qbk: cannot open QBK72.DAT: access denied\n");
    EXPECT_FALSE(std::filesystem::exists(top + "/store/MAIN.MNU"));
    EXPECT_FALSE(HasChangeLeftovers(top + "/store"));
    // The menus are exported without their runs, and the text imports.
    std::filesystem::copy_file(top + "/menus/MAIN.MNU", top + "/store/MAIN.MNU");
    EXPECT_EQ(Qbk(top + "/store", "--export '" + top + "/runless.toml'"), 1);
    EXPECT_EQ(err, "qbk: QBK72.DAT cannot be read (access denied): every run is left empty\n");
    EXPECT_NE(Read(top + "/runless.toml").find("name = \"MAIN\""), std::string::npos);
    EXPECT_EQ(Qbk(top + "/other", "--import ../runless.toml"), 0) << err;

    std::ofstream(top + "/menus/BROKEN.MNU").flush();
    EXPECT_EQ(Qbk(top + "/menus", "--export"), 1);
    EXPECT_EQ(err, "qbk: BROKEN.MNU is shorter than its title (0 bytes): the menu is left out\n");
    EXPECT_EQ(out, Read(top + "/menus.toml"));
    // --check tells the same, and counts what it could read.
    EXPECT_EQ(Qbk(top + "/menus", "--check ../menus.toml"), 1);
    EXPECT_EQ(err, "qbk: BROKEN.MNU is shorter than its title (0 bytes): the menu is left out\n");
    EXPECT_EQ(out.find(" menus: 0 new, 0 changed, "), 1u) << out;
}

// --check says what an import would do and writes nothing; an import that
// would change nothing touches no file.
TEST_F(TextFormEndToEnd, CheckSaysWhatAnImportWouldDoAndAnImportOfTheSameTextChangesNothing)
{
    ASSERT_TRUE(MakeDemoMenus(top + "/menus"));
    ASSERT_EQ(Qbk(top + "/menus", "--export '" + top + "/menus.toml'"), 0);
    std::ofstream(top + "/one.toml") << "[[menu]]\nname = \"MAIN\"\ntitle = \"Changed\"\n"
                                        "[[menu]]\nname = \"NEW\"\ntitle = \"New\"\n";
    const DirectorySnapshot before = SnapshotDirectory(top + "/menus");
    const int menuCount = static_cast<int>(std::count_if(before.begin(), before.end(), [](const auto& file) {
        return file.first.size() > 4 && file.first.substr(file.first.size() - 4) == ".MNU";
    }));
    ASSERT_GT(menuCount, 2);
    const std::string others = std::to_string(menuCount - 1);
    EXPECT_EQ(Qbk(top + "/menus", "--check ../one.toml"), 0) << err;
    EXPECT_EQ(out, "2 menus: 1 new, 1 changed, " + others + " left as they are\n");
    EXPECT_EQ(Qbk(top + "/menus", "--check --replace ../one.toml"), 0) << err;
    EXPECT_EQ(out, "2 menus: 1 new, 1 changed, 0 left as they are, " + others + " removed\n");
    EXPECT_EQ(Qbk(top + "/menus", "--check ../menus.toml"), 0) << err;
    EXPECT_EQ(out, std::to_string(menuCount) + " menus: 0 new, 0 changed, " + std::to_string(menuCount) +
                       " left as they are\n");
    std::ofstream(top + "/bad.toml") << "[[menu]]\nname = \"MAIN\"\n";
    EXPECT_EQ(Qbk(top + "/menus", "--check ../bad.toml"), 2);
    EXPECT_EQ(err, "../bad.toml:1:1: the menu has no title\n");
    EXPECT_EQ(SnapshotDirectory(top + "/menus"), before);

    struct stat main = {};
    ASSERT_EQ(stat((top + "/menus/MAIN.MNU").c_str(), &main), 0);
    EXPECT_EQ(Qbk(top + "/menus", "--import ../menus.toml"), 0) << err;
    EXPECT_EQ(out, "nothing to change\n");
    struct stat again = {};
    ASSERT_EQ(stat((top + "/menus/MAIN.MNU").c_str(), &again), 0);
    EXPECT_EQ(again.st_ino, main.st_ino);
    EXPECT_EQ(again.st_mtim.tv_nsec, main.st_mtim.tv_nsec);
    EXPECT_EQ(SnapshotDirectory(top + "/menus"), before);

    EXPECT_EQ(Qbk(top + "/menus", "--import --replace ../one.toml"), 0) << err;
    EXPECT_EQ(Qbk(top + "/menus", "--export"), 0);
    EXPECT_EQ(out, "[[menu]]\nname = \"MAIN\"\ntitle = \"Changed\"\n\n[[menu]]\nname = \"NEW\"\ntitle = \"New\"\n");
    EXPECT_EQ(std::filesystem::file_size(top + "/menus/QBK72.DAT"), 0u);
}

// A source that never ends is refused at its first byte 00, at once.
TEST_F(TextFormEndToEnd, AnEndlessTextIsRefusedEarly)
{
    EXPECT_EQ(Qbk(top + "/menus", "--import /dev/zero"), 2);
    EXPECT_EQ(err.rfind("/dev/zero:1:1: ", 0), 0u) << err;
}

// A leftover that recovery does not trust is set aside, as the shell does, and
// the one who runs the command hears of it on standard error.
TEST_F(TextFormEndToEnd, ALeftoverSetAsideIsToldOnStandardError)
{
    ASSERT_TRUE(MakeDemoMenus(top + "/menus"));
    ASSERT_EQ(Qbk(top + "/menus", "--export '" + top + "/menus.toml'"), 0);
    const std::string told = "qbk: an unfinished change was set aside, the menus are used as they are; it is kept in ";
    std::filesystem::create_directory(top + "/elsewhere");
    std::filesystem::create_directory_symlink(top + "/elsewhere", top + "/menus/.qbk-change");
    EXPECT_EQ(Qbk(top + "/menus", "--export"), 0);
    EXPECT_EQ(err, told + ".qbk-change-1\n");
    EXPECT_EQ(out, Read(top + "/menus.toml"));
    std::filesystem::create_directory_symlink(top + "/elsewhere", top + "/menus/.qbk-change");
    EXPECT_EQ(Qbk(top + "/menus", "--import ../menus.toml"), 0);
    EXPECT_EQ(err, told + ".qbk-change-2\n");
    EXPECT_EQ(out, "nothing to change\n");
    EXPECT_TRUE(std::filesystem::is_symlink(top + "/menus/.qbk-change-2"));
}

// On a full disk (a small file system of the test's own, where this machine
// lets a test mount one): an export leaves the old text whole, an import the
// old menus, and each says why in one line with exit code 1.
TEST_F(TextFormEndToEnd, OnAFullDiskTheOldTextAndTheOldMenusStay)
{
    if (getuid() != 0 || Shell(top, "unshare -m mount -t tmpfs -o size=64k tmpfs . 2>/dev/null") != 0)
        GTEST_SKIP() << "no file system of its own can be mounted here (needs root and unshare -m)";
    ASSERT_TRUE(MakeDemoMenus(top + "/menus"));
    ASSERT_EQ(Qbk(top + "/menus", "--export '" + top + "/menus.toml'"), 0);
    std::filesystem::create_directories(top + "/small");
    // Inside a mount of its own, so nothing outlives the script.
    std::ofstream(top + "/full-disk.sh")
        << "mount -t tmpfs -o size=256k tmpfs small || exit 99\n"
           "printf old >small/menus.toml\n"
           "mkdir small/menus\n"
           "dd if=/dev/zero of=small/fill bs=1k 2>/dev/null\n"
           "(cd menus && \"$QBK\" --export ../small/menus.toml; echo $? >../export-code) 2>export-err\n"
           "cat small/menus.toml >export-after\n"
           "(cd small/menus && \"$QBK\" --import ../../menus.toml; echo $? >../../import-code) 2>import-err\n"
           "ls -A small small/menus >listing\n";
    ASSERT_EQ(Shell(top, "unshare -m sh full-disk.sh"), 0) << err;
    EXPECT_EQ(Read(top + "/export-code"), "1\n");
    EXPECT_EQ(Read(top + "/export-err"), "qbk: cannot write ../small/menus.toml: No space left on device\n");
    EXPECT_EQ(Read(top + "/export-after"), "old");
    EXPECT_EQ(Read(top + "/import-code"), "1\n");
    const std::string told = Read(top + "/import-err");
    EXPECT_EQ(told.rfind("qbk: cannot write ", 0), 0u) << told;
    EXPECT_NE(told.find(": the disk is full\n"), std::string::npos) << told;
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    // Nothing but the old text, the filler and the empty menu directory.
    EXPECT_EQ(Read(top + "/listing"), "small:\nfill\nmenus\nmenus.toml\n\nsmall/menus:\n");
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
