// The process store: reading lines with the 256-byte rule, turning steps into
// lines, appending a saved process, and the walk every reader makes.
#include "process/process_store.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "dos/runtime.h"
#include "menus/catalogue.h"
#include "menus/data_fixture.h"
#include "menus/menu_file.h"
#include "state/shared_state.h"
#include "support/change_check.h"

namespace
{

// Gives the tests both directions of the store format: one helper reads a store back with
// ReadStoreLine, one writes steps with WriteProcess into a fresh store, and one puts a menu on
// disk and in shared state, which SaveProcess needs because it changes a menu entry together with
// the store.
class ProcessStoreTest : public DataTest
{
protected:
    // Every line ReadStoreLine gives for the store until its position reaches the end.
    std::vector<std::string> ReadAllLines() const
    {
        std::vector<std::string> lines;
        ByteFile store;
        AssignFile(store, Text(processStoreName));
        ResetFile(store);
        // The end is tested before each read because ReadStoreLine stops the whole program with
        // runtime error 100 when nothing is left to read.
        while (!IsAtEnd(store))
            lines.emplace_back(ReadStoreLine(store).View());
        CloseFile(store);
        return lines;
    }

    // The bytes WriteProcess writes for steps (numbered from 1) into an empty store.
    std::string WrittenProcess(const std::vector<ProcessStep>& steps, bool reload) const
    {
        // WriteProcess takes steps from index 1, so steps[0] goes to numbered[1], slot 0 stays
        // unused and the array needs one extra place. A case may hold at most maxProcessSteps
        // steps.
        ProcessStep numbered[maxProcessSteps + 1];
        for (std::size_t i = 0; i < steps.size(); ++i)
            numbered[i + 1] = steps[i];
        ByteFile store;
        AssignFile(store, Text(processStoreName));
        RewriteFile(store);
        WriteProcess(store, numbered, static_cast<int>(steps.size()), reload);
        // The file has to be closed before ReadHostFile looks at it from the host side, so that
        // everything written is on disk.
        CloseFile(store);
        return ReadHostFile(processStoreName);
    }

    // A loaded menu MAIN with two entries, saved to disk.
    void LoadMainMenu()
    {
        // Each record takes 50 bytes and ends in the four-byte store offset. Entry 1 therefore
        // keeps its offset at byte 96 (50 + 46) and entry 2 at byte 146 (100 + 46), the places the
        // save tests read.
        WriteHostFile("MAIN.MNU", MenuRecord("Main") + MenuRecord("One", 0) + MenuRecord("Two", 7));
        ScanMenuCatalogue();
        LoadMenu(CurrentMenuName());
    }
};

TEST_F(ProcessStoreTest, LinesEndAtTheLineEndAndMarkersAreLinesToo)
{
    // The literal is split after the first \x01 because a hex escape swallows following hex
    // digits, and the C and D of "CD" would count as such. The length is 3 + 9 + 1 + 2 + 2 = 17
    // bytes.
    WriteHostFile(processStoreName, std::string("C:\x01"
                                                "CD \\UTIL\x01\x01\x04\x01\x02\x01",
                                                17));
    EXPECT_EQ(ReadAllLines(), (std::vector<std::string>{"C:", "CD \\UTIL", "", "\x04", "\x02"}));
}

TEST_F(ProcessStoreTest, ALineWithoutAnEndIsCutAfter256Bytes)
{
    std::string text;
    // The letters repeat every 26 bytes, so neighbouring bytes differ and a cut one place off
    // would show. Byte 255 is 'V' and is lost; the second line starts with 'W' at 256 and holds
    // 300 - 256 = 44 bytes.
    for (int i = 0; i < 300; ++i)
        text += static_cast<char>('A' + i % 26);
    WriteHostFile(processStoreName, text + "\x01");

    const std::vector<std::string> lines = ReadAllLines();

    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], text.substr(0, 255));   // the 256th byte is consumed and dropped
    EXPECT_EQ(lines[1], text.substr(256));
    EXPECT_EQ(lines[1].size(), 44u);
}

