#include "shell/main_loop.h"

#include "console/mouse.h"
#include "console/screen.h"
#include "console/sound.h"
#include "input/input_field.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "shell/boxes.h"
#include "shell/launch_batch.h"
#include "shell/main_screen.h"
#include "shell/search.h"
#include "shell/shared_state.h"
#include "shell/startup.h"

namespace
{

constexpr char enterKey = 13;
constexpr char escapeKey = 27;
constexpr char arrowUp = '\x18';
constexpr char arrowDown = '\x19';

constexpr int scanF1 = 59;
constexpr int scanF2 = 60;
constexpr int scanF3 = 61;
constexpr int scanHome = 71;
constexpr int scanUp = 72;
constexpr int scanPageUp = 73;
constexpr int scanEnd = 79;
constexpr int scanDown = 80;
constexpr int scanPageDown = 81;
constexpr int scanShiftF2 = 85;

Text ExtendedKey(int scanCode)
{
    return Text::Of('\0') + static_cast<char>(scanCode);
}

bool IsExtendedKey(const Text& key, int scanCode)
{
    return key.Length() == 2 && key.At(1) == 0 && key.At(2) == scanCode;
}

void ActOnExtendedKey(int scanCode)
{
    switch (scanCode)
    {
    case scanF1: shared.commandToken = helpToken; break;
    case scanF2: shared.commandToken = searchToken; break;
    case scanF3: shared.commandToken = editToken; break;
    case scanUp: EntryUp(); break;
    case scanDown: EntryDown(); break;
    case scanPageUp: EntryPageUp(); break;
    case scanPageDown: EntryPageDown(); break;
    case scanHome: EntryHome(); break;
    case scanEnd: EntryEnd(); break;
    default: break;   // Shift+F2 is looked at with the commands
    }
}

void ActOnKey(const Text& key)
{
    const char first = static_cast<char>(key.At(1));
    if (first == enterKey)
        shared.commandToken = executeToken;
    else if (first == escapeKey)
        shared.commandToken = quitToken;
    else if (first == '-')
    {
        if (shared.menuCount > 1)
        {
            PreviousMenu();
            RedrawMainScreen();
            UpdateClock();
        }
    }
    else if (first == '+' || first == '=')
    {
        if (shared.menuCount > 1)
        {
            NextMenu();
            RedrawMainScreen();
            UpdateClock();
        }
    }
    else if (first == '\0')
    {
        if (key.Length() == 2)
            ActOnExtendedKey(key.At(2));
    }
    else
    {
        shared.searchText = Text::Of(first);
        PromptSearch();
    }
}

} // namespace

void MainLoop()
{
    UpdateClock();
    RedrawMainScreen();
    shared.lastTimeText = Text();
    shared.lastDateText = Text();

    do
    {
        HideCursor();
        shared.commandToken = Text();
        Text key;
        while (shared.commandToken.IsEmpty() && key.IsEmpty())
        {
            TrackMouse(shared.pointer, shared.commandToken);
            IdleBlank();
            UpdateClock();
            key = ReadKeyText();
        }

        shared.idleSeconds = 0;
        bool left = false, middle = false, right = false;
        SplitClick(shared.commandToken, left, middle, right);
        WaitButtonsReleased();
        if (left)
            HandleMainClick(key);

        // The right scroll bar's arrows read with the frame in front of them.
        if (shared.commandToken.Length() > 2)
        {
            if (shared.commandToken.At(3) == static_cast<std::uint8_t>(arrowUp))
                key = Text::Of('-');
            else if (shared.commandToken.At(3) == static_cast<std::uint8_t>(arrowDown))
                key = Text::Of('+');
        }

        if (!key.IsEmpty())
            ActOnKey(key);

        if (shared.commandToken == helpToken)
            ShowMainHelp(key);
        if (shared.commandToken == searchToken && !shared.searchText.IsEmpty())
            SearchMenus(shared.searchText);
        if (IsExtendedKey(key, scanShiftF2))
            PromptSearch();
        if (shared.commandToken == editToken)
            shared.commandToken = Text();   // the editing mode is not part of this build yet
        if (shared.commandToken == executeToken)
        {
            if (shared.entryCount == 0)
                shared.commandToken = Text();
            else
                WriteLaunchBatch();
        }
    } while (!(shared.commandToken == quitToken) && !(shared.commandToken == executeToken));

    MoveCursor(1, 1);
    SetForeground(7);
    SetBackground(0);
    if (shared.commandToken == quitToken)
    {
        WriteGoodbyeBatch();
        for (int line = 1; line <= 25; ++line)
            DeleteLine();
    }
    else
    {
        for (int line = 1; line <= 25; ++line)
            InsertLine();
    }
    WaitButtonsReleased();
    NormalCursor();
}

void HandleMainClick(Text& key)
{
    const int column = MouseColumn();
    const int row = MouseRow();
    if (column >= 4 && column <= 53)
    {
        if (row >= 4 && row <= 22 && row - 4 < shared.entryCount)
        {
            const int old = shared.entryRow + shared.entryTop;
            shared.entryRow = row - 3;
            SelectColour(10);
            DrawEntryLine(old);
            DrawEntryLine(shared.entryRow + shared.entryTop);
        }
    }
    else if (column >= 59 && column <= 78)
        PickCatalogueAt(column, row);

    if (shared.commandToken == Text("\xBA\x18"))
        key = ExtendedKey(scanUp);
    else if (shared.commandToken == Text("\xBA\x19"))
        key = ExtendedKey(scanDown);

    if (shared.clickDelay > 0)
        DelayMs(shared.clickDelay);
}

void PickCatalogueAt(int column, int row)
{
    if (row < 10 || row > 21)
        return;
    const int slot = column < 69 ? row - 9 : row + 3;
    if (slot > shared.menuCount)
        return;
    shared.catalogueRow = slot;
    LoadMenu(shared.menuNames[shared.catalogueRow + shared.catalogueTop]);
    RedrawMainScreen();
}

void IdleBlank()
{
    if (shared.idleSeconds < idleBlankSeconds)
        return;
    ErasePointer(shared.pointer);
    CollapseScreen();
    while (ReadKeyText().IsEmpty() && !LeftButtonDown())
    {
    }
    RestoreScreen(1);
    RedrawMainScreen();
    shared.idleSeconds = 0;
}
