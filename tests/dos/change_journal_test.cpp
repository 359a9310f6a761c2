// The journal and its recovery against what a crash leaves and against what a
// careless or hostile neighbour on the menu directory can put there: a record
// is finished whole or dropped, anything else is moved aside whole, and
// nothing outside the menu directory is ever touched.
#include "dos/change_journal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dos/change_overlay.h"
#include "dos/dos.h"
#include "dos/drives.h"
#include "dos/runtime.h"
#include "machine/machine.h"
#include "menus/data_fixture.h"
#include "support/change_check.h"

namespace
{

namespace fs = std::filesystem;

// Every name below a directory, with the bytes of each file and the target of
// each link, to see that nothing in it changed.
std::map<std::string, std::string> Everything(const std::string& directory)
{
    std::map<std::string, std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(directory)) {
        const std::string name = fs::relative(item.path(), directory).string();
        if (item.is_symlink())
            found[name] = "-> " + fs::read_symlink(item.path()).string();
        else if (item.is_regular_file())
            found[name] = ReadHostFile(item.path().parent_path().string(), item.path().filename().string());
        else
            found[name] = item.is_directory() ? "(folder)" : "(other)";
    }
    return found;
}

class ChangeJournalTest : public DataTest
{
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        char pattern[] = "/tmp/qbk-elsewhere-XXXXXX";
        elsewhere = mkdtemp(pattern);
        ::WriteHostFile(elsewhere, "victim.txt", "not yours");
        WriteHostFile("MAIN.MNU", "old main");
        WriteHostFile("QBK72.DAT", "old store");
    }

    void TearDown() override
    {
        fs::remove_all(elsewhere);
        DataTest::TearDown();
    }

    std::string Folder() const { return HostPath(stagingFolderName); }

    // A staging folder as the journal leaves it once the record is safe: the
    // new main menu staged, the store to be erased.
    void LeaveDecidedChange(const std::string& record) const
    {
        fs::create_directory(Folder());
        ::WriteHostFile(Folder(), "S1", "new main");
        ::WriteHostFile(Folder(), "COMMIT", record);
    }

    static std::string RealRecord() { return RecordText({{'P', "S1", "MAIN.MNU"}, {'E', "", "QBK72.DAT"}}); }

    // Recovery set something aside: the menus are as they were, the leftover
    // is kept whole under its new name, and nothing outside changed.
    void ExpectSetAside(const Text& told, const std::map<std::string, std::string>& leftover) const
    {
        EXPECT_EQ(std::string(told.View()), ".qbk-change-1");
        EXPECT_EQ(ReadHostFile("MAIN.MNU"), "old main");
        EXPECT_EQ(ReadHostFile("QBK72.DAT"), "old store");
        EXPECT_FALSE(fs::exists(Folder(), ignored) || fs::is_symlink(Folder(), ignored));
        EXPECT_EQ(Everything(HostPath(".qbk-change-1")), leftover);
        EXPECT_EQ(Everything(elsewhere), (std::map<std::string, std::string>{{"victim.txt", "not yours"}}));
    }

    std::string elsewhere;
    mutable std::error_code ignored;
};

TEST_F(ChangeJournalTest, EveryBeginningOfARecordIsDroppedAndOnlyTheWholeOneIsFinished)
{
    const std::string record = RealRecord();
    for (std::size_t length = 0; length <= record.size(); ++length) {
        SCOPED_TRACE("the first " + std::to_string(length) + " bytes of the record");
        std::vector<JournalStep> steps;
        EXPECT_EQ(ReadRecord(record.substr(0, length), steps),
                  length == record.size() ? RecordReading::whole : RecordReading::unfinished);

        WriteHostFile("MAIN.MNU", "old main");
        WriteHostFile("QBK72.DAT", "old store");
        LeaveDecidedChange(record.substr(0, length));
        EXPECT_TRUE(RecoverFileChange().IsEmpty());
        const bool whole = length == record.size();
        EXPECT_EQ(ReadHostFile("MAIN.MNU"), whole ? "new main" : "old main");
        EXPECT_EQ(HostFileExists("QBK72.DAT"), !whole);
        EXPECT_FALSE(HasChangeLeftovers(DriveDirectory()));
    }
}