TEST_F(ProcessStoreTest, ReadingPastTheEndStopsWithRuntimeError100)
{
    WriteHostFile(processStoreName, "C:");
    ByteFile store;
    AssignFile(store, Text(processStoreName));
    ResetFile(store);
    // The runtime error ends the process, so EXPECT_EXIT runs the read in a child process and the
    // test itself goes on.
    EXPECT_EXIT(ReadStoreLine(store), testing::ExitedWithCode(100), "Runtime error 100 at");
}

TEST_F(ProcessStoreTest, StepsBecomeDriveDirectoryAndProgramLines)
{
    struct WriteCase
    {
        const char* what;
        std::vector<ProcessStep> steps;
        bool reload;
        std::string expected;
    };
    // A drive or CD line appears only where the step's directory differs from the one before. A
    // new drive needs its own CD line even for the same text, since DOS keeps a current directory
    // per drive. The space between program and arguments is written even if one is empty, hence "
    // DIR" and "P.EXE ". The \x04 line stands for reload off and precedes the end line \x02.
    const std::vector<WriteCase> cases = {
        {"two steps in one directory, reload off",
         {{"C:\\UTIL", "EDIT.COM", "README.TXT"}, {"C:\\UTIL", "", "DIR"}},
         false,
         "C:\x01"
         "CD \\UTIL\x01"
         "EDIT.COM README.TXT\x01"
         " DIR\x01"
         "\x04\x01\x02\x01"},
        {"another drive with the same directory text",
         {{"C:\\", "A.EXE", "x"}, {"D:\\", "B.EXE", "y"}},
         true,
         "C:\x01"
         "CD \\\x01"
         "A.EXE x\x01"
         "D:\x01"
         "CD \\\x01"
         "B.EXE y\x01"
         "\x02\x01"},
        {"another directory on the same drive",
         {{"C:\\A", "CALL GO.BAT", "1 2"}, {"C:\\B", "P.EXE", ""}, {"C:\\B", "Q.EXE", ""}},
         true,
         "C:\x01"
         "CD \\A\x01"
         "CALL GO.BAT 1 2\x01"
         "CD \\B\x01"
         "P.EXE \x01"
         "Q.EXE \x01"
         "\x02\x01"},
        {"no steps", {}, true, std::string("\x02\x01")},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WrittenProcess(c.steps, c.reload), c.expected);
    }
}

TEST_F(ProcessStoreTest, SavingIntoAMissingStoreCreatesItWithTheProcessAt0)
{
    LoadMainMenu();
    ProcessStep steps[2];
    steps[1] = {Text("C:\\"), Text("GO.EXE"), Text()};

    SaveProcess(2, steps, 1, true);

    EXPECT_EQ(ReadHostFile(processStoreName), std::string("C:\x01"
                                                          "CD \\\x01"
                                                          "GO.EXE \x01\x02\x01"));
    // Entry 2 started with offset 7, so the 0 here was set by the save and is not left over.
    EXPECT_EQ(ProcessOffset(shared.entries[2]), 0);
    const std::string menu = ReadHostFile("MAIN.MNU");
    ASSERT_EQ(menu.size(), 150u);
    EXPECT_EQ(LittleEndian32(menu, 146), 0);
    EXPECT_EQ(LittleEndian32(menu, 96), 0);
}

TEST_F(ProcessStoreTest, SavingIntoAnExistingStoreAppendsAndKeepsTheOldProcess)
{
    LoadMainMenu();
    const std::string old = std::string("CD\\\x01\x02\x01"
                                        "X:\x01\x02\x01");
    WriteHostFile(processStoreName, old);
    ProcessStep steps[2];
    steps[1] = {Text("D:\\GAMES"), Text("RUN.EXE"), Text("-f")};

    SaveProcess(1, steps, 1, false);

    EXPECT_EQ(ReadHostFile(processStoreName), old + "D:\x01"
                                                    "CD \\GAMES\x01"
                                                    "RUN.EXE -f\x01"
                                                    "\x04\x01\x02\x01");
    // The old processes take 6 and 5 bytes, so the new one starts at 11, the former length of the
    // store.
    EXPECT_EQ(ProcessOffset(shared.entries[1]), 11);
    EXPECT_EQ(LittleEndian32(ReadHostFile("MAIN.MNU"), 96), 11);
    // The other entry's offset must survive, as appending moves no existing process.
    EXPECT_EQ(LittleEndian32(ReadHostFile("MAIN.MNU"), 146), 7);
}

