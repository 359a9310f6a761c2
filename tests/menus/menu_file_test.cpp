// Menu files between disk and the loaded menu: whole records only, the 200-entry
// room, the 45-character fields, and the end of the program when a menu cannot
// be opened.
#include "menus/menu_file.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "machine/machine.h"
#include "menus/data_fixture.h"
#include "state/shared_state.h"

namespace
{

// Tests here build a file as one string of 50-byte records: a length byte, 45 characters of text,
// then a 4-byte offset with its low byte first at position 46. The title is a record of the same
// shape, so entry n starts at byte 50 * n.
class MenuFileTest : public DataTest
{
protected:
    // A menu file with the title, count entries "Entry n" pointing at n * 10,
    // then tail extra bytes.
    std::string MenuBytes(const std::string& title, int count, int tail = 0) const
    {
        // The title's offset field gets a number that differs from the n * 10 of the entries, so a
        // title taken for an entry would show up in the offsets.
        std::string bytes = MenuRecord(title, 0x7F7F7F7F);
        for (int n = 1; n <= count; ++n)
            bytes += MenuRecord("Entry " + std::to_string(n), n * 10);
        bytes += std::string(static_cast<std::size_t>(tail), 'Z');
        return bytes;
    }
};

TEST_F(MenuFileTest, LoadsTheTitleAndEveryWholeRecordUpTo200)
{
    struct LoadCase
    {
        int records;
        int tail;
        int expectedEntries;
    };
    // With 3 records and a tail of 20 the file has 220 bytes: the title, three entries and a part
    // that must be dropped.
    constexpr LoadCase cases[] = {
        {0, 0, 0},    // a title and nothing else
        {3, 20, 3},   // a trailing part shorter than a record is no entry
        {200, 0, 200},
        {250, 49, 200},   // the room holds 200; the rest stays unread
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.records);
        ResetSharedState();
        shared.menuCount = 1;
        // These are leftovers of an earlier menu. The load must put the bar back on the first
        // entry and clear the tags, even tag 200 when the new menu has no entry at all.
        shared.entryRow = 7;
        shared.entryTop = 3;
        shared.tagged[2] = true;
        shared.tagged[200] = true;
        WriteHostFile("SALES.MNU", MenuBytes("Sales", c.records, c.tail));

        LoadMenu(Text("SALES"));

        EXPECT_EQ(shared.menuTitle, Text("Sales"));
        EXPECT_EQ(shared.entryCount, c.expectedEntries);
        if (c.expectedEntries > 0) {
            // Entries count from 1, so the last one sits at the index expectedEntries. For 250
            // records that is entry 200, with the offset 2000.
            const MenuEntry& last = shared.entries[c.expectedEntries];
            EXPECT_EQ(Description(last), Text(("Entry " + std::to_string(c.expectedEntries)).c_str()));
            EXPECT_EQ(ProcessOffset(last), c.expectedEntries * 10);
        }
        EXPECT_EQ(shared.entryRow, 1);
        EXPECT_EQ(shared.entryTop, 0);
        EXPECT_FALSE(shared.tagged[2]);
        EXPECT_FALSE(shared.tagged[200]);
    }
}

TEST_F(MenuFileTest, LoadWithoutMenusOnlyEmptiesTheList)
{
    // With a menu count of 0 the load sets the entry count to 0 and returns before it opens a file
    // or touches the row, the title and the tags.
    shared.menuCount = 0;
    shared.entryCount = 4;
    shared.entryRow = 3;
    shared.menuTitle = Text("Kept");
    shared.tagged[1] = true;

    LoadMenu(Text("MISSING"));   // would end the program if it were opened

    EXPECT_EQ(shared.entryCount, 0);
    EXPECT_EQ(shared.entryRow, 3);
    EXPECT_EQ(shared.menuTitle, Text("Kept"));
    EXPECT_TRUE(shared.tagged[1]);
}

TEST_F(MenuFileTest, OverlongLengthBytesReadAsTheFieldsFull45Characters)
{
    // Both texts fill their fields completely, so the length byte is the one thing out of range in
    // each record.
    std::string title = MenuRecord(std::string(45, 'T'), 0, 'x');
    title[0] = static_cast<char>(200);
    std::string entry = MenuRecord(std::string(45, 'D'), 99);
    // 46 is the first length past the field. Taken at its word it would pull the low byte of the
    // offset, 99, into the text.
    entry[0] = static_cast<char>(46);
    WriteHostFile("BAD.MNU", title + entry);
    shared.menuCount = 1;

    LoadMenu(Text("BAD"));

    EXPECT_EQ(shared.menuTitle, Text(std::string(45, 'T')));
    EXPECT_EQ(Description(shared.entries[1]), Text(std::string(45, 'D')));
    EXPECT_EQ(ProcessOffset(shared.entries[1]), 99);
}