// Each record here breaks one rule of what the journal writes; the second
// column is a beginning of a record, which breaks none yet.
TEST_F(ChangeJournalTest, ARecordTheJournalCouldNotHaveWrittenIsSetAsideWhole)
{
    using namespace std::string_literals;
    const std::string tooLong(256, 'A');
    const struct
    {
        const char* rule;
        std::string record;
    } cases[] = {
        {"an erase that climbs out", "E//../other/victim.txt\0END\0"s},
        {"a put that climbs out", "P/S1/../../victim.txt\0END\0"s},
        {"a name with a slash", "P/S1/MENUS/MAIN.MNU\0END\0"s},
        {"the directory itself", "E//.\0END\0"s},
        {"its parent", "E//..\0END\0"s},
        {"a control byte", "P/S1/MAIN\n.MNU\0END\0"s},
        {"a name longer than a host name", "P/S1/"s + tooLong + "\0END\0"s},
        {"an empty name", "E//\0END\0"s},
        {"the journal's own folder", "E//.qbk-change\0END\0"s},
        {"a staging name the journal never gives", "P/../MAIN.MNU/MAIN.MNU\0END\0"s},
        {"a staging name with a leading zero", "P/S01/MAIN.MNU\0END\0"s},
        {"an erase that names a staged file", "E/S1/MAIN.MNU\0END\0"s},
        {"a step of no kind", "X/S1/MAIN.MNU\0END\0"s},
        {"bytes after the end", "P/S1/MAIN.MNU\0END\0more"s},
        {"a record beyond the cap", "P/S1/MAIN.MNU\0"s + std::string(recordCap, 'x') + "\0END\0"s},
    };
    for (const auto& broken : cases) {
        SCOPED_TRACE(broken.rule);
        std::vector<JournalStep> steps;
        EXPECT_EQ(ReadRecord(broken.record, steps), RecordReading::foreign);
        LeaveDecidedChange(broken.record);
        const std::map<std::string, std::string> leftover = Everything(Folder());
        ExpectSetAside(RecoverFileChange(), leftover);
        // Told once: the next start finds nothing to tell.
        EXPECT_TRUE(RecoverFileChange().IsEmpty());
        fs::remove_all(HostPath(".qbk-change-1"));
    }
}

// What a neighbour can put where the journal looks: each stands in for the
// staging folder or for something in it.
TEST_F(ChangeJournalTest, AFolderOrRecordThatIsNotAPlainOneIsSetAsideWithoutBeingFollowed)
{
    const struct
    {
        const char* what;
        void (*make)(const std::string& folder, const std::string& elsewhere);
    } cases[] = {
        {"the folder a link to another directory",
         [](const std::string& folder, const std::string& elsewhere) {
             fs::create_directory_symlink(elsewhere, folder);
         }},
        {"the folder a plain file",
         [](const std::string& folder, const std::string&) {
             ::WriteHostFile(fs::path(folder).parent_path().string(), ".qbk-change", "a file");
         }},
        {"a folder inside it",
         [](const std::string& folder, const std::string&) {
             fs::create_directories(folder + "/S2");
             ::WriteHostFile(folder, "COMMIT", RealRecord());
             ::WriteHostFile(folder, "S1", "new main");
         }},
        {"a name the journal never writes",
         [](const std::string& folder, const std::string&) {
             fs::create_directory(folder);
             ::WriteHostFile(folder, "README", "hello");
         }},
        {"a staged file a link to a file outside",
         [](const std::string& folder, const std::string& elsewhere) {
             fs::create_directory(folder);
             fs::create_symlink(elsewhere + "/victim.txt", folder + "/S1");
             ::WriteHostFile(folder, "COMMIT", RealRecord());
         }},
        {"the record a FIFO",
         [](const std::string& folder, const std::string&) {
             fs::create_directory(folder);
             mkfifo((folder + "/COMMIT").c_str(), 0666);
         }},
        {"the record a link to an endless device",
         [](const std::string& folder, const std::string&) {
             fs::create_directory(folder);
             fs::create_symlink("/dev/zero", folder + "/COMMIT");
         }},
        {"the record a link to a record outside",
         [](const std::string& folder, const std::string& elsewhere) {
             fs::create_directory(folder);
             ::WriteHostFile(folder, "S1", "new main");
             ::WriteHostFile(elsewhere, "COMMIT", RealRecord());
             fs::create_symlink(elsewhere + "/COMMIT", folder + "/COMMIT");
         }},
    };
    for (const auto& hostile : cases) {
        SCOPED_TRACE(hostile.what);
        hostile.make(Folder(), elsewhere);
        const std::map<std::string, std::string> outside = Everything(elsewhere);
        std::map<std::string, std::string> leftover;
        if (fs::is_directory(fs::symlink_status(Folder())))
            leftover = Everything(Folder());
        const Text told = RecoverFileChange();
        EXPECT_EQ(std::string(told.View()), ".qbk-change-1");
        EXPECT_EQ(ReadHostFile("MAIN.MNU"), "old main");
        EXPECT_EQ(ReadHostFile("QBK72.DAT"), "old store");
        EXPECT_EQ(Everything(elsewhere), outside);
        EXPECT_TRUE(fs::exists(fs::symlink_status(HostPath(".qbk-change-1"))));
        if (!leftover.empty()) {
            EXPECT_EQ(Everything(HostPath(".qbk-change-1")), leftover);
        }
        fs::remove_all(HostPath(".qbk-change-1"));
        fs::remove(elsewhere + "/COMMIT", ignored);
    }
}