// A store that is there but may not be written is not a missing store: taking
// it for one would point the entry at offset 0, another entry's process.
TEST_F(ProcessStoreTest, AStoreThatCannotBeOpenedStopsTheSaveBeforeTheMenuChanges)
{
    LoadMainMenu();
    const std::string old = std::string("CD\\\x01\x02\x01"
                                        "X:\x01\x02\x01");
    WriteHostFile(processStoreName, old);
    ASSERT_EQ(chmod(HostPath(processStoreName).c_str(), 0444), 0);
    const std::string menu = ReadHostFile("MAIN.MNU");

    const ProgramResult result = RunProgram([] {
        ProcessStep steps[2];
        steps[1] = {Text("C:\\"), Text("GO.EXE"), Text()};
        SaveProcess(2, steps, 1, true);
    });

    EXPECT_EQ(result.exitCode, dosAccessDenied);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // output begins with the message.
    EXPECT_EQ(result.output.rfind("Runtime error 5 at ", 0), 0u) << result.output;
    EXPECT_EQ(ReadHostFile("MAIN.MNU"), menu);
    EXPECT_EQ(ReadHostFile(processStoreName), old);
}

// The menu is saved before the process is written; a crash or a failed write
// in between must not leave the entry pointing past the end of the store.
TEST_F(ProcessStoreTest, ASaveIsWholeOrNotAtAllWhereverItStops)
{
    // Entry Two and the other menu's entry share offset 13, the "X:" process, after 6 bytes for
    // the first process and 7 for "DEAD", which no entry points at.
    WriteHostFile("MAIN.MNU", MenuRecord("Main") + MenuRecord("One", 0) + MenuRecord("Two", 13));
    WriteHostFile("GAMES.MNU", MenuRecord("Games") + MenuRecord("Three", 13));
    WriteHostFile(processStoreName, std::string("CD\\\x01\x02\x01"
                                                "DEAD\x01\x02\x01"
                                                "X:\x01\x02\x01"));

    const FaultSweep sweep = SweepFileFaults(
        host, DriveDirectory(),
        [] {
            ScanMenuCatalogue();
            // The scan has to come first, since it fills the catalogue the row selects from. With
            // two menus on disk, row 2 is MAIN.
            shared.catalogueRow = 2;
            LoadMenu(CurrentMenuName());
        },
        [] {
            ProcessStep steps[2];
            steps[1] = {Text("C:\\"), Text("GO.EXE"), Text()};
            SaveProcess(1, steps, 1, true);
        });

    EXPECT_EQ(LittleEndian32(sweep.after.at("MAIN.MNU"), 96), 18);
    // The new process is 3 + 5 + 8 + 2 = 18 bytes and is added behind the old 18. The unreferenced
    // process is not squeezed out, so the offsets in both menus stay valid.
    EXPECT_EQ(sweep.after.at(processStoreName).size(), 18u + 18u);
    // Both counts must be above zero, otherwise the sweep would have seen only one of the two
    // allowed outcomes.
    EXPECT_GT(sweep.endedBefore, 0);
    EXPECT_GT(sweep.endedAfter, 0);
}

TEST_F(ProcessStoreTest, SavingWithoutStepsTouchesNothing)
{
    LoadMainMenu();
    const std::string menu = ReadHostFile("MAIN.MNU");
    ProcessStep steps[2];
    // The step is filled in, so it is the count of 0 that makes the save do nothing.
    steps[1] = {Text("C:\\"), Text("GO.EXE"), Text()};

    SaveProcess(1, steps, 0, true);

    EXPECT_FALSE(HostFileExists(processStoreName));
    EXPECT_EQ(ReadHostFile("MAIN.MNU"), menu);
    EXPECT_EQ(ProcessOffset(shared.entries[1]), 0);
}

