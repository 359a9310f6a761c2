// Changes as one unit: staging that the change's own reads see, the commit,
// the drop on a run-time error, recovery after a crash at any file operation,
// and the lock that keeps a second shell out.
#include "dos/change_overlay.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/runtime.h"
#include "menus/data_fixture.h"
#include "support/change_check.h"

namespace
{

class DosChangeTest : public DataTest
{
protected:
    // What DOS lists for a pattern, in its order.
    static std::vector<std::string> Listed(const char* pattern)
    {
        std::vector<std::string> names;
        DirRecord record = {};
        for (int error = DosFindFirst(Text(pattern), attrAnything & ~attrVolumeLabel, record); error == 0;
             error = DosFindNext(record))
            names.emplace_back(DirName(record).View());
        return names;
    }

    // The whole file as DOS reads it.
    static std::string DosContent(const char* name)
    {
        ByteFile file;
        AssignFile(file, Text(name));
        if (TryResetFile(file, accessRead) != 0)
            return "(cannot open)";
        std::string bytes;
        while (!IsAtEnd(file))
            bytes += static_cast<char>(ReadByte(file));
        CloseFile(file);
        return bytes;
    }

    static void WriteDosFile(const char* name, const std::string& bytes)
    {
        ByteFile file;
        AssignFile(file, Text(name));
        RewriteFile(file);
        WriteBytes(file, bytes.data(), static_cast<int>(bytes.size()));
        CloseFile(file);
    }

    // The change every crash test makes: a file rewritten in place, one erased,
    // one made new, and the store replaced the way compaction replaces it (over
    // a store whose host name is in lower case).
    static void MakeTheChange()
    {
        ByteFile keep;
        AssignFile(keep, Text("KEEP.MNU"));
        ResetFile(keep);
        SeekByte(keep, 2);
        WriteBytes(keep, "XY", 2);
        CloseFile(keep);
        ByteFile gone;
        AssignFile(gone, Text("GONE.MNU"));
        EraseFile(gone);
        WriteDosFile("NEW.MNU", "new menu");
        WriteDosFile("TEMP.DAT", "new store");
        ByteFile store;
        AssignFile(store, Text("QBK72.DAT"));
        EraseFile(store);
        ByteFile temp;
        AssignFile(temp, Text("Temp.Dat"));
        RenameFile(temp, Text("QBK72.Dat"));
    }

    void WriteBefore()
    {
        WriteHostFile("KEEP.MNU", "keep menu");
        WriteHostFile("GONE.MNU", "gone menu");
        WriteHostFile("qbk72.dat", "old store");
        WriteHostFile("OTHER.TXT", "untouched");
    }

