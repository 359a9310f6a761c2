// The focus of this file: the run time's record and byte files, their error
// codes in the tested form, and the stop with its report in the checked form.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>

#include "platform/dos.h"
#include "platform/drives.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/standard_output.h"
#include "platform/dos_test_tree.h"
#include "support/machine_fixture.h"

namespace
{

// The record size the tests hand to AssignFile, and the size of the buffers that ReadRecord fills.
// The two must agree, as the file variable gets a plain pointer to the buffer.
constexpr int recordBytes = 50;

struct Record
{
    std::uint8_t bytes[recordBytes];
};

// One letter in every byte lets a test tell from any single byte which record it has.
Record RecordOf(char fill)
{
    Record record;
    std::memset(record.bytes, fill, sizeof record.bytes);
    return record;
}

class RuntimeTest : public MachineTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, so that the mapping of C: to this test's own tree is
        // the one that stays.
        MachineTest::SetUp();
        MapDrive('C', tree.root.c_str());
    }

    // The test framework builds a new fixture object for each test, so each starts with a tree of
    // its own.
    DosTestTree tree;
};

TEST_F(RuntimeTest, RecordFilesWorkInWholeRecordsAtThePosition)
{
    RecordFile file;
    AssignFile(file, "MAIN.MNU", recordBytes);
    ASSERT_EQ(TryRewriteFile(file), dosOk);
    for (char fill : {'A', 'B', 'C'}) {
        const Record record = RecordOf(fill);
        ASSERT_EQ(TryWriteRecord(file, &record), dosOk);
    }
    EXPECT_EQ(RecordCount(file), 3);
    // The writes moved the position along by one record each, without a seek.
    EXPECT_EQ(RecordPosition(file), 3);
    EXPECT_TRUE(IsAtEnd(file));
    // Records count from 0, so 1 is the second record, and reading it moves the position to 2.
    SeekRecord(file, 1);
    Record read = {};
    ReadRecord(file, &read);
    EXPECT_EQ(read.bytes[0], 'B');
    // The last byte shows that the whole record arrived and not just its start.
    EXPECT_EQ(read.bytes[recordBytes - 1], 'B');
    EXPECT_EQ(RecordPosition(file), 2);
    EXPECT_FALSE(IsAtEnd(file));
    CloseFile(file);
    EXPECT_EQ(tree.Content("MAIN.MNU"), std::string(50, 'A') + std::string(50, 'B') + std::string(50, 'C'));

    // A trailing part shorter than a record is not a record.
    tree.File("MAIN.MNU", tree.Content("MAIN.MNU") + std::string(20, 'Z'));
    // The file now has 170 bytes, which is 3 records and 20 bytes over.
    ResetFile(file);
    EXPECT_EQ(RecordCount(file), 3);
    // Seeking to the count itself is allowed and is the end of the file. A read there fails
    // although 20 bytes still follow.
    SeekRecord(file, 3);
    EXPECT_TRUE(IsAtEnd(file));
    EXPECT_EQ(TryReadRecord(file, &read), rtReadPastEnd);
    // A write past the end grows the file by whole records.
    SeekRecord(file, 5);
    // Position 5 lies two records past the end at 3. The write fills record 5, which makes the
    // count 6 with the gap counted in.
    const Record last = RecordOf('E');
    WriteRecord(file, &last);
    EXPECT_EQ(RecordCount(file), 6);
    CloseFile(file);
    // Closing twice is an error with a code of its own, not a silent success.
    EXPECT_EQ(TryCloseFile(file), rtNotOpen);
}

