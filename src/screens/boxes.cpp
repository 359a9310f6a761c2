/*
 * Draws the framed full-screen box, the small message box and the help pages. DrawFullBox saves
 * the picture it covers and AwaitBoxQuit puts it back, so ShowHelpBox calls them as a pair around
 * its text. DrawMessageBox saves nothing: its caller does, as CommandPrompt in the process editor
 * shows.
 */
#include "screens/boxes.h"

#include "console/mouse.h"
#include "console/screen.h"
#include "dos/standard_output.h"
#include "input/key_text.h"
#include "input/text_routines.h"
#include "screens/event_wait.h"
#include "screens/main_screen.h"
#include "screens/services.h"
#include "state/shared_state.h"

namespace
{

// A frame line: start, width copies of the double line, end.
Text BoxLine(char start, int width, char end)
{
    return Text::Of(start) + RepeatText(Text::Of(lineH), width) + end;
}

}   // namespace

Text HelpLine(const Text& key, const Text& mouse, const Text& function)
{
    // Two columns of 15 put the function text at character 31.
    return PadLeftTo(key, 15) + PadLeftTo(mouse, 15) + function;
}

void DrawFullBox(int kind)
{
    SaveScreen(2);
    CollapseScreen();
    SelectColour(2);
    SetWindow(1, 1, 80, 25);
    for (int row = 2; row <= 24; ++row) {
        WriteAt(1, row, Text::Of(lineV));
        WriteAt(79, row, Text::Of(lineV));
    }
    // 77 line characters and two corners make 79, so the corners meet the side lines in columns 1
    // and 79.
    WriteAt(1, 1, BoxLine(cornerTL, 77, cornerTR));
    WriteAt(1, 25, BoxLine(cornerBL, 77, cornerBR));

    // The window leaves out the frame, so clearing it wipes only the inside.
    SetWindow(2, 2, 78, 24);
    SelectColour(kind == 1 ? 14 : 15);
    ClearWindow();
    SetWindow(1, 1, 80, 25);

    SelectColour(5);
    WriteAt(3, 24, quitToken + ' ');
    // Foreground and background are the same colour, so the block is a solid cell that widens the
    // quit button to the left.
    SetForeground(shared.colourScheme[5].background);
    SetBackground(shared.colourScheme[5].background);
    WriteAt(2, 24, Text::Of(fullBlock));
}

void DrawMessageBox()
{
    SetForeground(15);
    SetBackground(4);
    // The inside is columns 21 to 58 and rows 11 to 14; text written there must stay within 38
    // characters.
    WriteAt(20, 10, BoxLine(cornerTL, 38, cornerTR));
    const Text side = Text::Of(lineV) + SpaceRun(38) + lineV;
    for (int row = 11; row <= 14; ++row)
        WriteAt(20, row, side);
    WriteAt(20, 15, BoxLine(cornerBL, 38, cornerBR));
}

void AwaitBoxQuit(Text& key)
{
    for (;;) {
        AwaitEvent(key, WhileWaiting::nothing);
        bool left = false, middle = false, right = false;
        SplitClick(shared.commandToken, left, middle, right);
        if (IsKey(key, keyEscape))
            shared.commandToken = boxQuitToken;
        if (shared.commandToken == boxQuitToken)
            break;
    }
    WaitButtonsReleased();
    CollapseScreen();
    RestoreScreen(2);
    // A quit token left standing would also end the loop of the process editor when only its help
    // page was closed.
    shared.commandToken = Text();
    key = Text();
}

// Four heading lines from row 3 leave rows 7 to 23 for the table: 17 rows, as many as the editor's
// help has, before the quit button's row 24 is reached.
void ShowHelpBox(const HelpRow rows[], int rowCount, Text& key)
{
    DrawFullBox(1);
    SelectColour(14);
    SetWindow(5, 3, 80, 25);
    WriteLine(" Help Mode: ");
    WriteLine("");
    WriteLine(HelpLine("Special Keys:", "Mouse:", "  Functions:").View());
    WriteLine("");
    for (int i = 0; i < rowCount; ++i) {
        if (rows[i].function.IsEmpty())
            WriteLine("");
        else if (rows[i].key.IsEmpty() && rows[i].mouse.IsEmpty())
            WriteLine((SpaceRun(15) + rows[i].function).View());
        else
            WriteLine(HelpLine(rows[i].key, rows[i].mouse, rows[i].function).View());
    }
    SetWindow(1, 1, 80, 25);
    AwaitBoxQuit(key);
}

void ShowMainHelp(Text& key)
{
    static constexpr HelpRow rows[] = {
        {"F1", helpToken, "  Help Mode."},
        {"F2", searchToken, "  Search Again."},
        {"F3", editToken, "  Enter Editing Mode."},
        {"", "Point & Click", "  Load A Specific Menu."},
        {"", "Left Button", "  Move Highlight Bar."},
        {"Escape", quitToken, "  Exit Program."},
        {"Enter", executeToken, "  Execute A Program."},
        {},
        {"-", scrollBarUpText, "  Load Last Menu."},
        {"+", scrollBarDownText, "  Load Next Menu."},
        {"Up", scrollBarUpText, "  Move Highlight Bar Up."},
        {"Down", scrollBarDownText, "  Move Highlight Bar Down."},
    };
    ShowHelpBox(rows, sizeof rows / sizeof rows[0], key);
}
