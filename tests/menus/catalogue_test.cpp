// The catalogue of menus: which directory entries are menus, their order, the
// 126-name room, and stepping between menus with the 24 visible slots.
#include "menus/catalogue.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "menus/data_fixture.h"
#include "menus/dir_listing.h"
#include "state/shared_state.h"

namespace
{

// Builds directories of small menu files on drive C:, scans them into the shared catalogue and
// checks names, count and position. The position is a pair: catalogueRow is the visible slot from
// 1 to 24 and catalogueTop the number of menus scrolled off above it, so their sum is the number
// of the current menu. The scan has to come before any stepping, since PreviousMenu and NextMenu
// work on the scanned names and then load the menu they reach. Some tests set the shared fields by
// hand first, to show that old values are replaced.
class CatalogueTest : public DataTest
{
protected:
    // Menus M01..Mcount, each titled after its name.
    void WriteNumberedMenus(int count) const
    {
        // Two digits with a leading zero keep name order equal to number order, so menu n of the
        // catalogue is the one numbered n.
        for (int n = 1; n <= count; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "M%02d", n);
            WriteHostFile(std::string(name) + ".MNU", MenuRecord(name));
        }
    }
};

TEST_F(CatalogueTest, MenusComeInNameOrderWhateverTheDirectoryOrder)
{
    // Host order puts upper case first, so DOS hands these over as B, A, C.
    WriteHostFile("B.MNU", MenuRecord("b"));
    WriteHostFile("a.mnu", MenuRecord("a"));
    WriteHostFile("c.mnu", MenuRecord("c"));
    int count = 0;
    ReadDirListing(Text("*.MNU"), Text(), 0, count);
    ASSERT_EQ(count, 3);
    // This guards the test itself: the raw listing must start with B, or the scan would pass
    // without sorting anything.
    ASSERT_EQ(DirName(shared.dirListing.records[1]), Text("B.MNU"));
    shared.catalogueRow = 9;

    ScanMenuCatalogue();

    ASSERT_EQ(shared.menuCount, 3);
    EXPECT_EQ(shared.menuNames[1], Text("A"));
    EXPECT_EQ(shared.menuNames[2], Text("B"));
    EXPECT_EQ(shared.menuNames[3], Text("C"));
    EXPECT_EQ(shared.catalogueRow, 1);
}

TEST_F(CatalogueTest, HiddenAndReadOnlyFilesAreMenusADirectoryOrABackupIsNot)
{
    // The directory's name matches the menu mask, so only its being a directory can keep it out.
    std::filesystem::create_directory(HostPath("MENU.MNU"));
    WriteHostFile(".hid.mnu", MenuRecord("hidden"));
    WriteHostFile("RO.MNU", MenuRecord("read-only"));
    ASSERT_EQ(chmod(HostPath("RO.MNU").c_str(), 0444), 0);
    WriteHostFile("NOTES.TXT", "not a menu");
    // Backups whose extension only starts like a menu's.
    WriteHostFile("RO.MNU~", MenuRecord("backup"));
    WriteHostFile("notes.mnu1", "");

    ScanMenuCatalogue();

    ASSERT_EQ(shared.menuCount, 2);
    EXPECT_EQ(shared.menuNames[1].Slice(1, 3), Text("HID"));
    EXPECT_EQ(shared.menuNames[2], Text("RO"));
    // The slot behind the last menu must be empty, not just beyond the count.
    EXPECT_TRUE(shared.menuNames[3].IsEmpty());
}

TEST_F(CatalogueTest, NoMenusLeavesAnEmptyCatalogue)
{
    shared.menuCount = 5;
    shared.menuNames[1] = Text("STALE");

    ScanMenuCatalogue();

    EXPECT_EQ(shared.menuCount, 0);
    EXPECT_TRUE(shared.menuNames[1].IsEmpty());
}

