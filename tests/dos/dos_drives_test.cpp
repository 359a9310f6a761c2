// The focus of this file: drives mapped to host directories, the current
// directory of each drive, the mapping from the environment, and the small
// services (disk size, clock, command line).
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/dos.h"
#include "dos/dos_test_tree.h"
#include "dos/drives.h"
#include "machine/text.h"
#include "shell/all_state.h"
#include "support/machine_fixture.h"

namespace
{

class DosDrivesTest : public MachineTest
{
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        MapDrive('C', c.root.c_str());
        MapDrive('D', d.root.c_str());
    }

    Text Current(int drive)
    {
        Text directory;
        EXPECT_EQ(DosGetCurrentDirectory(drive, directory), dosOk);
        return directory;
    }

    DosTestTree c;
    DosTestTree d;
};

TEST_F(DosDrivesTest, EachDriveKeepsItsOwnCurrentDirectory)
{
    c.Directory("MENUS");
    c.Directory("MENUS/OLD");
    c.Directory("My Documents");
    d.Directory("UTIL");
    d.File("UTIL/TOOL.COM", "tool");
    ASSERT_EQ(DosGetDrive(), 2);

    ASSERT_EQ(DosChangeDirectory("MENUS\\OLD"), dosOk);
    ASSERT_EQ(DosChangeDirectory("d:util"), dosOk);   // another drive's directory; the drive stays
    EXPECT_EQ(DosGetDrive(), 2);
    EXPECT_EQ(Current(0), Text("MENUS\\OLD"));
    EXPECT_EQ(Current(3), Text("MENUS\\OLD"));
    EXPECT_EQ(Current(4), Text("UTIL"));

    // A path with a drive but no backslash starts in that drive's current directory.
    int handle = 0;
    ASSERT_EQ(DosOpen("D:TOOL.COM", 0, handle), dosOk);
    EXPECT_EQ(DosClose(handle), dosOk);

    DosSetDrive(3);
    EXPECT_EQ(DosGetDrive(), 3);
    EXPECT_EQ(Current(0), Text("UTIL"));
    ASSERT_EQ(DosOpen("TOOL.COM", 0, handle), dosOk);
    EXPECT_EQ(DosClose(handle), dosOk);

    DosSetDrive(2);
    ASSERT_EQ(DosChangeDirectory(".."), dosOk);
    EXPECT_EQ(Current(0), Text("MENUS"));
    ASSERT_EQ(DosChangeDirectory("\\mydocu~1"), dosOk);   // an alias, in any case
    EXPECT_EQ(Current(0), Text("MYDOCU~1"));
    ASSERT_EQ(DosChangeDirectory("C:\\"), dosOk);
    EXPECT_EQ(Current(0), Text(""));
    EXPECT_EQ(DosChangeDirectory("NOSUCH"), dosPathNotFound);
    EXPECT_EQ(Current(0), Text(""));
}

TEST_F(DosDrivesTest, UnmappedDrivesAreAbsent)
{
    EXPECT_GT(DosDiskSize(3), 0);
    EXPECT_GT(DosDiskSize(0), 0);
    EXPECT_EQ(DosDiskSize(1), -1);
    EXPECT_EQ(DosDiskSize(26), -1);
    EXPECT_EQ(DosDiskSize(27), -1);
    MapDrive('F', (c.root + "/vanished").c_str());
    EXPECT_EQ(DosDiskSize(6), -1);   // mapped, but the host directory is not there

    Text directory;
    EXPECT_EQ(DosGetCurrentDirectory(17, directory), dosInvalidDrive);
    DosSetDrive(16);   // Q:
    EXPECT_EQ(DosGetDrive(), 2);
    EXPECT_EQ(DosChangeDirectory("Q:\\"), dosPathNotFound);
    MapDrive('D', nullptr);
    EXPECT_EQ(DosDiskSize(4), -1);
    EXPECT_FALSE(IsDriveMapped('d'));
}

