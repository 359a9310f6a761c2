// The full-screen box and the message box, and the main help screen: what it
// shows, and that only Escape or its »Quit« close it, without quitting.
#include <gtest/gtest.h>

#include "console/screen.h"
#include "machine/text.h"
#include "screens/boxes.h"
#include "screens/main_screen.h"
#include "state/shared_state.h"
#include "support/shell_fixture.h"

namespace
{

using BoxesTest = ShellTest;

// DrawFullBox is expected to keep the screen it covers in slot 2, so the picture taken just before
// the call is what that slot must hold afterwards. Both kinds share the frame and the »Quit« label
// and differ only in the colour inside.
TEST_F(BoxesTest, FullBoxOfBothKindsSavesTheScreenAndDrawsFrameInsideAndQuit)
{
    StartConsoleLayer();
    for (int kind = 1; kind <= 2; ++kind) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        DrawMainFrame();
        const ScreenPicture covered = VideoPicture();
        DrawFullBox(kind);
        const ScreenPicture box = VideoPicture();
        // 4000 bytes are the whole text screen: 80 columns by 25 rows, with a character byte and a
        // colour byte for each cell.
        EXPECT_EQ(std::memcmp(shared.screenSlots[2].bytes, covered.cells.data(), 4000), 0);

        // Text takes the row first and then an inclusive range of columns, while Char and Attr
        // take the column first. Columns 1 to 79 are two corners with 77 line characters between
        // them.
        EXPECT_EQ(box.Text(1, 1, 79), "\xC9" + std::string(77, '\xCD') + "\xBB");
        EXPECT_EQ(box.Text(25, 1, 79), "\xC8" + std::string(77, '\xCD') + "\xBC");
        // Kind 1 is white on blue inside, kind 2 white on black; the low four bits are the text
        // colour and the bits above them the background.
        const std::uint8_t inside = kind == 1 ? 0x1F : 0x0F;
        for (int row = 2; row <= 24; ++row) {
            EXPECT_EQ(box.Char(1, row), 0xBA);
            EXPECT_EQ(box.Char(79, row), 0xBA);
            EXPECT_EQ(box.Attr(79, row), 0x06);
            // Row 24 has the side lines too, but its inside holds the label, so it is checked on
            // its own after the loop.
            if (row < 24) {
                EXPECT_EQ(box.Text(row, 2, 78), std::string(77, ' '));
                EXPECT_EQ(box.Attr(2, row), inside);
                EXPECT_EQ(box.Attr(78, row), inside);
            }
        }
        // The block stands in column 2 and the label in columns 3 to 8. The label's yellow on blue
        // runs one blank further, to column 9, and column 10 is back in the inside colour.
        EXPECT_EQ(box.Text(24, 1, 10), "\xBA\xDB\xAFQuit\xAE  ");
        EXPECT_EQ(box.Attr(2, 24), 0x11);
        EXPECT_EQ(box.Attr(3, 24), 0x1E);
        EXPECT_EQ(box.Attr(9, 24), 0x1E);
        EXPECT_EQ(box.Attr(10, 24), inside);
        EXPECT_EQ(box.Text(1, 80, 80), " ") << "column 80 stays blank";
    }
}

TEST_F(BoxesTest, MessageBoxIsWhiteOnRedAndLeavesThatColour)
{
    StartConsoleLayer();
    DrawMainFrame();
    DrawMessageBox();
    const ScreenPicture screen = VideoPicture();
    EXPECT_EQ(screen.Text(10, 20, 59), "\xC9" + std::string(38, '\xCD') + "\xBB");
    // Columns 20 to 59 make 40 cells, 38 of them inside, and the sides run over the four rows
    // between the edges at 10 and 15.
    for (int row = 11; row <= 14; ++row)
        EXPECT_EQ(screen.Text(row, 20, 59), "\xBA" + std::string(38, ' ') + "\xBA");
    EXPECT_EQ(screen.Text(15, 20, 59), "\xC8" + std::string(38, '\xCD') + "\xBC");
    EXPECT_EQ(screen.Attr(20, 10), 0x4F);
    EXPECT_EQ(screen.Attr(40, 12), 0x4F);
    EXPECT_EQ(screen.Attr(59, 15), 0x4F);
    EXPECT_EQ(screen.Char(19, 12), ' ');
    EXPECT_EQ(screen.Char(60, 12), ' ');
    // The colour stays set after the call, so whatever is written next without choosing a colour
    // comes out white on red as well.
    EXPECT_EQ(console.currentAttr, 0x4F);
}