TEST_F(CatalogueTest, StopsAt126Names)
{
    for (int n = 0; n < 130; ++n) {
        char name[16];
        // Names are created from N129 down to N000, the reverse of the order expected, and four
        // more than fit.
        std::snprintf(name, sizeof name, "N%03d.MNU", 129 - n);
        WriteHostFile(name, MenuRecord("x"));
    }

    ScanMenuCatalogue();

    ASSERT_EQ(shared.menuCount, 126);
    // Strictly rising names also rule out duplicates; the loop ends at 125 because it looks one
    // ahead.
    for (int i = 1; i < 126; ++i)
        ASSERT_LT(shared.menuNames[i].View(), shared.menuNames[i + 1].View()) << i;
}

TEST_F(CatalogueTest, NormaliseScrollsTheRowIntoSightAndLimitsTheTop)
{
    struct NormaliseCase
    {
        int menus;
        int row;
        int top;
        int expectedRow;
        int expectedTop;
    };
    // A row outside 1 to 24 is moved back by shifting the top, which keeps the menu: row 26, top 0
    // becomes row 24, top 2, still menu 26. The top is then held between 0 and the menu count less
    // 24, so with 30 menus top 10 becomes 6 while the row stays 5. An empty catalogue still has
    // row 1.
    constexpr NormaliseCase cases[] = {
        {30, 0, 3, 1, 2}, {30, 26, 0, 24, 2},   {30, 5, 10, 5, 6},
        {10, 3, 4, 3, 0}, {10, 10, -14, 10, 0}, {0, 1, 0, 1, 0},
    };
    for (const NormaliseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.menus << " menus, row " << c.row << ", top " << c.top);
        shared.menuCount = c.menus;
        shared.catalogueRow = c.row;
        shared.catalogueTop = c.top;
        NormaliseCatalogue();
        EXPECT_EQ(shared.catalogueRow, c.expectedRow);
        EXPECT_EQ(shared.catalogueTop, c.expectedTop);
    }
}

TEST_F(CatalogueTest, PreviousAndNextStepScrollAndWrapThenLoad)
{
    struct StepCase
    {
        int menus;
        int row;
        int top;
        bool next;
        int expectedRow;
        int expectedTop;
        const char* loaded;
    };
    constexpr StepCase cases[] = {
        {30, 1, 0, false, 24, 6, "M30"},   // before the first: the last, on the last slot
        {30, 24, 6, true, 1, 0, "M01"},    // behind the last: the first
        {30, 1, 5, false, 1, 4, "M05"},    // the catalogue scrolls by one
        {30, 24, 0, true, 24, 1, "M25"}, {30, 3, 0, true, 4, 0, "M04"},
        {10, 1, 0, false, 10, 0, "M10"},   // fewer than 24: no scrolling at all
        {10, 10, 0, true, 1, 0, "M01"},
    };
    for (int menus : {10, 30}) {
        // The drive is emptied for each size, so the count comes from the numbered files alone.
        std::filesystem::remove_all(DriveDirectory());
        std::filesystem::create_directory(DriveDirectory());
        WriteNumberedMenus(menus);
        ScanMenuCatalogue();
        ASSERT_EQ(shared.menuCount, menus);
        for (const StepCase& c : cases) {
            if (c.menus != menus)
                continue;
            SCOPED_TRACE(testing::Message() << menus << " menus, row " << c.row << ", top " << c.top
                                            << (c.next ? ", next" : ", previous"));
            shared.catalogueRow = c.row;
            shared.catalogueTop = c.top;
            // The entry position starts away from its defaults so that the reset on loading a menu
            // can be seen.
            shared.entryRow = 5;
            shared.entryTop = 2;
            if (c.next)
                NextMenu();
            else
                PreviousMenu();
            EXPECT_EQ(shared.catalogueRow, c.expectedRow);
            EXPECT_EQ(shared.catalogueTop, c.expectedTop);
            EXPECT_EQ(CurrentMenuName(), Text(c.loaded));
            // The title comes from the record inside the file, so it proves the menu was loaded
            // and not merely selected.
            EXPECT_EQ(shared.menuTitle, Text(c.loaded));
            EXPECT_EQ(shared.entryRow, 1);
            EXPECT_EQ(shared.entryTop, 0);
        }
    }
}

}   // namespace
