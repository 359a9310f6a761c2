// The focus of this file: the run time's record and byte files, their error
// codes in the tested form, and the stop with its report in the checked form.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>

#include "dos/dos.h"
#include "dos/dos_test_tree.h"
#include "dos/drives.h"
#include "dos/runtime.h"
#include "dos/standard_output.h"
#include "machine/machine.h"
#include "support/machine_fixture.h"

namespace
{

// Both the size of Record and the record size given to AssignFile, so one ReadRecord or
// WriteRecord moves exactly one Record. Several expectations spell the 50 out as a literal and
// must change with it.
constexpr int recordBytes = 50;

struct Record
{
    std::uint8_t bytes[recordBytes];
};

// Every byte gets the fill, so a check of the first and the last byte shows that a whole record
// was moved from the right place.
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
        MachineTest::SetUp();
        // The tree is a member of the fixture, so it exists before SetUp runs and its root can be
        // mapped here. Names without a drive in the tests below land in it.
        MapDrive('C', tree.root.c_str());
    }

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
    EXPECT_EQ(RecordPosition(file), 3);
    EXPECT_TRUE(IsAtEnd(file));
    // Records count from 0: seeking to 1 skips 'A', the read returns 'B' and leaves the position
    // at 2, with 'C' still ahead.
    SeekRecord(file, 1);
    Record read = {};
    ReadRecord(file, &read);
    EXPECT_EQ(read.bytes[0], 'B');
    EXPECT_EQ(read.bytes[recordBytes - 1], 'B');
    EXPECT_EQ(RecordPosition(file), 2);
    EXPECT_FALSE(IsAtEnd(file));
    CloseFile(file);
    // Compared only after the close, because written records may wait in the buffer until then.
    EXPECT_EQ(tree.Content("MAIN.MNU"), std::string(50, 'A') + std::string(50, 'B') + std::string(50, 'C'));

    // A trailing part shorter than a record is not a record.
    tree.File("MAIN.MNU", tree.Content("MAIN.MNU") + std::string(20, 'Z'));
    ResetFile(file);
    // The file now has 170 bytes: three records of 50 and 20 bytes over. The count rounds down,
    // and position 3 is the end although bytes remain there.
    EXPECT_EQ(RecordCount(file), 3);
    SeekRecord(file, 3);
    EXPECT_TRUE(IsAtEnd(file));
    EXPECT_EQ(TryReadRecord(file, &read), rtReadPastEnd);
    // A write past the end grows the file by whole records.
    SeekRecord(file, 5);
    const Record last = RecordOf('E');
    WriteRecord(file, &last);
    // Record 5 covers bytes 250 to 299, so the file has 300 bytes and six records. Records 3 and 4
    // are the gap, whose content is not checked here.
    EXPECT_EQ(RecordCount(file), 6);
    CloseFile(file);
    // A closed file keeps its name, so a second close gets rtNotOpen and not rtNotAssigned.
    EXPECT_EQ(TryCloseFile(file), rtNotOpen);
}

TEST_F(RuntimeTest, ByteFilesReadAndWriteSingleBytes)
{
    ByteFile store;
    AssignFile(store, "QBK72.DAT");
    RewriteFile(store);
    const char text[] = "CD\\\x01\x02";
    // The count of 5 leaves out the literal's terminating zero. With the 'X' the file has six
    // bytes, and offset 3 holds 0x01.
    WriteBytes(store, text, 5);
    WriteByte(store, 'X');
    EXPECT_EQ(ByteCount(store), 6);
    SeekByte(store, 3);
    EXPECT_EQ(ReadByte(store), 0x01);
    EXPECT_EQ(BytePosition(store), 4);
    char rest[8] = {};
    // Only two of the eight bytes asked for are left, 0x02 and 'X'. The short read is an error,
    // yet it moves the position to the end.
    EXPECT_EQ(TryReadBytes(store, rest, 8), rtReadPastEnd);
    EXPECT_TRUE(IsAtEnd(store));
    std::uint8_t value = 0;
    EXPECT_EQ(TryReadByte(store, value), rtReadPastEnd);
    CloseFile(store);

    ByteFile again;
    // The name differs from the one written only in its case and must find the same file.
    AssignFile(again, "qbk72.dat");
    ResetFile(again);
    EXPECT_EQ(ByteCount(again), 6);
    EXPECT_EQ(ReadByte(again), 'C');
    CloseFile(again);
    RenameFile(again, "OLD.DAT");
    // The rename also updates the name in the variable, which is why the erase below removes
    // OLD.DAT and the reset after it finds nothing.
    EXPECT_EQ(again.name, Text("OLD.DAT"));
    EXPECT_EQ(tree.Names(), std::vector<std::string>{"OLD.DAT"});
    EraseFile(again);
    EXPECT_TRUE(tree.Names().empty());
    EXPECT_EQ(TryResetFile(again), dosFileNotFound);
}

