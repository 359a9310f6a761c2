#include "shell/main_loop.h"

#include "browsing/browsing_keys.h"
#include "browsing/search.h"
#include "console/mouse.h"
#include "console/screen.h"
#include "console/sound.h"
#include "dos/shared_reading.h"
#include "editing/editing_mode.h"
#include "editing/menu_change.h"
#include "input/input_field.h"
#include "input/key_text.h"
#include "menus/catalogue.h"
#include "menus/disk_view.h"
#include "menus/menu_file.h"
#include "screens/boxes.h"
#include "screens/event_wait.h"
#include "screens/main_layout.h"
#include "screens/main_screen.h"
#include "screens/services.h"
#include "shell/launch_batch.h"
#include "state/shared_state.h"

// The batch is written from the menu and the store of one state: they are
// checked before it is written and confirmed after, so a change another
// shell makes meanwhile never pairs the entry with another's process. False
// when the menus changed: nothing is launched.
static bool LaunchFromOneState()
{
    for (;;) {
        StartReading();
        if (FollowOtherShells()) {
            ReadingHeld();
            return false;
        }
        WriteLaunchBatch();
        if (ReadingHeld() && DiskViewIsCurrent())
            return true;
    }
}

void MainLoop()
{
    StartBrowsing();

    do {
        HideCursor();
        BrowsingEvent event = AwaitBrowsingEvent(WhileWaiting::clockAndBlanker);
        Text& key = event.key;
        WaitButtonsReleased();
        if (event.left)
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
        if (shared.commandToken == executeToken) {
            if (shared.entryCount == 0) {
                shared.commandToken = Text();
            } else if (!LaunchFromOneState()) {
                // Another shell (or an import) changed the menus since this one
                // read them: the entry's offset may point into someone else's
                // process. The menu is shown as it is now, the highlight on the
                // same entry where it is still there, and the user chooses again.
                RedrawMainScreen();
                Beep();
                shared.commandToken = Text();
            }
        }
    } while (!(shared.commandToken == quitToken) && !(shared.commandToken == executeToken));

    MoveCursor(1, 1);
    SetForeground(7);
    SetBackground(0);
    if (shared.commandToken == quitToken) {
        WriteGoodbyeBatch();
        for (int line = 1; line <= 25; ++line)
            DeleteLine();
    } else {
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
    if (column >= listFirstColumn && column <= listLastColumn) {
        // Rows below the last entry are ignored: with 5 entries, rows 4 to 8 count and row 9 does
        // not.
        if (row >= listTopRow && row <= listBottomRow && row - listTopRow < shared.entryCount) {
            // Taken before entryRow changes, so the line losing the highlight can be redrawn as
            // well.
            const int old = shared.entryRow + shared.entryTop;
            shared.entryRow = row - listTopRow + 1;
            SelectColour(10);
            DrawEntryLine(old);
            DrawEntryLine(shared.entryRow + shared.entryTop);
        }
    } else if (column >= catalogueFirstColumn && column <= catalogueLastColumn)
        PickCatalogueAt(column, row);

    // An arrow click becomes the matching cursor key, and MainLoop then handles it like a typed
    // one.
    if (shared.commandToken == listUpToken)
        key = KeyTextOf(keyUp);
    else if (shared.commandToken == listDownToken)
        key = KeyTextOf(keyDown);

    if (shared.clickDelay > 0)
        DelayMs(shared.clickDelay);
}