    static DirectorySnapshot After()
    {
        return {
            {"KEEP.MNU", "keXY menu"}, {"NEW.MNU", "new menu"}, {"QBK72.DAT", "new store"}, {"OTHER.TXT", "untouched"}};
    }
};

TEST_F(DosChangeTest, TheChangeSeesItsOwnFilesAndTheDiskSeesThemOnlyAfterTheClose)
{
    WriteBefore();
    const DirectorySnapshot before = SnapshotDirectory(DriveDirectory());

    OpenFileChange();
    MakeTheChange();
    EXPECT_EQ(SnapshotDirectory(DriveDirectory()), before);
    EXPECT_EQ(DosContent("KEEP.MNU"), "keXY menu");
    EXPECT_EQ(DosContent("QBK72.DAT"), "new store");
    EXPECT_EQ(DosContent("GONE.MNU"), "(cannot open)");
    EXPECT_EQ(DosContent("TEMP.DAT"), "(cannot open)");
    EXPECT_EQ(Listed("*.MNU"), (std::vector<std::string>{"KEEP.MNU", "NEW.MNU"}));
    EXPECT_EQ(Listed("*.*"), (std::vector<std::string>{"KEEP.MNU", "NEW.MNU", "OTHER.TXT", "QBK72.DAT"}));
    int handle = 0;
    EXPECT_EQ(DosRename(Text("KEEP.MNU"), Text("NEW.MNU")), dosAccessDenied);
    EXPECT_EQ(DosErase(Text("GONE.MNU")), dosFileNotFound);

    EXPECT_EQ(CloseFileChange(), 0);
    EXPECT_EQ(SnapshotDirectory(DriveDirectory()), After());
    EXPECT_FALSE(HasChangeLeftovers(DriveDirectory()));
    EXPECT_FALSE(FileChangeIsOpen());
    // Outside a change the services are the host's again.
    EXPECT_EQ(DosCreate(Text("LATER.TXT"), handle), 0);
    EXPECT_EQ(DosClose(handle), 0);
    EXPECT_TRUE(HostFileExists("LATER.TXT"));
}

TEST_F(DosChangeTest, OnlyTheOutermostCloseCommitsAndADropUndoesEveryLevel)
{
    WriteBefore();
    const DirectorySnapshot before = SnapshotDirectory(DriveDirectory());

    OpenFileChange();
    OpenFileChange();
    WriteDosFile("NEW.MNU", "new menu");
    EXPECT_EQ(CloseFileChange(), 0);
    EXPECT_FALSE(HostFileExists("NEW.MNU"));
    EXPECT_EQ(DosContent("NEW.MNU"), "new menu");
    EXPECT_EQ(CloseFileChange(), 0);
    EXPECT_EQ(ReadHostFile("NEW.MNU"), "new menu");

    OpenFileChange();
    OpenFileChange();
    MakeTheChange();
    DropFileChange();
    EXPECT_FALSE(FileChangeIsOpen());
    DirectorySnapshot expected = before;
    expected["NEW.MNU"] = "new menu";
    EXPECT_EQ(SnapshotDirectory(DriveDirectory()), expected);
    EXPECT_FALSE(HasChangeLeftovers(DriveDirectory()));
}

TEST_F(DosChangeTest, ReadOnlyFilesStayReadOnlyInsideAChange)
{
    WriteHostFile("LOCKED.MNU", "locked");
    chmod(HostPath("LOCKED.MNU").c_str(), 0444);
    OpenFileChange();
    int handle = 0;
    EXPECT_EQ(DosCreate(Text("LOCKED.MNU"), handle), dosAccessDenied);
    EXPECT_EQ(DosOpen(Text("LOCKED.MNU"), accessReadWrite, handle), dosAccessDenied);
    EXPECT_EQ(DosErase(Text("LOCKED.MNU")), dosAccessDenied);
    EXPECT_EQ(DosContent("LOCKED.MNU"), "locked");
    EXPECT_EQ(CloseFileChange(), 0);
    EXPECT_EQ(ReadHostFile("LOCKED.MNU"), "locked");
}

TEST_F(DosChangeTest, ARunTimeErrorInsideAChangeDropsIt)
{
    WriteBefore();
    const DirectorySnapshot before = SnapshotDirectory(DriveDirectory());
    const int status = RunChild([] {
        OpenFileChange();
        MakeTheChange();
        HaltWithRuntimeError(rtDiskFull, "Write QBK72.DAT");
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), rtDiskFull);
    EXPECT_EQ(SnapshotDirectory(DriveDirectory()), before);
    EXPECT_FALSE(HasChangeLeftovers(DriveDirectory()));
}

// For every n: the n-th file operation of the change (its own steps of the
// commit included) kills the process, or fails with a DOS error. After the
// recovery a start-up runs, the directory is as before or as after, whole.
TEST_F(DosChangeTest, ACrashOrAFailureAtAnyFileOperationLeavesBeforeOrAfter)
{
    WriteBefore();
    const DirectorySnapshot before = SnapshotDirectory(DriveDirectory());
    const DirectorySnapshot after = After();
    for (const bool kill : {true, false}) {
        int sawBefore = 0;
        int sawAfter = 0;
        for (int n = 1; n < 1000; ++n) {
            SCOPED_TRACE((kill ? "kill at operation " : "failure at operation ") + std::to_string(n));
            RestoreDirectory(DriveDirectory(), before);
            const int status = RunChild([&] {
                if (kill)
                    host.KillAtDosCall(n);
                else
                    host.FailDosCallAfter(n - 1, dosWriteFault);
                OpenFileChange();
                MakeTheChange();
                EndFileChange();
            });
            const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            const bool halted = WIFEXITED(status) && WEXITSTATUS(status) != 0;
            RecoverFileChange();
            const DirectorySnapshot found = SnapshotDirectory(DriveDirectory());
            EXPECT_TRUE(found == before || found == after) << "as before: " << DescribeDifference(before, found)
                                                           << "as after: " << DescribeDifference(after, found);
            EXPECT_FALSE(HasChangeLeftovers(DriveDirectory()));
            sawBefore += found == before;
            sawAfter += found == after;
            if (!killed && !halted)
                break;
        }
        // Both outcomes happen: early faults undo the change, late ones finish it.
        EXPECT_GT(sawBefore, 0);
        EXPECT_GT(sawAfter, 1);
    }
}

// On a FAT stick or an SMB share "qbk72.dat" and "QBK72.DAT" are one file: the
// store put in place under the one must not be erased under the other, not
// by the commit and not by a recovery that carries the steps out again.
TEST_F(DosChangeTest, OnAFileSystemThatIgnoresCaseNoChangeErasesWhatItPutInPlace)
{
    WriteBefore();
    host.disk.IgnoreCase(true);
    const FaultSweep sweep = SweepFileFaults(
        host, DriveDirectory(), [] {},
        [] {
            OpenFileChange();
            MakeTheChange();
            EndFileChange();
        });
    EXPECT_EQ(sweep.after, After());
    EXPECT_GT(sweep.powerCuts, 0);
}

TEST_F(DosChangeTest, ASecondShellWaitsForTheLockAndLeavesALiveChangeAlone)
{
    WriteBefore();
    int ready[2];
    int go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        close(go[1]);
        OpenFileChange();
        MakeTheChange();
        char byte = 'r';
        (void)!write(ready[1], &byte, 1);
        (void)!read(go[0], &byte, 1);
        EndFileChange();
        _exit(0);
    }
    close(ready[1]);
    close(go[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);

    const int directory = open(DriveDirectory().c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_NE(flock(directory, LOCK_EX | LOCK_NB), 0);
    // A shell starting now finds the live change's staging and must not drop it.
    RecoverFileChange();
    EXPECT_TRUE(HasChangeLeftovers(DriveDirectory()));

    byte = 'g';
    ASSERT_EQ(write(go[1], &byte, 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(flock(directory, LOCK_EX | LOCK_NB), 0);
    close(directory);
    close(ready[0]);
    close(go[1]);
    EXPECT_EQ(SnapshotDirectory(DriveDirectory()), After());
}

}   // namespace