// The file as the program sees it, kept beside the run time's own: every
// mix of writes, reads, seeks and size questions must give what the plain file
// would, on the host too, while walking it costs a DOS call per sector.
TEST_F(RuntimeTest, BufferedByteFilesBehaveAsThePlainFile)
{
    // The model holds the bytes the file should have, and position the place it should be at. Each
    // branch below applies one operation to both, so a branch that changes only one of them makes
    // later steps fail.
    std::string model;
    std::int32_t position = 0;
    // A fixed seed makes each run walk the same steps, so the step number in a failure can be
    // reached again.
    std::uint32_t seed = 12345;
    // A linear congruential generator on wrapping unsigned arithmetic, giving 0 to below - 1. The
    // low eight bits are dropped because they repeat after short periods. A bound of 0 would
    // divide by zero.
    auto next = [&seed](std::uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    ByteFile file;
    AssignFile(file, "MIX.DAT");
    RewriteFile(file);
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        // Of 100 draws, 30 write, 30 read, 20 seek, 5 read one byte, 10 ask for size and position,
        // 2 write nothing and 3 close and reopen.
        const std::uint32_t operation = next(100);
        if (operation < 30) {
            // One write in eight has 513 to 1412 bytes, the others 1 to 120, so that small
            // buffered writes mix with large ones.
            const int count = static_cast<int>(next(8) == 0 ? 513 + next(900) : 1 + next(120));
            std::string bytes;
            for (int i = 0; i < count; ++i)
                bytes += static_cast<char>('a' + next(26));
            ASSERT_EQ(TryWriteBytes(file, bytes.data(), count), dosOk);
            // A seek may have left the position past the end, and the gap must then read as zeros:
            // with size 10, position 15 and 3 bytes written, the size becomes 18 and bytes 10 to
            // 14 are zero. Resizing first also keeps replace from throwing on a position beyond
            // the string.
            if (static_cast<std::size_t>(position) + count > model.size())
                model.resize(static_cast<std::size_t>(position) + count, '\0');
            model.replace(static_cast<std::size_t>(position), bytes.size(), bytes);
            position += count;
        } else if (operation < 60) {
            const int count = static_cast<int>(next(8) == 0 ? 4000 + next(900) : 1 + next(120));
            std::string bytes(static_cast<std::size_t>(count), '\0');
            const bool whole = static_cast<std::size_t>(position) + count <= model.size();
            ASSERT_EQ(TryReadBytes(file, bytes.data(), count), whole ? dosOk : rtReadPastEnd);
            if (whole) {
                ASSERT_EQ(bytes, model.substr(static_cast<std::size_t>(position), bytes.size()));
            }
            // A short read ends at the end of the file, even when it began beyond it: size 100,
            // position 110 and count 5 give min(115, 100) = 100, so the position moves back.
            position = std::min<std::int32_t>(position + count, static_cast<std::int32_t>(model.size()));
        } else if (operation < 80) {
            // Reaches up to 19 bytes past the end. The added 20 also keeps the bound above zero
            // while the model is empty.
            position = static_cast<std::int32_t>(next(static_cast<std::uint32_t>(model.size()) + 20));
            ASSERT_EQ(TrySeekByte(file, position), dosOk);
        } else if (operation < 85) {
            std::uint8_t value = 0;
            // Unlike the block read above, a failed read of one byte leaves the position where it
            // was, even past the end.
            const bool there = static_cast<std::size_t>(position) < model.size();
            ASSERT_EQ(IsAtEnd(file), !there);
            ASSERT_EQ(TryReadByte(file, value), there ? dosOk : rtReadPastEnd);
            if (there) {
                ASSERT_EQ(value, static_cast<std::uint8_t>(model[static_cast<std::size_t>(position++)]));
            }
        } else if (operation < 95) {
            ASSERT_EQ(ByteCount(file), static_cast<std::int32_t>(model.size()));
            ASSERT_EQ(BytePosition(file), position);
        } else if (operation < 97) {
            // A write of nothing cuts the file at the position, as DOS does.
            ASSERT_EQ(TryWriteBytes(file, "", 0), dosOk);
            // When the position lies past the end, the same empty write makes the file longer,
            // with zeros.
            model.resize(static_cast<std::size_t>(position), '\0');
        } else {
            CloseFile(file);
            ASSERT_EQ(tree.Content("MIX.DAT"), model);
            ResetFile(file);
            position = 0;
        }
    }
    CloseFile(file);
    EXPECT_EQ(tree.Content("MIX.DAT"), model);
    EXPECT_GT(model.size(), 2000u) << "the walk should have grown the file";
}

