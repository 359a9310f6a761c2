/*
 * Draws boxes over the current screen and runs the help box until it is closed. DrawFullBox keeps
 * the covered screen in slot 2 and AwaitBoxQuit puts it back, so the two belong together and a
 * second full box opened in between would overwrite the saved picture. DrawMessageBox saves
 * nothing and does not wait.
 */
#include "shell/boxes.h"

#include "console/mouse.h"
#include "console/screen.h"
#include "input/text_routines.h"
#include "platform/standard_output.h"
#include "shell/main_screen.h"
#include "shell/shared_state.h"
#include "shell/startup.h"

namespace
{

constexpr char lineH = '\xCD';
constexpr char lineV = '\xBA';
constexpr char escapeKey = 27;

void WriteAt(int column, int row, const Text& text)
{
    MoveCursor(column, row);
    Write(text);
}

// A frame line: start, width copies of the double line, end.
Text BoxLine(char start, int width, char end)
{
    return Text::Of(start) + RepeatText(Text::Of(lineH), width) + end;
}

// One line of a help table: key and mouse right-aligned in 15 columns each, the
// function as it stands.
Text HelpLine(const char* key, const char* mouse, const char* function)
{
    return PadLeftTo(key, 15) + PadLeftTo(mouse, 15) + function;
}

} // namespace

void DrawFullBox(int kind)
{
    // Saved before the collapse, which would otherwise leave an empty picture to restore.
    SaveScreen(2);
    CollapseScreen();
    SelectColour(2);
    SetWindow(1, 1, 80, 25);
    for (int row = 2; row <= 24; ++row)
    {
        WriteAt(1, row, Text::Of(lineV));
        WriteAt(79, row, Text::Of(lineV));
    }
    WriteAt(1, 1, BoxLine('\xC9', 77, '\xBB'));
    WriteAt(1, 25, BoxLine('\xC8', 77, '\xBC'));

    // The window covers the inside alone, so clearing it in the box's colour leaves the frame
    // standing.
    SetWindow(2, 2, 78, 24);
    SelectColour(kind == 1 ? 14 : 15);
    ClearWindow();
    SetWindow(1, 1, 80, 25);

    SelectColour(5);
    WriteAt(3, 24, "\xAFQuit\xAE ");
    // Foreground and background are made the same, so the block at column 2 cannot be seen. It
    // still joins the frame at column 1 to the label at column 3, and a click reads all three as
    // boxQuitToken.
    SetForeground(shared.colourScheme[5].background);
    SetBackground(shared.colourScheme[5].background);
    WriteAt(2, 24, "\xDB");
}

// 38 inner cells and two sides cover columns 20 to 59; rows 11 to 14 are left blank for the
// caller's text.
void DrawMessageBox()
{
    SetForeground(15);
    SetBackground(4);
    WriteAt(20, 10, BoxLine('\xC9', 38, '\xBB'));
    const Text side = Text::Of(lineV) + SpaceRun(38) + lineV;
    for (int row = 11; row <= 14; ++row)
        WriteAt(20, row, side);
    WriteAt(20, 15, BoxLine('\xC8', 38, '\xBC'));
}

void AwaitBoxQuit(Text& key)
{
    for (;;)
    {
        TrackMouse(shared.pointer, shared.commandToken);
        key = ReadKeyText();
        if (key.IsEmpty() && shared.commandToken.IsEmpty())
            continue;
        bool left = false, middle = false, right = false;
        SplitClick(shared.commandToken, left, middle, right);
        // Escape becomes the token a click would give, so both leave by the same test.
        if (key == Text::Of(escapeKey))
            shared.commandToken = boxQuitToken;
        if (shared.commandToken == boxQuitToken)
            break;
    }
    // Waiting for the release keeps the closing click from being read again by the screen
    // underneath.
    WaitButtonsReleased();
    CollapseScreen();
    RestoreScreen(2);
    shared.commandToken = Text();
    key = Text();
}

void ShowMainHelp(Text& key)
{
    DrawFullBox(1);
    SelectColour(14);
    // The window's left edge makes each WriteLine start at column 5. It is widened again before
    // the wait, as the mouse is tracked over the whole screen.
    SetWindow(5, 3, 80, 25);
    WriteLine(" Help Mode: ");
    WriteLine("");
    WriteLine(HelpLine("Special Keys:", "Mouse:", "  Functions:").View());
    WriteLine("");
    WriteLine(HelpLine("F1", "\xAF" "Help\xAE", "  Help Mode.").View());
    WriteLine(HelpLine("F2", "\xAFSearch\xAE", "  Search Again.").View());
    // A hex escape takes in all hex digits that follow, so the literal is split before the E of
    // Edit; the S of Search needs no split.
    WriteLine(HelpLine("F3", "\xAF" "Edit\xAE", "  Enter Editing Mode.").View());
    WriteLine(HelpLine("", "Point & Click", "  Load A Specific Menu.").View());
    WriteLine(HelpLine("", "Left Button", "  Move Highlight Bar.").View());
    WriteLine(HelpLine("Escape", "\xAFQuit\xAE", "  Exit Program.").View());
    WriteLine(HelpLine("Enter", "\xAF" "Execute\xAE", "  Execute A Program.").View());
    WriteLine("");
    WriteLine(HelpLine("-", "Scroll Bar \x18", "  Load Last Menu.").View());
    WriteLine(HelpLine("+", "Scroll Bar \x19", "  Load Next Menu.").View());
    WriteLine(HelpLine("Up", "Scroll Bar \x18", "  Move Highlight Bar Up.").View());
    WriteLine(HelpLine("Down", "Scroll Bar \x19", "  Move Highlight Bar Down.").View());
    SetWindow(1, 1, 80, 25);
    AwaitBoxQuit(key);
}
