#include "shell/main_loop.h"

#include "console/mouse.h"
#include "console/screen.h"
#include "console/sound.h"
#include "editing/editing_mode.h"
#include "input/input_field.h"
#include "input/key_text.h"
#include "menus/catalogue.h"
#include "menus/disk_view.h"
#include "menus/menu_file.h"
#include "shell/boxes.h"
#include "shell/event_wait.h"
#include "shell/launch_batch.h"
#include "shell/main_layout.h"
#include "shell/main_screen.h"
#include "shell/search.h"
#include "shell/shared_state.h"
#include "shell/startup.h"

namespace
{

bool IsPrintable(std::uint8_t character)
{
    return character >= ' ' && character != 0x7F;
}

void ActOnExtendedKey(int scanCode)
{
    switch (scanCode)
    {
    case KeyScanCode(keyF1): shared.commandToken = helpToken; break;
    case KeyScanCode(keyF2): shared.commandToken = searchToken; break;
    case KeyScanCode(keyF3): shared.commandToken = editToken; break;
    case KeyScanCode(keyUp): EntryUp(); break;
    case KeyScanCode(keyDown): EntryDown(); break;
    case KeyScanCode(keyPageUp): EntryPageUp(); break;
    case KeyScanCode(keyPageDown): EntryPageDown(); break;
    case KeyScanCode(keyHome): EntryHome(); break;
    case KeyScanCode(keyEnd): EntryEnd(); break;
    default: break;   // Shift+F2 is looked at with the commands
    }
}

} // namespace

void ActOnBrowsingKey(const Text& key)
{
    const char first = static_cast<char>(key.At(1));
    if (first == '-')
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
    else if (IsPrintable(static_cast<std::uint8_t>(first)))
    {
        shared.searchText = Text::Of(first);
        PromptSearch();
    }
    // A control key (Ctrl+letter, Tab, Backspace) is no text to look for.
}

void CatalogueArrowAsKey(Text& key)
{
    // The right scroll bar's arrows read with the frame in front of them. Held
    // down (editing mode does not wait for the release) they step at a pace a
    // hand can follow.
    if (shared.commandToken.Length() > 2)
    {
        const std::uint8_t arrow = shared.commandToken.At(3);
        const bool up = arrow == static_cast<std::uint8_t>(arrowUp);
        const bool down = arrow == static_cast<std::uint8_t>(arrowDown);
        if ((up || down) && HeldStepDue(shared.clickDelay))
            key = Text::Of(up ? '-' : '+');
    }
}

void MainLoop()
{
    UpdateClock();
    RedrawMainScreen();
    shared.lastTimeText = Text();
    shared.lastDateText = Text();

    do
    {
        HideCursor();
        Text key;
        AwaitEvent(key, WhileWaiting::clockAndBlanker);

        shared.idleSeconds = 0;
        bool left = false, middle = false, right = false;
        SplitClick(shared.commandToken, left, middle, right);
        WaitButtonsReleased();
        if (left)
            HandleMainClick(key);

        CatalogueArrowAsKey(key);

        if (IsKey(key, keyEnter))
            shared.commandToken = executeToken;
        else if (IsKey(key, keyEscape))
            shared.commandToken = quitToken;
        else if (!key.IsEmpty())
            ActOnBrowsingKey(key);

        if (shared.commandToken == helpToken)
            ShowMainHelp(key);
        ActOnSearchCommands(key);
        if (shared.commandToken == editToken)
            EditingMode();
        if (shared.commandToken == executeToken)
        {
            if (shared.entryCount == 0)
            {
                shared.commandToken = Text();
            }
            else if (RefreshStaleMenu())
            {
                // Another shell changed the menus since this one read them: the
                // entry's offset may point into someone else's process. The menu
                // is shown as it is now and the user chooses again.
                RedrawMainScreen();
                Beep();
                shared.commandToken = Text();
            }
            else
            {
                WriteLaunchBatch();
            }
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
    if (column >= listFirstColumn && column <= listLastColumn)
    {
        if (row >= listTopRow && row <= listBottomRow && row - listTopRow < shared.entryCount)
        {
            const int old = shared.entryRow + shared.entryTop;
            shared.entryRow = row - listTopRow + 1;
            SelectColour(10);
            DrawEntryLine(old);
            DrawEntryLine(shared.entryRow + shared.entryTop);
        }
    }
    else if (column >= catalogueFirstColumn && column <= catalogueLastColumn)
        PickCatalogueAt(column, row);

    if (shared.commandToken == listUpToken)
        key = KeyTextOf(keyUp);
    else if (shared.commandToken == listDownToken)
        key = KeyTextOf(keyDown);

    if (shared.clickDelay > 0)
        DelayMs(shared.clickDelay);
}

void PickCatalogueAt(int column, int row)
{
    // The slot must name a menu: after menus were deleted the catalogue may be
    // scrolled past its last name.
    const int slot = CatalogueSlotAt(column, row);
    if (slot == 0 || slot + shared.catalogueTop > shared.menuCount)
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