TEST_F(RuntimeTest, WalkingAFileCostsADosCallPerBlockNotPerByteOrRecord)
{
    std::string bytes;
    // The value goes up by 7 modulo 256, so any 256 neighbouring bytes all differ and a byte lost
    // or repeated where two blocks meet shows in the comparison.
    for (int i = 0; i < 10000; ++i)
        bytes += static_cast<char>(i * 7);
    tree.File("STORE.DAT", bytes);

    ByteFile store;
    AssignFile(store, "STORE.DAT");
    ResetFile(store);
    // Counted from after the reset, so opening is not included but closing is.
    int calls = host.DosCalls();
    std::string read;
    while (!IsAtEnd(store))
        read += static_cast<char>(ReadByte(store));
    CloseFile(store);
    EXPECT_EQ(read, bytes);
    // Three calls for each block read ahead and six to spare. The loop makes about 20,000 end
    // tests and reads, so a DOS call in each would go far over this.
    EXPECT_LE(host.DosCalls() - calls, 3 * 10000 / fileReadAheadBytes + 6);

    RecordFile menu;
    AssignFile(menu, "MENU.MNU", recordBytes);
    RewriteFile(menu);
    calls = host.DosCalls();
    for (int i = 0; i < 200; ++i) {
        const Record record = RecordOf(static_cast<char>('A' + i % 26));
        WriteRecord(menu, &record);
    }
    // The close belongs to the counted part, since it writes out what still waits.
    CloseFile(menu);
    EXPECT_LE(host.DosCalls() - calls, 200 * recordBytes / fileWriteBehindBytes + 3);
    ResetFile(menu);
    calls = host.DosCalls();
    const std::int32_t count = RecordCount(menu);
    for (int i = 0; i < count; ++i) {
        Record record = {};
        ReadRecord(menu, &record);
        ASSERT_EQ(record.bytes[recordBytes - 1], 'A' + i % 26) << i;
    }
    CloseFile(menu);
    EXPECT_EQ(count, 200);
    EXPECT_LE(host.DosCalls() - calls, 200 * recordBytes / fileReadAheadBytes + 6);
}