TEST_F(BoxesTest, MainHelpShowsItsTable)
{
    WriteNumberedMenu("MAIN", 3);
    host.Keys("{F1}");
    // The script holds nothing after F1, so the run ends with the help still open, and the picture
    // returned shows it.
    const ProgramRun run = RunShellWith();
    ASSERT_EQ(run.exitCode, scriptUsedUpExitCode);
    // The index is the screen row: three null entries fill 0 to 2, so the title lands on row 3.
    // Some literals are split after \xAF because the E that follows is a hex digit and would be
    // read as part of the escape.
    const char* rows[] = {
        nullptr,
        nullptr,
        nullptr,
        " Help Mode: ",
        "",
        "  Special Keys:         Mouse:  Functions:",
        "",
        "             F1         \xAFHelp\xAE  Help Mode.",
        "             F2       \xAFSearch\xAE  Search Again.",
        "             F3         \xAF"
        "Edit\xAE  Enter Editing Mode.",
        "                 Point & Click  Load A Specific Menu.",
        "                   Left Button  Move Highlight Bar.",
        "         Escape         \xAFQuit\xAE  Exit Program.",
        "          Enter      \xAF"
        "Execute\xAE  Execute A Program.",
        "",
        "              -   Scroll Bar \x18  Load Last Menu.",
        "              +   Scroll Bar \x19  Load Next Menu.",
        "             Up   Scroll Bar \x18  Move Highlight Bar Up.",
        "           Down   Scroll Bar \x19  Move Highlight Bar Down.",
    };
    for (int row = 3; row <= 18; ++row) {
        std::string expected = rows[row];
        // Columns 5 to 78 are 74 cells, so padding each line to that width also proves that
        // nothing stands behind its text.
        expected.resize(74, ' ');
        EXPECT_EQ(run.screen.Text(row, 5, 78), expected) << "row " << row;
        EXPECT_EQ(run.screen.Attr(5, row), 0x1F) << "row " << row;
        EXPECT_EQ(run.screen.Attr(60, row), 0x1F) << "row " << row;
    }
    EXPECT_EQ(run.screen.Text(24, 1, 8), "\xBA\xDB\xAFQuit\xAE");
}

TEST_F(BoxesTest, HelpStaysOpenForEveryOtherKeyAndClick)
{
    WriteNumberedMenu("MAIN", 3);
    struct Case
    {
        const char* what;
        std::function<void(ScriptedBackend&)> script;
    };
    // The last two clicks are near misses: column 10 is the first cell past the label's colour,
    // and column 79 is the right side of the frame.
    const Case cases[] = {
        {"Enter", [](ScriptedBackend& h) { h.Keys("{Enter}"); }},
        {"F1", [](ScriptedBackend& h) { h.Keys("{F1}"); }},
        {"Down and a letter", [](ScriptedBackend& h) { h.Keys("{Down}q"); }},
        {"a click inside", [](ScriptedBackend& h) { h.Pause(startUpMs).Click(40, 12); }},
        {"a click beside »Quit«", [](ScriptedBackend& h) { h.Pause(startUpMs).Click(10, 24); }},
        {"a click on the frame", [](ScriptedBackend& h) { h.Pause(startUpMs).Click(79, 12); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewHost();
        host.Keys("{F1}");
        c.script(host);
        const ProgramRun run = RunShellWith();
        // Running out of script, rather than ending with a code of its own, shows that the program
        // was still waiting for input. The title on row 3 then shows that the help was what
        // waited.
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
        EXPECT_EQ(run.screen.Text(3, 5, 16), " Help Mode: ");
        EXPECT_FALSE(HostFileExists("RN.BAT"));
    }
}

TEST_F(BoxesTest, EscapeOrQuitClosesHelpWithoutQuittingTheProgram)
{
    WriteNumberedMenu("MAIN", 3);
    // The reference run moves the bar down once, as each case does before F1, so a help screen
    // that put the bar back on the first entry would be noticed.
    host.Keys("{Down}");
    const ScreenPicture before = RunShellWith().screen;

    struct Case
    {
        const char* what;
        std::function<void(ScriptedBackend&)> script;
    };
    const Case cases[] = {
        {"Escape", [](ScriptedBackend& h) { h.Keys("{Esc}"); }},
        {"a click on the block", [](ScriptedBackend& h) { h.Pause(startUpMs).Click(2, 24); }},
        {"a click on the label", [](ScriptedBackend& h) { h.Pause(startUpMs).Click(5, 24); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewHost();
        host.Keys("{Down}{F1}");
        c.script(host);
        const ProgramRun run = RunShellWith();
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
        EXPECT_FALSE(HostFileExists("RN.BAT"));
        // The main screen is back as it was (the clock and the pointer aside).
        for (int row = 1; row <= 25; ++row) {
            if (row == 5 || row == 6)
                continue;
            // Text compares characters only, so the colour of the highlight needs its own check
            // below. The first entry is on row 4, and one step down makes it row 5.
            EXPECT_EQ(run.screen.Text(row, 2, 80), before.Text(row, 2, 80)) << "row " << row;
        }
        EXPECT_EQ(HighlightedRow(run.screen), 5);
    }
}

}   // namespace