TEST_F(RuntimeTest, ByteFilesReadAndWriteSingleBytes)
{
    ByteFile store;
    AssignFile(store, "QBK72.DAT");
    RewriteFile(store);
    // The text is C, D, a backslash and two control bytes. The length 5 passed below leaves out
    // the terminating zero.
    const char text[] = "CD\\\x01\x02";
    WriteBytes(store, text, 5);
    WriteByte(store, 'X');
    EXPECT_EQ(ByteCount(store), 6);
    SeekByte(store, 3);
    EXPECT_EQ(ReadByte(store), 0x01);
    EXPECT_EQ(BytePosition(store), 4);
    char rest[8] = {};
    // Two bytes are left after position 4 and eight are asked for. The call reports the end, but
    // the short read still uses up those two, so the file then stands at its end.
    EXPECT_EQ(TryReadBytes(store, rest, 8), rtReadPastEnd);
    EXPECT_TRUE(IsAtEnd(store));
    std::uint8_t value = 0;
    EXPECT_EQ(TryReadByte(store, value), rtReadPastEnd);
    CloseFile(store);

    ByteFile again;
    // The lower-case name must find the file that was created in upper case.
    AssignFile(again, "qbk72.dat");
    ResetFile(again);
    EXPECT_EQ(ByteCount(again), 6);
    EXPECT_EQ(ReadByte(again), 'C');
    CloseFile(again);
    // Renaming and erasing are done on the closed file. The rename also updates the name in the
    // file variable, which is why the erase below hits OLD.DAT.
    RenameFile(again, "OLD.DAT");
    EXPECT_EQ(again.name, Text("OLD.DAT"));
    EXPECT_EQ(tree.Names(), std::vector<std::string>{"OLD.DAT"});
    EraseFile(again);
    EXPECT_TRUE(tree.Names().empty());
    // The variable stays assigned after the erase, so opening it again reports a missing file and
    // not a missing assignment.
    EXPECT_EQ(TryResetFile(again), dosFileNotFound);
}

TEST_F(RuntimeTest, MisusedFilesGetTheRunTimesCodes)
{
    tree.File("DATA.DAT", std::string(100, 'x'));
    tree.File("LOCKED.MNU", std::string(50, 'x'), 0444);
    Record record = {};
    std::int32_t value = 0;

    // The codes follow the state of the file variable: first no name at all, then a name but not
    // open, then open for one direction only. Each operation must report the state before it looks
    // at its other arguments.
    RecordFile unassigned;
    EXPECT_EQ(TryResetFile(unassigned), rtNotAssigned);
    EXPECT_EQ(TryRewriteFile(unassigned), rtNotAssigned);
    EXPECT_EQ(TryReadRecord(unassigned, &record), rtNotAssigned);
    EXPECT_EQ(TryWriteRecord(unassigned, &record), rtNotAssigned);
    EXPECT_EQ(TrySeekRecord(unassigned, 0), rtNotAssigned);
    EXPECT_EQ(TryRecordCount(unassigned, value), rtNotAssigned);
    EXPECT_EQ(TryCloseFile(unassigned), rtNotAssigned);
    EXPECT_EQ(TryEraseFile(unassigned), rtNotAssigned);
    EXPECT_EQ(TryRenameFile(unassigned, "X.DAT"), rtNotAssigned);

    RecordFile closed;
    AssignFile(closed, "DATA.DAT", recordBytes);
    EXPECT_EQ(TryReadRecord(closed, &record), rtNotOpen);
    EXPECT_EQ(TryWriteRecord(closed, &record), rtNotOpen);
    EXPECT_EQ(TrySeekRecord(closed, 0), rtNotOpen);
    EXPECT_EQ(TryRecordCount(closed, value), rtNotOpen);
    EXPECT_EQ(TryRecordPosition(closed, value), rtNotOpen);
    EXPECT_EQ(TryCloseFile(closed), rtNotOpen);

    RecordFile oneWay;
    AssignFile(oneWay, "DATA.DAT", recordBytes);
    ASSERT_EQ(TryResetFile(oneWay, accessWrite), dosOk);
    EXPECT_EQ(TryReadRecord(oneWay, &record), rtNotOpenForInput);
    // This opens the file again without a close in between, and that must succeed and change the
    // access.
    ASSERT_EQ(TryResetFile(oneWay, accessRead), dosOk);
    EXPECT_EQ(TryWriteRecord(oneWay, &record), rtNotOpenForOutput);
    EXPECT_EQ(TryReadRecord(oneWay, &record), dosOk);
    ASSERT_EQ(TryCloseFile(oneWay), dosOk);

    struct OpenCase
    {
        const char* name;
        int code;
    };
    // A missing file and a missing directory on the way to it have different codes. LOCKED.MNU is
    // refused because an open without a stated access also asks to write; the read-only open
    // further down succeeds.
    constexpr OpenCase cases[] = {
        {"MISSING.DAT", dosFileNotFound},
        {"NODIR\\DATA.DAT", dosPathNotFound},
        {"LOCKED.MNU", dosAccessDenied},
        {"CON", dosAccessDenied},
        {"..\\DATA.DAT", dosPathNotFound},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordFile file;
        AssignFile(file, c.name, recordBytes);
        EXPECT_EQ(TryResetFile(file), c.code);
        // A failed open must leave no handle behind, or the variable would look open.
        EXPECT_EQ(file.handle, 0);
    }
    RecordFile locked;
    AssignFile(locked, "LOCKED.MNU", recordBytes);
    EXPECT_EQ(TryResetFile(locked, accessRead), dosOk);
    EXPECT_EQ(TryCloseFile(locked), dosOk);
}

