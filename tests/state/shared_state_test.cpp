// The shared state's start values, and that one reset brings them all back.
#include "state/shared_state.h"

#include <gtest/gtest.h>

#include "menus/menu_file.h"
#include "shell/all_state.h"

namespace
{

TEST(SharedStateTest, StartsWithTheDefaultsTheProgramReliesOn)
{
    // Resets first because the tests in this program share one object, so values left by an
    // earlier test can't decide the result.
    ResetSharedState();
    EXPECT_TRUE(shared.startMenuName.IsEmpty());
    EXPECT_EQ(shared.menuCount, 0);
    EXPECT_EQ(shared.catalogueRow, 1);
    EXPECT_EQ(shared.catalogueTop, 0);
    EXPECT_EQ(shared.menuTitle, Text("No Name"));
    EXPECT_EQ(shared.entryCount, 0);
    EXPECT_EQ(shared.entryRow, 0);
    EXPECT_EQ(shared.entryTop, 0);
    EXPECT_EQ(shared.clickDelay, 30);
    EXPECT_TRUE(shared.autoReload);
    EXPECT_FALSE(shared.allFiles);
    EXPECT_FALSE(shared.inputCancelled);
    EXPECT_EQ(shared.pointer.lastCol, 0);
    // A compile-time size, which no reset can alter. It makes index 3999, used in the last test,
    // the final byte of a slot.
    EXPECT_EQ(sizeof shared.screenSlots[1], 4000u);
}

TEST(SharedStateTest, TheColourSchemeIsTheFixedTable)
{
    struct ColourCase
    {
        int entry;
        int foreground;
        int background;
    };
    // A sample of the table: {5, 14, 1} means entry 5 has foreground 14 on background 1.
    constexpr ColourCase cases[] = {
        {0, 1, 7}, {1, 7, 0},  {2, 6, 0},   {5, 14, 1},  {8, 0, 7},
        {9, 4, 0}, {10, 3, 0}, {12, 12, 1}, {14, 15, 1}, {15, 15, 0},
    };
    ResetSharedState();
    for (const ColourCase& c : cases) {
        // The two checks below sit on the same lines for each case, so the trace is what tells
        // which entry failed.
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(shared.colourScheme[c.entry].foreground, c.foreground);
        EXPECT_EQ(shared.colourScheme[c.entry].background, c.background);
    }
}

TEST(SharedStateTest, ResetAllStateBringsBackEveryChangedValue)
{
    // Each value set here differs from the one expected after the reset, so a field the reset
    // skips makes its check fail.
    shared.menuNames[126] = Text("LAST");
    shared.menuCount = 126;
    shared.catalogueTop = 102;
    shared.menuTitle = Text("Changed");
    SetDescription(shared.entries[200], Text("Entry"));
    shared.entryCount = 200;
    shared.tagged[200] = true;
    // The literal is split so that each hex escape ends at its closing quote; an escape takes in
    // as many hex digits as follow it.
    shared.commandToken = Text("\xAF"
                               "Quit"
                               "\xAE");
    shared.searchText = Text("FIND");
    shared.autoReload = false;
    shared.allFiles = true;
    shared.pointer.lastCol = 5;
    shared.lastTimeText = Text("12:00");
    shared.screenSlots[2].bytes[3999] = 0x4F;
    shared.colourScheme[13].foreground = 1;
    SetDirName(shared.dirListing.records[512], Text("X.EXE"));
    SetDirName(shared.dirListing.volumeLabelRecord, Text("LABEL"));

    // The wider reset is called here, not ResetSharedState, so this also fails if it stops
    // covering the shared state.
    ResetAllState();

    EXPECT_TRUE(shared.menuNames[126].IsEmpty());
    EXPECT_EQ(shared.menuCount, 0);
    EXPECT_EQ(shared.catalogueTop, 0);
    EXPECT_EQ(shared.menuTitle, Text("No Name"));
    EXPECT_TRUE(Description(shared.entries[200]).IsEmpty());
    EXPECT_EQ(shared.entryCount, 0);
    EXPECT_FALSE(shared.tagged[200]);
    EXPECT_TRUE(shared.commandToken.IsEmpty());
    EXPECT_TRUE(shared.searchText.IsEmpty());
    EXPECT_TRUE(shared.autoReload);
    EXPECT_FALSE(shared.allFiles);
    EXPECT_EQ(shared.pointer.lastCol, 0);
    EXPECT_TRUE(shared.lastTimeText.IsEmpty());
    EXPECT_EQ(shared.screenSlots[2].bytes[3999], 0);
    // Entry 13 is not in the sample of the colour test, so its start value is checked here alone.
    EXPECT_EQ(shared.colourScheme[13].foreground, 12);
    EXPECT_TRUE(DirName(shared.dirListing.records[512]).IsEmpty());
    EXPECT_TRUE(DirName(shared.dirListing.volumeLabelRecord).IsEmpty());
}

}   // namespace