// Bytes that wait in the buffer when the disk fills up: the write is what
// failed, whichever later operation found out.
TEST_F(RuntimeTest, AFullDiskFoundAfterTheWriteIsStillTheWritesFailure)
{
    struct FullCase
    {
        const char* what;
        // A plain function pointer, so the programs in the table cannot capture anything and each
        // sets up its own file and data.
        void (*program)();
        int exitCode;
        const char* output;
        // Serves as the file-size limit and as the expected size: the bytes that fit must reach
        // the disk although the write fails.
        std::size_t written;
    };
    const FullCase cases[] = {
        {"small checked writes",
         [] {
             ByteFile file;
             AssignFile(file, "FULL.DAT");
             RewriteFile(file);
             const std::string block(100, 'x');
             for (int i = 0; i < 20; ++i)
                 WriteBytes(file, block.data(), 100);
             WriteLine("not reached");
         },
         101, "Runtime error 101 at Write FULL.DAT.\r\n", 1000},
        {"found by the close",
         [] {
             // 450 bytes against a limit of 300. The close finds the failure, but the report must
             // name Write.
             RecordFile file;
             AssignFile(file, "FULL.DAT", recordBytes);
             RewriteFile(file);
             const Record record = RecordOf('r');
             for (int i = 0; i < 9; ++i)
                 WriteRecord(file, &record);
             CloseFile(file);
             WriteLine("not reached");
         },
         101, "Runtime error 101 at Write FULL.DAT.\r\n", 300},
        {"tested close",
         [] {
             // Both writes return dosOk for 400 bytes against a limit of 300. The tested close
             // hands back the error and the program ends normally with code 0.
             ByteFile file;
             AssignFile(file, "FULL.DAT");
             RewriteFile(file);
             const std::string block(200, 'x');
             if (TryWriteBytes(file, block.data(), 200) == dosOk && TryWriteBytes(file, block.data(), 200) == dosOk)
                 WriteLine("taken");
             if (TryCloseFile(file) == rtDiskFull)
                 WriteLine("close says the disk is full");
         },
         0, "taken\r\nclose says the disk is full\r\n", 300},
    };
    for (const FullCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramResult result = RunProgram([&c] {
            // By default SIGXFSZ ends a process that writes past the limit. Ignored, it lets the
            // write fail with an error instead.
            signal(SIGXFSZ, SIG_IGN);
            // An unprivileged process cannot raise its hard limit again, so this belongs in the
            // callback and not in the test's own body.
            const rlimit limit = {c.written, c.written};
            setrlimit(RLIMIT_FSIZE, &limit);
            c.program();
        });
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.output, c.output);
        EXPECT_EQ(tree.Content("FULL.DAT").size(), c.written);
    }
}

TEST_F(RuntimeTest, MisusedFilesGetTheRunTimesCodes)
{
    tree.File("DATA.DAT", std::string(100, 'x'));
    tree.File("LOCKED.MNU", std::string(50, 'x'), 0444);
    Record record = {};
    std::int32_t value = 0;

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

    // DATA.DAT exists, so the code comes from the file not being open and not from a missing file.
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
    // Resets a file that is still open, now for reading, without a close in between.
    ASSERT_EQ(TryResetFile(oneWay, accessRead), dosOk);
    EXPECT_EQ(TryWriteRecord(oneWay, &record), rtNotOpenForOutput);
    EXPECT_EQ(TryReadRecord(oneWay, &record), dosOk);
    ASSERT_EQ(TryCloseFile(oneWay), dosOk);

    struct OpenCase
    {
        const char* name;
        int code;
    };
    constexpr OpenCase cases[] = {
        {"MISSING.DAT", dosFileNotFound}, {"NODIR\\DATA.DAT", dosPathNotFound}, {"LOCKED.MNU", dosAccessDenied},
        {"CON", dosAccessDenied},         {"..\\DATA.DAT", dosPathNotFound},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordFile file;
        AssignFile(file, c.name, recordBytes);
        EXPECT_EQ(TryResetFile(file), c.code);
        // A failed open must leave no handle behind in the variable.
        EXPECT_EQ(file.handle, 0);
    }
    RecordFile locked;
    AssignFile(locked, "LOCKED.MNU", recordBytes);
    EXPECT_EQ(TryResetFile(locked, accessRead), dosOk);
    EXPECT_EQ(TryCloseFile(locked), dosOk);
}

// Exit procedures that leave a mark in standard output, chained as units chain them.
ExitProcedure savedBeforeFirst = nullptr;
// The saved links are globals because exit procedures are plain functions and the program's lambda
// captures nothing.
ExitProcedure savedBeforeSecond = nullptr;

void FirstExitProcedure()
{
    WriteLine("first unit ended");
    SetExitProcedure(savedBeforeFirst);
}

void SecondExitProcedure()
{
    WriteLine("second unit ended");
    // Puts back the procedure installed before this one, which is how the stop comes to the first
    // unit's procedure next.
    SetExitProcedure(savedBeforeSecond);
}