// Exit procedures that leave a mark in standard output, chained as units chain them.
ExitProcedure savedBeforeFirst = nullptr;
// Each procedure has its own saved link, since one shared variable would lose the start of the
// chain when the second is installed.
ExitProcedure savedBeforeSecond = nullptr;

// Putting the saved procedure back is what carries the chain on: the stop then finds the one
// installed before this and runs it too.
void FirstExitProcedure()
{
    WriteLine("first unit ended");
    SetExitProcedure(savedBeforeFirst);
}

void SecondExitProcedure()
{
    WriteLine("second unit ended");
    SetExitProcedure(savedBeforeSecond);
}

TEST_F(RuntimeTest, AStopRunsTheExitChainThenReportsAndExitsWithTheCode)
{
    const ProgramResult result = RunProgram([] {
        // Each procedure saves the current one before it installs itself. The last one installed
        // therefore runs first, which the expected output shows.
        savedBeforeFirst = GetExitProcedure();
        SetExitProcedure(FirstExitProcedure);
        savedBeforeSecond = GetExitProcedure();
        SetExitProcedure(SecondExitProcedure);
        RecordFile file;
        AssignFile(file, "QBK72.DAT", 1);
        // No such file exists in the tree, so the checked open stops the program here with 2, the
        // code for a missing file.
        ResetFile(file);
        WriteLine("not reached");
    });
    EXPECT_EQ(result.exitCode, 2);
    // The report comes after the exit procedures and names the operation and the file.
    EXPECT_EQ(result.output, "second unit ended\r\nfirst unit ended\r\nRuntime error 2 at Reset QBK72.DAT.\r\n");
}

TEST_F(RuntimeTest, CheckedOperationsStopWithTheirCodeAndPlace)
{
    tree.File("SHORT.MNU", std::string(30, 'x'));
    // A file of 30 bytes opens without complaint but holds no whole record of 50, so it is the
    // read that stops. The dots are escaped because the expected text is a regular expression.
    EXPECT_EXIT(
        {
            RecordFile file;
            AssignFile(file, "SHORT.MNU", recordBytes);
            ResetFile(file);
            Record record;
            ReadRecord(file, &record);
        },
        testing::ExitedWithCode(100), "Runtime error 100 at Read SHORT\\.MNU\\.");
    // The file exists but was not opened before the read, hence 103 and not 100.
    EXPECT_EXIT(
        {
            ByteFile file;
            AssignFile(file, "SHORT.MNU");
            ReadByte(file);
        },
        testing::ExitedWithCode(103), "Runtime error 103 at Read SHORT\\.MNU\\.");
    // The pattern has four backslashes for one in the message: the compiler halves them, and the
    // regular expression halves them again.
    EXPECT_EXIT(ChangeDirectory("C:\\NOSUCH"), testing::ExitedWithCode(3), "Runtime error 3 at ChDir C:\\\\NOSUCH\\.");
    EXPECT_EXIT(
        {
            RecordFile file;
            AssignFile(file, "LOST.MNU", recordBytes);
            EraseFile(file);
        },
        testing::ExitedWithCode(2), "Runtime error 2 at Erase LOST\\.MNU\\.");
}