TEST_F(ProcessStoreTest, TheWalkGivesCommandLinesAndTheReloadSetting)
{
    // A dead process first, then one with the no-reload line among its commands.
    WriteHostFile(processStoreName, "OLD\x01\x02\x01"
                                    "C:\x01\x04\x01"
                                    "CD \\\x01\x02\x01"
                                    "NEXT\x01\x02\x01");
    struct WalkCase
    {
        std::int32_t offset;
        std::vector<std::string> lines;
        bool reload;
    };
    // The processes start at 0, 6 and 18. In the second, the \x04 line turns reload off without
    // becoming a command line, although commands follow it.
    const std::vector<WalkCase> cases = {
        {0, {"OLD"}, true},
        {6, {"C:", "CD \\"}, false},
        {18, {"NEXT"}, true},
        {7, {":", "CD \\"}, false},   // not the start of a process: up to the next end line
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.offset);
        ProcessLines process;
        // Starting from the opposite value shows that the walk sets reload in both directions.
        process.reload = !c.reload;
        ASSERT_EQ(WalkProcess(Text(processStoreName), c.offset, process), 0);
        std::vector<std::string> lines;
        for (int i = 1; i <= process.lineCount; ++i)
            lines.emplace_back(process.lines[i].View());
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(process.reload, c.reload);
    }
}

TEST_F(ProcessStoreTest, TheWalkOfAMissingStoreReportsTheOpenError)
{
    ProcessLines process;
    // Stale values go in first, to show that the results are reset even if the store can't be
    // opened.
    process.lineCount = 3;
    process.reload = false;
    EXPECT_EQ(WalkProcess(Text(processStoreName), 0, process), dosFileNotFound);
    EXPECT_EQ(process.lineCount, 0);
    EXPECT_TRUE(process.reload);
}

TEST_F(ProcessStoreTest, TheWalkStopsWithError100WhenTheStoreEndsFirst)
{
    WriteHostFile(processStoreName, "C:\x01"
                                    "CD \\\x01");
    ProcessLines process;
    // The store is 8 bytes long: from 0 the lines run out before an end line, 8 is exactly the end
    // and 500 lies behind it.
    for (std::int32_t offset : {0, 8, 500}) {
        SCOPED_TRACE(offset);
        EXPECT_EXIT(WalkProcess(Text(processStoreName), offset, process), testing::ExitedWithCode(100),
                    "Runtime error 100 at");
    }
}

TEST_F(ProcessStoreTest, AWalkThatMayEndAtTheStoreEndKeepsWhatItReadThere)
{
    WriteHostFile(processStoreName, "GOOD\x01\x02\x01"
                                    "C:\x01"
                                    "\x04\x01"
                                    "CD \\UT");
    struct EndCase
    {
        std::int32_t offset;
        std::vector<std::string> lines;
        bool reload;
        bool cutShort;
    };
    // The store is 18 bytes long. The walk from 7 passes the \x04 line at 10, so reload is off;
    // the one from 16 starts after it, inside "CD \UT", and keeps reload on.
    const std::vector<EndCase> cases = {
        {0, {"GOOD"}, true, false},            // a whole process reads as ever
        {7, {"C:", "CD \\UT"}, false, true},   // the unended last line is kept
        {16, {"UT"}, true, true},
        {18, {}, true, true},    // exactly at the end
        {500, {}, true, true},   // behind it
        {-1, {}, true, true},    // before the start
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.offset);
        ProcessLines process;
        ASSERT_EQ(WalkProcess(Text(processStoreName), c.offset, process, StoreEnd::endsWalk), 0);
        std::vector<std::string> lines;
        for (int i = 1; i <= process.lineCount; ++i)
            lines.emplace_back(process.lines[i].View());
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(process.reload, c.reload);
        EXPECT_EQ(process.cutShort, c.cutShort);
    }
}

TEST_F(ProcessStoreTest, TheWalkKeepsTheFirst300LinesOfAnOverlongProcess)
{
    std::string bytes;
    for (int i = 1; i <= maxProcessLines + 5; ++i)
        bytes += "L" + std::to_string(i) + "\x01";
    WriteHostFile(processStoreName, bytes + "\x04\x01\x02\x01");

    ProcessLines process;
    ASSERT_EQ(WalkProcess(Text(processStoreName), 0, process), 0);

    EXPECT_EQ(process.lineCount, maxProcessLines);
    EXPECT_EQ(process.droppedCount, 5);
    EXPECT_EQ(process.lines[maxProcessLines], Text(("L" + std::to_string(maxProcessLines)).c_str()));
    // The \x04 line comes after the five dropped lines, so the walk must read on to the end line
    // even when its array is full.
    EXPECT_FALSE(process.reload);
}

}   // namespace