TEST_F(RuntimeTest, AStopRunsTheExitChainThenReportsAndExitsWithTheCode)
{
    const ProgramResult result = RunProgram([] {
        // The old procedure has to be read before the new one is set, or the link to it is lost.
        // The last one installed runs first, as the expected output shows.
        savedBeforeFirst = GetExitProcedure();
        SetExitProcedure(FirstExitProcedure);
        savedBeforeSecond = GetExitProcedure();
        SetExitProcedure(SecondExitProcedure);
        RecordFile file;
        AssignFile(file, "QBK72.DAT", 1);
        ResetFile(file);
        WriteLine("not reached");
    });
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.output, "second unit ended\r\nfirst unit ended\r\nRuntime error 2 at Reset QBK72.DAT.\r\n");
}

TEST_F(RuntimeTest, CheckedOperationsStopWithTheirCodeAndPlace)
{
    // At 30 bytes the file opens but holds no whole record, so the failure comes from the read and
    // not from the reset.
    tree.File("SHORT.MNU", std::string(30, 'x'));
    EXPECT_EXIT(
        {
            RecordFile file;
            AssignFile(file, "SHORT.MNU", recordBytes);
            ResetFile(file);
            Record record;
            ReadRecord(file, &record);
        },
        testing::ExitedWithCode(100), "Runtime error 100 at Read SHORT\\.MNU\\.");
    // Assigned but never reset, so the read stops with 103, not open.
    EXPECT_EXIT(
        {
            ByteFile file;
            AssignFile(file, "SHORT.MNU");
            ReadByte(file);
        },
        testing::ExitedWithCode(103), "Runtime error 103 at Read SHORT\\.MNU\\.");
    // The last argument is a regular expression matched against the child's standard error, so
    // four backslashes in the source stand for one in the message.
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
        // The first 600 bytes fit. The second block would end at 1200, so 400 of its bytes are
        // stored and the call itself reports the full disk. The checked write after it stops the
        // program.
        const rlimit limit = {1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        ByteFile file;
        AssignFile(file, "FULL.DAT");
        RewriteFile(file);
        const std::string block(600, 'x');
        if (TryWriteBytes(file, block.data(), 600) == dosOk)
            WriteLine("first block written");
        if (TryWriteBytes(file, block.data(), 600) == rtDiskFull)
            WriteLine("second block refused");
        WriteBytes(file, block.data(), 600);
    });
    EXPECT_EQ(result.exitCode, 101);
    EXPECT_EQ(result.output, "first block written\r\nsecond block refused\r\nRuntime error 101 at Write FULL.DAT.\r\n");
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
    // DosGetDrive counts from 0, so D is 3. GetDirectory takes 0 for the current drive and counts
    // from 1, so there 3 is C and 17 is Q.
    EXPECT_EQ(DosGetDrive(), 3);
    EXPECT_EQ(GetDirectory(0), Text("D:\\UTIL"));
    EXPECT_EQ(GetDirectory(3), Text("C:\\MENUS"));
    EXPECT_EQ(TryChangeDirectory("C:"), dosOk);   // the drive alone
    // Each drive keeps its own directory, so going back to C alone returns to MENUS.
    EXPECT_EQ(GetDirectory(0), Text("C:\\MENUS"));
    EXPECT_EQ(TryChangeDirectory("Q:\\"), dosInvalidDrive);
    EXPECT_EQ(TryChangeDirectory("D:\\NOSUCH"), dosPathNotFound);
    EXPECT_EQ(TryChangeDirectory(""), dosPathNotFound);
    EXPECT_EQ(GetDirectory(0), Text("C:\\MENUS"));   // failures change nothing
    // Q is not mapped, yet asking for its directory gives the root and no error.
    EXPECT_EQ(GetDirectory(17), Text("Q:\\"));
    // The path is relative to D's own directory, UTIL, although C is current. The parent is D's
    // root, and D becomes the current drive.
    ChangeDirectory("D:..");
    EXPECT_EQ(GetDirectory(0), Text("D:\\"));
}

}   // namespace
