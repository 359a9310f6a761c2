// The main screen: the frame and its fixed texts cell by cell, the entry list with
// its highlight and scrolling, the catalogue slots, the title and the clock.
#include <gtest/gtest.h>

#include "console/screen.h"
#include "console/sound.h"
#include "machine/text.h"
#include "menus/menu_file.h"
#include "screens/main_screen.h"
#include "state/shared_state.h"
#include "support/shell_fixture.h"

namespace
{

// Colours are attribute bytes with the text colour in the low four bits: brown for the frame, cyan
// for the entries and red for the menu names, each on black.
constexpr std::uint8_t frameAttr = 0x06;
constexpr std::uint8_t entryAttr = 0x03;
constexpr std::uint8_t nameAttr = 0x04;

class MainScreenTest : public ShellTest
{
protected:
    // Each test of this fixture starts with the bare frame already drawn, so a test only fills the
    // shared state and calls what it wants to see.
    void SetUp() override
    {
        ShellTest::SetUp();
        StartConsoleLayer();
        DrawMainFrame();
    }

    // Entries count from 1, so the first description goes to entries[1]. The bar is put on the
    // first list row with nothing scrolled; the entry under it is entryTop + entryRow. An empty
    // list also gets row 1 here, and tags are left alone.
    void LoadEntries(const std::vector<std::string>& descriptions)
    {
        for (std::size_t i = 0; i < descriptions.size(); ++i)
            SetDescription(shared.entries[i + 1], Text(descriptions[i]));
        shared.entryCount = static_cast<int>(descriptions.size());
        shared.entryRow = 1;
        shared.entryTop = 0;
    }

    void LoadNumberedEntries(int count)
    {
        std::vector<std::string> descriptions;
        for (int n = 1; n <= count; ++n)
            descriptions.push_back("Entry " + std::to_string(n));
        LoadEntries(descriptions);
    }

    // Fills only the names and their count, from MENU01 on. The scroll position and the current
    // slot are left to the test.
    void LoadMenuNames(int count)
    {
        for (int n = 1; n <= count; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "MENU%02d", n);
            shared.menuNames[n] = Text(name);
        }
        shared.menuCount = count;
    }

    // Columns 3 to 54 of a list row as the list area shows it.
    static std::string ListRow(int row) { return VideoPicture().Text(row, 3, 54); }

    // Builds the 52 cells of columns 3 to 54: a blank, the number in three places, the dash, a
    // blank and the description. Entry 1 thus has its dash in column 7 and its text from column 9,
    // and the blank at index 5, column 8, is where a tag mark goes.
    static std::string ExpectedLine(int n, const std::string& description)
    {
        char number[8];
        std::snprintf(number, sizeof number, "%3d", n);
        std::string line = std::string(" ") + number + "- " + description;
        line.resize(52, ' ');
        return line;
    }
};