TEST_F(MenuFileTest, SaveCutsTheTitleAt45AndLoadsBackTheSame)
{
    shared.menuCount = 1;
    shared.menuTitle = Text(std::string(60, 'a'));
    shared.entryCount = 2;
    SetDescription(shared.entries[1], Text("First"));
    SetProcessOffset(shared.entries[1], 0);
    SetDescription(shared.entries[2], Text("Second"));
    // A negative offset must survive the trip through the four bytes on disk.
    SetProcessOffset(shared.entries[2], -1);

    SaveMenu(Text("NEW"));

    const std::string bytes = ReadHostFile("NEW.MNU");
    // Title and two entries: 3 * 50 bytes.
    ASSERT_EQ(bytes.size(), 150u);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), 45);
    EXPECT_EQ(bytes.substr(1, 45), std::string(45, 'a'));
    // The title's own offset field is written as 0.
    EXPECT_EQ(LittleEndian32(bytes, 46), 0);
    // The literal is split because a hex escape takes in every hex digit that follows, and the F
    // of First is one.
    EXPECT_EQ(bytes.substr(50, 6), std::string("\x05"
                                               "First"));
    // Entry 2 starts at byte 100, so its offset is at 100 + 46.
    EXPECT_EQ(LittleEndian32(bytes, 146), -1);

    // Without the reset the checks below could pass on the values set by hand above.
    ResetSharedState();
    shared.menuCount = 1;
    LoadMenu(Text("NEW"));
    EXPECT_EQ(shared.menuTitle, Text(std::string(45, 'a')));
    EXPECT_EQ(shared.entryCount, 2);
    EXPECT_EQ(Description(shared.entries[2]), Text("Second"));
    EXPECT_EQ(ProcessOffset(shared.entries[2]), -1);
}

TEST_F(MenuFileTest, SaveOverALongerFileKeepsTheRecordsBehind)
{
    // The file has 251 records, 12550 bytes. The load takes the title and 200 entries, so the save
    // covers the first 10050 bytes and must leave the last 2500 in place.
    const std::string original = MenuBytes("Big", 250);
    WriteHostFile("BIG.MNU", original);
    shared.menuCount = 1;
    LoadMenu(Text("BIG"));
    SetDescription(shared.entries[1], Text("Changed"));

    SaveMenu(Text("BIG"));

    const std::string bytes = ReadHostFile("BIG.MNU");
    ASSERT_EQ(bytes.size(), original.size());
    EXPECT_EQ(bytes.substr(50, 50), MenuRecord("Changed", 10));
    // This spans entries 2 to 200, which are written again and must come out byte for byte as
    // read, and entries 201 to 250, which were not loaded.
    EXPECT_EQ(bytes.substr(100), original.substr(100));
}

TEST_F(MenuFileTest, AFileTooShortForItsTitleStopsWithReadPastEnd)
{
    WriteHostFile("EMPTY.MNU", "");
    shared.menuCount = 1;
    // The load runs in a child process, and the text is matched against what that child writes to
    // standard error.
    EXPECT_EXIT(LoadMenu(Text("EMPTY")), testing::ExitedWithCode(100), "Runtime error 100 at");
}

// The program ends with 1 on a clean light-grey screen and says nothing.
TEST_F(MenuFileTest, AMenuThatCannotBeOpenedEndsWithExitCode1AndNoOutput)
{
    // Reading needs no write access: a read-only menu opens (and so does not end the program).
    WriteHostFile("LOCKED.MNU", MenuBytes("Locked", 1));
    ASSERT_EQ(chmod(HostPath("LOCKED.MNU").c_str(), 0444), 0);
    // A directory under a menu's name exists on the host but cannot be opened as a file, while
    // GONE does not exist at all.
    std::filesystem::create_directory(HostPath("FOLDER.MNU"));
    shared.menuCount = 1;
    LoadMenu(Text("LOCKED"));
    EXPECT_EQ(shared.menuTitle.View().substr(0, 6), "Locked");
    EXPECT_EQ(shared.entryCount, 1);

    for (const char* name : {"FOLDER", "GONE"}) {
        SCOPED_TRACE(name);
        const ProgramResult result = RunProgram([name] {
            shared.menuCount = 1;
            // Each of the 80 * 25 cells gets an X (0x58) in colour 0x1F, so a cell that is not
            // cleared at the end stands out.
            for (int cell = 0; cell < 2000; ++cell)
                PokeWord(colourTextSegment, static_cast<std::uint16_t>(2 * cell), 0x1F58);
            LoadMenu(Text(name));
        });
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.output, "");
        // The size is checked first because the loop indexes the page up to byte 3999.
        bool clean = result.page.size() == 4000;
        for (std::size_t cell = 0; clean && cell < 2000; ++cell)
            clean = result.page[2 * cell] == ' ' && result.page[2 * cell + 1] == 0x07;
        EXPECT_TRUE(clean) << result.Row(1);
    }
}

}   // namespace