TEST_F(ChangeJournalTest, AStepThatCanNeverBeCarriedOutIsSetAsideBeforeAnyStepIsTaken)
{
    // The erase is first in the record and could be done; the put after it never.
    fs::create_directory(HostPath("SUB"));
    LeaveDecidedChange(RecordText({{'E', "", "QBK72.DAT"}, {'P', "S1", "SUB"}}));
    const std::map<std::string, std::string> leftover = Everything(Folder());
    ExpectSetAside(RecoverFileChange(), leftover);

    // A second leftover goes beside the first, never over it.
    LeaveDecidedChange(RecordText({{'P', "S1", "SUB"}}));
    EXPECT_EQ(std::string(RecoverFileChange().View()), ".qbk-change-2");
    EXPECT_TRUE(fs::exists(HostPath(".qbk-change-1/COMMIT")));
    EXPECT_TRUE(fs::exists(HostPath(".qbk-change-2/COMMIT")));
}

TEST_F(ChangeJournalTest, AReaderFinishesADecidedChangeBeforeItReads)
{
    using namespace std::string_literals;
    LeaveDecidedChange(RealRecord());
    ByteFile file;
    AssignFile(file, Text("MAIN.MNU"));
    ASSERT_EQ(TryResetFile(file, accessRead), 0);
    std::string bytes;
    while (!IsAtEnd(file))
        bytes += static_cast<char>(ReadByte(file));
    CloseFile(file);
    EXPECT_EQ(bytes, "new main");
    EXPECT_FALSE(HostFileExists("QBK72.DAT"));
    EXPECT_FALSE(HasChangeLeftovers(DriveDirectory()));

    // A leftover recovery would move aside is not a reader's to move: it waits
    // untouched for the start-up, which tells the user.
    LeaveDecidedChange("E//../victim.txt\0END\0"s);
    const std::map<std::string, std::string> leftover = Everything(Folder());
    EXPECT_EQ(ReadHostFile("MAIN.MNU"), "new main");
    ASSERT_EQ(TryResetFile(file, accessRead), 0);
    CloseFile(file);
    EXPECT_EQ(Everything(Folder()), leftover);
    EXPECT_EQ(std::string(RecoverFileChange().View()), ".qbk-change-1");
    fs::remove_all(HostPath(".qbk-change-1"));

    // A listing is a reading too.
    WriteHostFile("QBK72.DAT", "old store");
    LeaveDecidedChange(RealRecord());
    DirRecord record = {};
    EXPECT_EQ(DosFindFirst(Text("QBK72.DAT"), attrAnything & ~attrVolumeLabel, record), dosFileNotFound);
    EXPECT_FALSE(HasChangeLeftovers(DriveDirectory()));
}

// A reader that finds a decided change while the shell that decided it still
// holds the lock (stopped while it puts the files in place) reads the change
// through its record at every step of it, and never waits for that shell.
TEST_F(ChangeJournalTest, AReaderReadsADecidedChangeThroughItsRecordWithoutWaiting)
{
    int ready[2];
    int go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    std::fflush(stdout);
    const pid_t holder = fork();
    if (holder == 0) {
        const int lock = open(DriveDirectory().c_str(), O_RDONLY | O_DIRECTORY);
        flock(lock, LOCK_EX);
        LeaveDecidedChange(RealRecord());
        // Each step waits for the reader; a reader that waits for the lock
        // instead gets it only when this gives up, and the exit code tells.
        const std::function<void()> steps[] = {
            [] {},
            [this] { fs::rename(Folder() + "/S1", HostPath("MAIN.MNU")); },
            [this] { fs::remove(HostPath("QBK72.DAT")); },
        };
        for (const auto& step : steps) {
            step();
            char byte = 'r';
            (void)!write(ready[1], &byte, 1);
            pollfd wait = {go[0], POLLIN, 0};
            if (poll(&wait, 1, 60000) != 1 || read(go[0], &byte, 1) != 1)
                _exit(1);
        }
        fs::remove_all(Folder());
        _exit(0);
    }
    for (const char* step : {"record safe, nothing in place", "menu put in place", "store erased"}) {
        SCOPED_TRACE(step);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        ByteFile file;
        AssignFile(file, Text("MAIN.MNU"));
        std::string bytes = "(cannot open)";
        if (TryResetFile(file, accessRead) == 0) {
            bytes.clear();
            while (!IsAtEnd(file))
                bytes += static_cast<char>(ReadByte(file));
            CloseFile(file);
        }
        EXPECT_EQ(bytes, "new main");
        ByteFile store;
        AssignFile(store, Text("QBK72.DAT"));
        EXPECT_NE(TryResetFile(store, accessRead), 0) << "the change erases the store";
        std::string listed;
        DirRecord record;
        for (int code = DosFindFirst(Text("*.*"), 0, record); code == 0; code = DosFindNext(record))
            listed += std::string(DirName(record).View()) + "=" + std::to_string(DirSize(record)) + " ";
        EXPECT_EQ(listed, "MAIN.MNU=8 ");
        EXPECT_EQ(StampOfDosFile(Text("MAIN.MNU")).size, 8);
        EXPECT_FALSE(StampOfDosFile(Text("QBK72.DAT")).exists);
        ASSERT_EQ(write(go[1], "g", 1), 1);
    }
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the holder never had to let go";
    for (const int end : {ready[0], ready[1], go[0], go[1]})
        close(end);
}