// Changes the host's current directory and environment for one test, and puts them back.
class HostEnvironment
{
public:
    HostEnvironment()
    {
        char here[PATH_MAX];
        if (getcwd(here, sizeof here) != nullptr)
            savedDirectory = here;
        if (const char* value = std::getenv(driveMappingVariable)) {
            hadMapping = true;
            savedMapping = value;
        }
    }
    ~HostEnvironment()
    {
        if (chdir(savedDirectory.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << savedDirectory;
        if (hadMapping)
            setenv(driveMappingVariable, savedMapping.c_str(), 1);
        else
            unsetenv(driveMappingVariable);
    }

private:
    std::string savedDirectory;
    std::string savedMapping;
    bool hadMapping = false;
};

TEST_F(DosDrivesTest, TheMappingComesFromTheEnvironmentAndFollowsTheHostDirectory)
{
    HostEnvironment restore;
    c.Directory("SUB");
    c.Directory("SUB/Long Directory");
    d.Directory("odd:name");
    const std::string mapping = "C=" + c.root + ":D=" + d.Path("odd:name") + ":e=" + d.root;
    setenv(driveMappingVariable, mapping.c_str(), 1);
    ASSERT_EQ(chdir(c.Path("SUB/Long Directory").c_str()), 0);
    LoadDriveMapping();

    EXPECT_EQ(DriveMappingForEnvironment(), "C=" + c.root + ":D=" + d.Path("odd:name") + ":E=" + d.root);
    EXPECT_EQ(DosGetDrive(), 2);
    EXPECT_EQ(Current(0), Text("SUB\\LONGDI~1"));
    std::string host;
    ASSERT_EQ(CurrentHostDirectory(host), dosOk);
    EXPECT_EQ(host, c.Path("SUB/Long Directory"));

    // A host directory outside every drive: the first drive's root.
    ASSERT_EQ(chdir("/"), 0);
    setenv(driveMappingVariable, ("D=" + d.root).c_str(), 1);
    LoadDriveMapping();
    EXPECT_EQ(DosGetDrive(), 3);
    EXPECT_EQ(Current(0), Text(""));
    EXPECT_FALSE(IsDriveMapped('C'));
}

TEST_F(DosDrivesTest, WithoutTheVariableCIsTheHostDirectoryAndDAndEGiveTheHostsFiles)
{
    HostEnvironment restore;
    unsetenv(driveMappingVariable);
    ASSERT_EQ(chdir(c.root.c_str()), 0);
    LoadDriveMapping();
    std::string expected = "C=" + c.root + ":D=/";
    if (const char* home = std::getenv("HOME")) {
        char resolved[PATH_MAX];
        if (realpath(home, resolved) != nullptr)
            expected += std::string(":E=") + resolved;
    }
    EXPECT_EQ(DriveMappingForEnvironment(), expected);
    EXPECT_EQ(DosGetDrive(), 2);
    EXPECT_EQ(Current(0), Text(""));
    std::string host;
    ASSERT_EQ(ResolveDosPath("D:\\", host), dosOk);
    EXPECT_EQ(host, "/");
}

TEST_F(DosDrivesTest, TheClockIsTheHostsAndTheCommandLineIsKept)
{
    HostDateTime start;
    start.year = 2031;
    start.month = 2;
    start.day = 28;
    start.dayOfWeek = 5;
    start.hour = 23;
    start.minute = 59;
    start.second = 30;
    host.SetStartTime(start);
    int year = 0, month = 0, day = 0, dayOfWeek = 0, hour = 0, minute = 0, second = 0, hundredths = -1;
    DosGetDate(year, month, day, dayOfWeek);
    DosGetTime(hour, minute, second, hundredths);
    EXPECT_EQ((std::vector<int>{year, month, day, dayOfWeek, hour, minute, second}),
              (std::vector<int>{2031, 2, 28, 5, 23, 59, 30}));
    EXPECT_GE(hundredths, 0);
    EXPECT_LT(hundredths, 100);

    char program[] = "qbkshell";
    char first[] = " sales ";
    char second_[] = "more";
    char* argv[] = {program, first, second_, nullptr};
    SetCommandLine(3, argv);
    EXPECT_EQ(ParamCount(), 2);
    EXPECT_EQ(ParamStr(1), Text(" sales "));
    EXPECT_EQ(ParamStr(2), Text("more"));
    EXPECT_EQ(ParamStr(3), Text(""));
    SetCommandLine(1, argv);
    EXPECT_EQ(ParamCount(), 0);
    EXPECT_EQ(ParamStr(1), Text(""));
}

// A stamp tells one version of a file from the next, whatever the case of its
// host name, and sees it come, change, be replaced and go.
TEST_F(DosDrivesTest, AStampChangesWithEveryNewVersionOfAFileAndOnlyThen)
{
    for (const char* hostName : {"QBK72.DAT", "qbk72.dat"}) {
        SCOPED_TRACE(hostName);
        DosTestTree tree;
        MapDrive('C', tree.root.c_str());
        const Text dosName("QBK72.DAT");
        const HostFileStamp absent = StampOfDosFile(dosName);
        EXPECT_FALSE(absent.exists);
        EXPECT_EQ(StampOfDosFile(dosName), absent);

        tree.File(hostName, "one");
        const HostFileStamp first = StampOfDosFile(dosName);
        EXPECT_TRUE(first.exists);
        EXPECT_EQ(StampOfDosFile(dosName), first);
        chmod(tree.Path(hostName).c_str(), 0444);
        EXPECT_EQ(StampOfDosFile(dosName), first) << "permissions are not a new version";
        chmod(tree.Path(hostName).c_str(), 0644);

        tree.File(hostName, "one and two");
        const HostFileStamp written = StampOfDosFile(dosName);
        EXPECT_NE(written, first);

        // Replaced as a change puts its files in place: a new file renamed over it.
        tree.File("STAGED", "one and two");
        ASSERT_EQ(rename(tree.Path("STAGED").c_str(), tree.Path(hostName).c_str()), 0);
        const HostFileStamp replaced = StampOfDosFile(dosName);
        EXPECT_TRUE(replaced.exists);
        EXPECT_NE(replaced, written);

        ASSERT_EQ(unlink(tree.Path(hostName).c_str()), 0);
        EXPECT_FALSE(StampOfDosFile(dosName).exists);
    }
}

// A name found missing is taken as missing while its directory's time stays;
// the reset of all state forgets that, as it forgets every other state, so a
// test that follows never sees what one before it found.
TEST_F(DosDrivesTest, TheResetOfAllStateForgetsWhereStampsFoundNames)
{
    DosTestTree tree;
    MapDrive('C', tree.root.c_str());
    const Text dosName("ALPHA.MNU");
    ASSERT_FALSE(StampOfDosFile(dosName).exists);

    // The file comes while the directory keeps its time, as it can within one
    // tick of a coarse clock.
    struct stat before = {};
    ASSERT_EQ(stat(tree.root.c_str(), &before), 0);
    tree.File("alpha.mnu", "menu");
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, tree.root.c_str(), times, 0), 0);
    ASSERT_FALSE(StampOfDosFile(dosName).exists) << "the missing name is remembered";

    ResetAllState();
    MapDrive('C', tree.root.c_str());
    EXPECT_TRUE(StampOfDosFile(dosName).exists);
}

}   // namespace