TEST_F(RuntimeTest, AFullDiskStopsAWriteWith101)
{
    const ProgramResult result = RunProgram([] {
        // A file-size limit stands in for a full disk: the host refuses the
        // bytes past it as it would on a full one.
        signal(SIGXFSZ, SIG_IGN);
        // Both the soft and the hard limit are 1000 bytes. With the signal ignored, a write at the
        // limit returns an error; by default the signal would end the process.
        const rlimit limit = {1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        ByteFile file;
        AssignFile(file, "FULL.DAT");
        RewriteFile(file);
        const std::string block(600, 'x');
        if (TryWriteBytes(file, block.data(), 600) == dosOk)
            WriteLine("first block written");
        // Only 400 of these 600 bytes fit, so the tested form returns the code and the program
        // goes on.
        if (TryWriteBytes(file, block.data(), 600) == rtDiskFull)
            WriteLine("second block refused");
        // The checked form of the same write stops the program with that code.
        WriteBytes(file, block.data(), 600);
    });
    EXPECT_EQ(result.exitCode, 101);
    EXPECT_EQ(result.output, "first block written\r\nsecond block refused\r\nRuntime error 101 at Write FULL.DAT.\r\n");
    // The refused block still left its first part on the disk: 600 + 400 bytes.
    EXPECT_EQ(tree.Content("FULL.DAT").size(), 1000u);
}

TEST_F(RuntimeTest, DirectoriesChangeWithTheirDrive)
{
    DosTestTree d;
    d.Directory("UTIL");
    tree.Directory("MENUS");
    MapDrive('D', d.root.c_str());
    ChangeDirectory("C:\\MENUS");
    EXPECT_EQ(GetDirectory(0), Text("C:\\MENUS"));
    ChangeDirectory("D:\\UTIL");
    // DosGetDrive counts from 0 for A:, so D: is 3. GetDirectory counts from 1 and takes 0 for the
    // current drive, so there 3 means C: and 17 means Q:.
    EXPECT_EQ(DosGetDrive(), 3);
    EXPECT_EQ(GetDirectory(0), Text("D:\\UTIL"));
    // Each drive keeps its own directory. C: is still in MENUS while D: is current, and naming the
    // drive alone returns to it.
    EXPECT_EQ(GetDirectory(3), Text("C:\\MENUS"));
    EXPECT_EQ(TryChangeDirectory("C:"), dosOk);   // the drive alone
    EXPECT_EQ(GetDirectory(0), Text("C:\\MENUS"));
    EXPECT_EQ(TryChangeDirectory("Q:\\"), dosInvalidDrive);
    EXPECT_EQ(TryChangeDirectory("D:\\NOSUCH"), dosPathNotFound);
    EXPECT_EQ(TryChangeDirectory(""), dosPathNotFound);
    EXPECT_EQ(GetDirectory(0), Text("C:\\MENUS"));   // failures change nothing
    // Asking for the directory of a drive that is not mapped gives its root and not an error.
    EXPECT_EQ(GetDirectory(17), Text("Q:\\"));
    // A path with a drive but no leading backslash starts from that drive's own directory, UTIL
    // here, so its parent is the root. The call also makes D: current.
    ChangeDirectory("D:..");
    EXPECT_EQ(GetDirectory(0), Text("D:\\"));
}

}  // namespace