// A finish that fails once the record is safe leaves the change to the next
// reader; the unit itself starts the next change from nothing.
TEST_F(ChangeJournalTest, AFailedFinishLeavesTheUnitAsIfNoChangeHadBeenOpened)
{
    OpenFileChange();
    int handle = 0;
    ASSERT_EQ(DosCreate(Text("NEW.MNU"), handle), 0);
    ASSERT_EQ(DosClose(handle), 0);
    // The staged file's flush, the folder's, the record and the folder again:
    // the first step of putting things in place fails.
    host.FailDosCallAfter(4, dosWriteFault);
    EXPECT_EQ(CloseFileChange(), dosWriteFault);
    EXPECT_FALSE(FileChangeIsOpen());
    EXPECT_TRUE(HasDecidedChange(DriveDirectory()));

    OpenFileChange();
    EXPECT_TRUE(HostFileExists("NEW.MNU")) << "the next change finishes the decided one first";
    ASSERT_EQ(DosCreate(Text("LATER.MNU"), handle), 0);
    ASSERT_EQ(DosClose(handle), 0);
    EXPECT_FALSE(HostFileExists("LATER.MNU")) << "the next change is staged";
    EXPECT_EQ(CloseFileChange(), 0);
    EXPECT_TRUE(HostFileExists("LATER.MNU"));
    EXPECT_FALSE(HasChangeLeftovers(DriveDirectory()));
}

TEST_F(ChangeJournalTest, AChangeThatWouldReplaceALinkWritesNothingAndNamesIt)
{
    fs::remove(HostPath("MAIN.MNU"));
    fs::create_directory(HostPath("SHARED"));
    ::WriteHostFile(HostPath("SHARED"), "MAIN.MNU", "shared main");
    fs::create_symlink("SHARED/MAIN.MNU", HostPath("MAIN.MNU"));
    const std::map<std::string, std::string> before = Everything(DriveDirectory());

    OpenFileChange();
    ByteFile file;
    AssignFile(file, Text("MAIN.MNU"));
    ResetFile(file, accessReadWrite);
    WriteBytes(file, "edited", 6);
    CloseFile(file);
    int handle = 0;
    ASSERT_EQ(DosCreate(Text("NEW.MNU"), handle), 0);
    ASSERT_EQ(DosClose(handle), 0);
    EXPECT_EQ(CloseFileChange(), 0);

    EXPECT_EQ(Everything(DriveDirectory()), before);
    EXPECT_EQ(std::string(TakeRefusedLink().View()), "MAIN.MNU");
    EXPECT_TRUE(TakeRefusedLink().IsEmpty());

    // Erasing or renaming it away is replacing it too.
    for (const bool erase : {true, false}) {
        OpenFileChange();
        if (erase)
            EXPECT_EQ(DosErase(Text("MAIN.MNU")), 0);
        else
            EXPECT_EQ(DosRename(Text("MAIN.MNU"), Text("OLD.MNU")), 0);
        EXPECT_EQ(CloseFileChange(), 0);
        EXPECT_EQ(Everything(DriveDirectory()), before);
        EXPECT_EQ(std::string(TakeRefusedLink().View()), "MAIN.MNU");
    }
}

TEST_F(ChangeJournalTest, AFullDiskWhileAFileIsStagedIsARunTimeErrorAndChangesNothing)
{
    WriteHostFile("MAIN.MNU", std::string(8192, 'm'));
    const std::map<std::string, std::string> before = Everything(DriveDirectory());
    const int status = RunChild([] {
        // A file may grow no further than 4 KiB from here: the copy into staging
        // meets the end of the disk half-way.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        OpenFileChange();
        ByteFile file;
        AssignFile(file, Text("MAIN.MNU"));
        // As a menu is opened for a change: a refusal would end the shell
        // with code 1, the code of a menu that cannot be opened.
        if (TryResetFile(file, accessReadWrite) != 0)
            ProgramExit(1);
        WriteBytes(file, "x", 1);
        CloseFile(file);
        EndFileChange();
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), dosWriteFault);
    EXPECT_EQ(Everything(DriveDirectory()), before);
}

}   // namespace