// Every cell of the empty frame: characters from the frame table, then the fixed
// texts over it, each in its colour; column 80 as the clearing left it.
TEST_F(MainScreenTest, FrameAndFixedTextsCellByCell)
{
    // Index 0 stays unused so that the index is the screen row.
    std::string chars[26];
    std::string attrs[26];
    // Makes one row of 80 characters: the left pane takes columns 1 to 55, the right pane 56 to
    // 79, and a blank fills column 80.
    auto both = [](char start, char fill, char end, char start2, char fill2, char end2) {
        return std::string(1, start) + std::string(53, fill) + end + start2 + std::string(22, fill2) + end2 + ' ';
    };
    // Each row starts as plain side lines, and the rows with corners or junctions are replaced
    // afterwards. Column 80 has colour 0x07 because the frame does not reach it.
    for (int row = 1; row <= 25; ++row) {
        chars[row] = both('\xBA', ' ', '\xBA', '\xBA', ' ', '\xBA');
        attrs[row] = std::string(79, static_cast<char>(frameAttr)) + '\x07';
    }
    chars[1] = both('\xC9', '\xCD', '\xBB', '\xC9', '\xCD', '\xBB');
    chars[3] = both('\xCC', '\xCD', '\xB9', '\xC8', '\xCD', '\xBC');
    chars[4] = both('\xBA', ' ', '\xBA', '\xC9', '\xCD', '\xBB');
    chars[7] = both('\xBA', ' ', '\xBA', '\xCC', '\xCD', '\xB9');
    chars[23] = both('\xBA', '\xCD', '\xBA', '\xCC', '\xCD', '\xB9');
    chars[25] = both('\xC8', '\xCD', '\xBC', '\xC8', '\xCD', '\xBC');

    struct Placed
    {
        int column;
        int row;
        std::string text;
        std::uint8_t attr;
    };
    std::vector<Placed> fixed = {
        {57, 2, " Quintelbrookery #7.2 ", 0x71},
        {3, 2, "Menu Title:  ", 0x02},
        {2, 24,
         " \xAF"
         "Execute\xAE ",
         0x1E},
        {15, 24, " \xAFHelp\xAE ", 0x1C},
        {25, 24, " \xAFSearch\xAE ", 0x1C},
        {37, 24,
         " \xAF"
         "Edit\xAE ",
         0x1C},
        {47, 24, " \xAFQuit\xAE ", 0x1E},
        {57, 8, " Availible Menus:     ", 0x70},
        {2, 4, "\x18", 0x04},
        {2, 22, "\x19", 0x04},
        {57, 10, "\x18", 0x02},
        {57, 22, "\x19", 0x02},
    };
    // The scroll bars fill the rows between their arrows: 5 to 21 between the arrows on 4 and 22
    // on the left, 11 to 21 between 10 and 22 on the right.
    for (int row = 5; row <= 21; ++row)
        fixed.push_back({2, row, "\xB0", 0x04});
    for (int row = 11; row <= 21; ++row)
        fixed.push_back({57, row, "\xB0", 0x02});
    for (const Placed& p : fixed) {
        // Columns count from 1 and string positions from 0, hence the minus one. Each text
        // replaces as many cells as it has characters, which keeps the row at 80.
        chars[p.row].replace(p.column - 1, p.text.size(), p.text);
        attrs[p.row].replace(p.column - 1, p.text.size(), std::string(p.text.size(), static_cast<char>(p.attr)));
    }

    const ScreenPicture screen = VideoPicture();
    for (int row = 1; row <= 25; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(screen.Text(row), chars[row]);
        // Colours are compared cell by cell so that a failure names the column, which a mismatch
        // of two strings of unprintable bytes would hide.
        for (int column = 1; column <= 80; ++column)
            EXPECT_EQ(screen.Attr(column, row), static_cast<std::uint8_t>(attrs[row][column - 1]))
                << "column " << column;
    }
    // The frame is what slot 1 keeps.
    EXPECT_EQ(std::memcmp(shared.screenSlots[1].bytes, screen.cells.data(), 4000), 0);
}

