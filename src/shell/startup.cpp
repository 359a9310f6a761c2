#include "shell/startup.h"

#include "console/keyboard.h"
#include "console/mouse.h"
#include "console/mouse_driver.h"
#include "console/screen.h"
#include "console/sound.h"
#include "dos/change_overlay.h"
#include "dos/dos.h"
#include "dos/runtime.h"
#include "editing/menu_change.h"
#include "input/text_routines.h"
#include "machine/machine.h"
#include "machine/text.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "screens/boxes.h"
#include "screens/main_screen.h"
#include "shell/main_loop.h"
#include "state/shared_state.h"

namespace
{

// What a crashed change left that recovery would not act on is kept whole
// under a name of its own; the user hears of it once, here.
void TellSetAside(const Text& name)
{
    DrawMessageBox();
    WriteAt(21, 11, " An unfinished change was set aside,");
    WriteAt(21, 12, " the menus are used as they are.");
    WriteAt(21, 13, PadRightTo(Text(" It is kept in ") + name, 37));
    WaitKeyOrClick();
    DrawMainFrame();
}

void TellLeftoverInTheWay()
{
    DrawMessageBox();
    WriteAt(21, 12, leftoverMessage);
    WriteAt(21, 13, leftoverMessageEnd);
    WaitKeyOrClick();
    DrawMainFrame();
}

}   // namespace

void StartShell()
{
    StartConsoleLayer();
    TakeOverMouse();
    ToneOff();

    shared.startMenuName = Text();
    if (ParamCount() >= 1)
        shared.startMenuName = UpperText(TrimSpaces(ParamStr(1)));

    shared.pointer.lastCol = 0;
    shared.pointer.lastRow = 0;
    for (int n = 1; n <= maxEntries; ++n)
        SetDescription(shared.entries[n], Text());
    ParkMouse();

    for (int i = 0; i < colourSchemeEntries; ++i)
        shared.colourScheme[i] = startColourScheme[i];
    shared.menuCount = 0;
    shared.catalogueRow = 0;
    shared.catalogueTop = 0;
    shared.entryRow = 0;
    shared.entryTop = 0;
    shared.entryCount = 0;
    shared.idleSeconds = 0;
    shared.menuTitle = "No Name";
    shared.clickDelay = 30;
    shared.autoReload = true;
    shared.searchText = Text();
    shared.allFiles = false;

    DrawMainFrame();
    // A change that a crash cut short is finished or undone before any menu is read.
    // A leftover that could not even be set aside stays: the menus are used
    // as they are and editing says why it changes nothing.
    Text setAside;
    if (const int code = RecoverFileChanges(setAside); code != dosOk && !LeftoverStuckHere())
        HaltAtFailedStep(code);
    if (LeftoverStuckHere())
        TellLeftoverInTheWay();
    else if (!setAside.IsEmpty())
        TellSetAside(setAside);
    // The menus' own directory keeps the aliases recorded in their processes.
    UseAliasTableHere();
    ScanMenuCatalogue();
    HighlightCatalogueName(shared.startMenuName);
    if (shared.menuCount > 0)
        LoadMenu(shared.menuNames[shared.catalogueRow + shared.catalogueTop]);
    for (int n = 1; n <= maxEntries; ++n)
        shared.tagged[n] = false;
}

void RunShell()
{
    StartShell();
    MainLoop();
    SetForeground(7);
    SetBackground(0);
    ClearWindow();
    ProgramExit(0);
}