TEST_F(MainScreenTest, TitleIsCutAtThirtyEightCharacters)
{
    // The title starts in column 16, right behind the 13 characters of "Menu Title:  " placed at
    // column 3. Of the 50 characters 38 fit, up to the letter l in column 53; column 54 stays
    // blank before the frame line in 55.
    shared.menuTitle = Text("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx");   // 50
    RedrawMainScreen();
    const ScreenPicture screen = VideoPicture();
    EXPECT_EQ(screen.Text(2, 16, 54), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijkl ");
    EXPECT_EQ(screen.Attr(16, 2), 0x0B);
    EXPECT_EQ(screen.Attr(53, 2), 0x0B);
    EXPECT_EQ(screen.Char(55, 2), 0xBA);
}

TEST_F(MainScreenTest, EntryLinesShowNumberDashTagAndDescriptionInTheirColours)
{
    LoadEntries({"Word Processor", "Spreadsheet"});
    // Both entries are tagged so that the mark is seen once on the highlighted line and once on a
    // plain one, where only its background differs.
    shared.tagged[1] = true;
    shared.tagged[2] = true;
    RedrawMainScreen();
    EXPECT_EQ(ListRow(4), ExpectedLine(1, "Word Processor").replace(5, 1, "\x04"));
    EXPECT_EQ(ListRow(5), ExpectedLine(2, "Spreadsheet").replace(5, 1, "\x04"));
    const ScreenPicture screen = VideoPicture();
    // The current entry is black on cyan, its tag mark light red on cyan.
    EXPECT_EQ(screen.Attr(4, 4), currentEntryAttr);
    EXPECT_EQ(screen.Attr(7, 4), currentEntryAttr);
    EXPECT_EQ(screen.Attr(8, 4), 0x3C);
    EXPECT_EQ(screen.Attr(9, 4), currentEntryAttr);
    // "Word Processor" has 14 characters from column 9, so column 22 is its last cell and the
    // highlight must end there.
    EXPECT_EQ(screen.Attr(22, 4), currentEntryAttr);
    EXPECT_EQ(screen.Attr(23, 4), entryAttr) << "nothing pads the line";
    EXPECT_EQ(screen.Attr(4, 5), entryAttr);
    EXPECT_EQ(screen.Attr(8, 5), 0x0C);
    EXPECT_EQ(screen.Attr(9, 5), entryAttr);
}

TEST_F(MainScreenTest, EntryDownAtTheLastRowScrollsTheListByOneRow)
{
    // The list shows 19 entries, on rows 4 to 22, so 20 entries are just enough to need one
    // scroll.
    LoadNumberedEntries(20);
    RedrawMainScreen();
    // Eighteen steps take the bar from row 1 to row 19 without scrolling. The row it has left must
    // get the plain colour back.
    for (int i = 1; i <= 18; ++i)
        EntryDown();
    EXPECT_EQ(shared.entryRow, 19);
    EXPECT_EQ(VideoPicture().Attr(9, 22), currentEntryAttr);
    EXPECT_EQ(VideoPicture().Attr(9, 21), entryAttr);

    // The bar cannot go lower, so the list moves instead: entryTop becomes 1, and 1 + 19 is entry
    // 20. Screen row 4 now shows entry 2, which is why the expected number is the row minus 2.
    EntryDown();
    EXPECT_EQ(shared.entryRow, 19);
    EXPECT_EQ(shared.entryTop, 1);
    for (int row = 4; row <= 22; ++row)
        EXPECT_EQ(ListRow(row), ExpectedLine(row - 2, "Entry " + std::to_string(row - 2))) << "row " << row;
    EXPECT_EQ(VideoPicture().Attr(9, 22), currentEntryAttr);
    EXPECT_EQ(VideoPicture().Attr(9, 21), entryAttr);
    // Only the list area moved: the scroll bar, the frame and the right pane stand.
    const ScreenPicture frame = [] {
        // Slot 1 holds the bare frame, and copying it into a picture lets it be read with the same
        // Text calls as the screen.
        ScreenPicture picture;
        std::memcpy(picture.cells.data(), shared.screenSlots[1].bytes, 4000);
        return picture;
    }();
    for (int row = 1; row <= 25; ++row) {
        // Columns 1 to 2 and 55 to 80 are all that lies outside the list area. The right pane can
        // equal the bare frame only because this test loads no menu names and never draws the
        // clock.
        EXPECT_EQ(VideoPicture().Text(row, 1, 2), frame.Text(row, 1, 2)) << "row " << row;
        EXPECT_EQ(VideoPicture().Text(row, 55, 80), frame.Text(row, 55, 80)) << "row " << row;
    }

    EntryDown();   // past the last entry: nothing
    EXPECT_EQ(shared.entryTop, 1);
    EXPECT_EQ(ListRow(22), ExpectedLine(20, "Entry 20"));

    // From entry 20 a page up reaches the top of the list, and both the scroll position and the
    // bar go back to their start.
    EntryPageUp();
    EXPECT_EQ(shared.entryRow, 1);
    EXPECT_EQ(shared.entryTop, 0);
    EXPECT_EQ(ListRow(4), ExpectedLine(1, "Entry 1"));
    EXPECT_EQ(ListRow(22), ExpectedLine(19, "Entry 19"));
    EXPECT_EQ(VideoPicture().Attr(9, 4), currentEntryAttr);
}

TEST_F(MainScreenTest, EntryHomeLeavesNoRemainsOfLongerLines)
{
    // Short descriptions first, long ones later: scrolling puts long lines on every
    // row, and Home must not leave their tails behind the short ones.
    std::vector<std::string> descriptions;
    // The first 19 entries are one full screen of short texts, so every row that Home redraws has
    // held a 45-character text before.
    for (int n = 1; n <= 40; ++n)
        descriptions.push_back(n <= 19 ? "S" + std::to_string(n) : std::string(45, 'L'));
    LoadEntries(descriptions);
    RedrawMainScreen();
    // The last of 40 entries belongs on the last list row: 40 - 19 gives an entryTop of 21.
    EntryEnd();
    EXPECT_EQ(shared.entryRow, 19);
    EXPECT_EQ(shared.entryTop, 21);
    EXPECT_EQ(ListRow(22), ExpectedLine(40, std::string(45, 'L')));
    EntryHome();
    for (int row = 4; row <= 22; ++row)
        EXPECT_EQ(ListRow(row), ExpectedLine(row - 3, "S" + std::to_string(row - 3))) << "row " << row;
}

TEST_F(MainScreenTest, EmptyMenuLeavesTheListEmpty)
{
    LoadMenuNames(1);
    LoadEntries({});
    RedrawMainScreen();
    // LoadEntries left the bar on row 1 although there is no entry. End on an empty list sets it
    // to 0, and the steps down and up after it must not draw a line either.
    EntryEnd();
    EXPECT_EQ(shared.entryRow, 0);
    EntryDown();
    EntryUp();
    for (int row = 4; row <= 22; ++row)
        EXPECT_EQ(ListRow(row), std::string(52, ' ')) << "row " << row;
}

TEST_F(MainScreenTest, CatalogueOfThirtyMenusScrolledBySixShowsNamesSevenToThirty)
{
    // The current menu is catalogueTop + catalogueRow, here 6 + 24, the last of the 30.
    LoadMenuNames(30);
    shared.catalogueTop = 6;
    shared.catalogueRow = 24;
    RedrawMainScreen();
    const ScreenPicture screen = VideoPicture();
    for (int slot = 1; slot <= 24; ++slot) {
        // The 24 slots stand in two columns of twelve, both on rows 10 to 21: slot 12 is at column
        // 59, row 21, and slot 13 at column 69, row 10.
        const int column = slot <= 12 ? 59 : 69;
        const int row = slot <= 12 ? slot + 9 : slot - 3;
        char expected[16];
        std::snprintf(expected, sizeof expected, " MENU%02d   ", slot + 6);
        SCOPED_TRACE("slot " + std::to_string(slot));
        EXPECT_EQ(screen.Text(row, column, column + 9), expected);
        EXPECT_EQ(screen.Attr(column, row), slot == 24 ? currentNameAttr : nameAttr);
        // A name fills a cell of ten columns, a blank before it and three after MENU07, for
        // example. Checking both ends shows that the highlight covers the whole cell, unlike an
        // entry line, where it stops with the text.
        EXPECT_EQ(screen.Attr(column + 9, row), slot == 24 ? currentNameAttr : nameAttr);
    }
    EXPECT_EQ(screen.Text(21, 69, 75), " MENU30");
}

TEST_F(MainScreenTest, FewMenusLeaveTheOtherSlotsEmpty)
{
    LoadMenuNames(3);
    shared.catalogueRow = 2;
    RedrawMainScreen();
    const ScreenPicture screen = VideoPicture();
    EXPECT_EQ(screen.Text(10, 59, 68), " MENU01   ");
    EXPECT_EQ(screen.Attr(59, 11), currentNameAttr);
    // Row 13 would hold slots 4 and 16, and the right half of row 10 slot 13; with three menus all
    // of them must be blank.
    EXPECT_EQ(screen.Text(13, 59, 78), std::string(20, ' '));
    EXPECT_EQ(screen.Text(10, 69, 78), std::string(10, ' '));
}

TEST(ClockTextTest, TimeAndDateTexts)
{
    struct TimeCase
    {
        int hour, minute, second;
        const char* text;
    };
    // Noon and midnight are both written as 12, with pm and am, and an hour of one digit gets a
    // leading blank so that the text keeps its width.
    constexpr TimeCase times[] = {
        {12, 0, 0, "12:00:00 pm"}, {0, 0, 0, "12:00:00 am"},    {9, 3, 7, " 9:03:07 am"},
        {13, 5, 9, " 1:05:09 pm"}, {23, 59, 59, "11:59:59 pm"}, {11, 59, 59, "11:59:59 am"},
    };
    for (const TimeCase& c : times)
        EXPECT_EQ(TimeTextOf(c.hour, c.minute, c.second), Text(c.text)) << c.text;

    struct DateCase
    {
        int year, month, day, dayOfWeek;
        const char* text;
    };
    // Day of the week 0 is Sunday and 6 Saturday, and a day of one digit is padded with a blank.
    constexpr DateCase dates[] = {
        {1995, 3, 7, 2, "Tue Mar  7, 1995"},
        {1995, 11, 17, 5, "Fri Nov 17, 1995"},
        {2026, 12, 27, 0, "Sun Dec 27, 2026"},
        {2000, 1, 1, 6, "Sat Jan  1, 2000"},
    };
    for (const DateCase& c : dates)
        EXPECT_EQ(DateTextOf(c.year, c.month, c.day, c.dayOfWeek), Text(c.text)) << c.text;
}

TEST_F(MainScreenTest, ClockIsDrawnRightAlignedAndCountsIdleSeconds)
{
    // One second before a new year, so that a single tick must change the time, the weekday, the
    // day, the month and the year together.
    host.SetStartTime({1994, 12, 31, 6, 23, 59, 59, 0});
    // Both texts end in column 75: they are padded on the left to 19 cells, and three blanks fill
    // the 22 cells of the pane. The 16 characters of "Sat Dec 31, 1994" get three blanks in front.
    auto expectClock = [](const std::string& time, const std::string& date) {
        const ScreenPicture screen = VideoPicture();
        EXPECT_EQ(screen.Text(5, 57, 78), std::string(19 - time.size(), ' ') + time + "   ");
        EXPECT_EQ(screen.Text(6, 57, 78), std::string(19 - date.size(), ' ') + date + "   ");
        EXPECT_EQ(screen.Attr(57, 5), 0x17);
        EXPECT_EQ(screen.Attr(78, 6), 0x17);
    };
    UpdateClock();
    expectClock("11:59:59 pm", "Sat Dec 31, 1994");
    EXPECT_EQ(shared.idleSeconds, 1);
    UpdateClock();   // the same second: nothing more
    EXPECT_EQ(shared.idleSeconds, 1);

    // 1100 ms crosses one change of second but not two.
    DelayMs(1100);
    UpdateClock();
    expectClock("12:00:00 am", "Sun Jan  1, 1995");
    EXPECT_EQ(shared.idleSeconds, 2);

    // A full redraw brings back the bare frame, so the same second is drawn again.
    RedrawMainScreen();
    EXPECT_EQ(VideoPicture().Text(5, 56, 79), "\xBA" + std::string(22, ' ') + "\xBA");
    UpdateClock();
    expectClock("12:00:00 am", "Sun Jan  1, 1995");
    // The counter goes up with each drawing of the clock, not with the time that passed: the
    // redraw makes the same second count again.
    EXPECT_EQ(shared.idleSeconds, 3);
}

TEST_F(MainScreenTest, CollapseBlanksTheWholeScreen)
{
    LoadNumberedEntries(5);
    RedrawMainScreen();
    // The pointer's last position is set to something other than 0 first, so that the zeros
    // checked below can only come from CollapseScreen.
    shared.pointer.lastCol = 10;
    shared.pointer.lastRow = 5;
    CollapseScreen();
    EXPECT_TRUE(VideoPicture().Blank());
    EXPECT_EQ(shared.pointer.lastCol, 0);
    EXPECT_EQ(shared.pointer.lastRow, 0);
}

}   // namespace
