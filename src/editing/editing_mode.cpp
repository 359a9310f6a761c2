#include "editing/editing_mode.h"

#include "browsing/browsing_keys.h"
#include "browsing/search.h"
#include "console/mouse.h"
#include "console/screen.h"
#include "console/sound.h"
#include "dos/standard_output.h"
#include "editing/editing_panel.h"
#include "editing/menu_change.h"
#include "input/input_field.h"
#include "input/key_text.h"
#include "input/text_routines.h"
#include "machine/text.h"
#include "screens/boxes.h"
#include "screens/command_tokens.h"
#include "screens/event_wait.h"
#include "screens/main_layout.h"
#include "screens/main_screen.h"
#include "screens/services.h"
#include "state/shared_state.h"

namespace
{

constexpr int bannerForeground = 30;   // yellow with the blink bit
constexpr int bannerBackground = 4;    // red

int CurrentEntry()
{
    return shared.entryRow + shared.entryTop;
}

void ClearTags()
{
    for (bool& tag : shared.tagged)
        tag = false;
}

bool AnyTagged()
{
    for (const bool tag : shared.tagged)
        if (tag)
            return true;
    return false;
}

void DrawBanner()
{
    SetColours(bannerForeground, bannerBackground);
    MoveCursor(bannerColumn, bannerRow);
    Write(" EDITING MODE ");
}

// Ctrl-T and Ctrl-U: the highlighted entry gets the flag and the highlight moves on.
void SetTagAndStep(bool tag)
{
    if (shared.entryCount <= 0)
        return;
    shared.tagged[CurrentEntry()] = tag;
    DrawEntryLine(CurrentEntry());
    EntryDown();
}

// Any button, repeated every pass while it is held: on the list the highlight
// follows the pointer and the middle button tags, the right one untags (both:
// untagged); on the catalogue a menu may be picked and every tag goes.
void PickWithMouse(Text& key, bool middle, bool right)
{
    const int column = MouseColumn();
    const int row = MouseRow();
    if (column >= listFirstColumn && column <= listLastColumn && row >= listTopRow && row <= listBottomRow &&
        row - listTopRow < shared.entryCount) {
        const int old = CurrentEntry();
        shared.entryRow = row - listTopRow + 1;
        if (middle)
            shared.tagged[CurrentEntry()] = true;
        if (right)
            shared.tagged[CurrentEntry()] = false;
        SelectColour(10);
        DrawEntryLine(old);
        DrawEntryLine(CurrentEntry());
    } else if (column >= catalogueFirstColumn && column <= catalogueLastColumn) {
        // A click that picks no menu leaves the list standing, so its marks
        // are taken off the screen with the flags.
        const bool redraw = AnyTagged();
        PickCatalogueAt(column, row);
        ClearTags();
        if (redraw)
            DrawEntryList();
    }

    // A held arrow steps at a pace a hand can follow, not once per pass.
    const bool onArrow = shared.commandToken == listUpToken || shared.commandToken == listDownToken;
    if (onArrow && HeldStepDue(shared.clickDelay))
        key = KeyTextOf(shared.commandToken == listUpToken ? keyUp : keyDown);

    if (shared.clickDelay > 0)
        DelayMs(shared.clickDelay);
}

void ActOnEditingKey(const Text& key)
{
    if (IsKey(key, keyEnter))
        Beep();
    else if (IsKey(key, CtrlKey('T')))
        SetTagAndStep(true);
    else if (IsKey(key, CtrlKey('U')))
        SetTagAndStep(false);
    else if (IsKey(key, keyEscape))
        shared.commandToken = quitToken;
    else
        ActOnBrowsingKey(key);
}

// Menus this user cannot change are said to be so before anything is typed,
// and the main menu screen comes back as it was.
bool RefusedBeforeEditing()
{
    if (!SayMenusCannotBeChanged())
        return false;
    shared.commandToken = Text();
    MoveCursor(1, 1);
    SetColours(7, 0);
    RedrawMainScreen();
    return true;
}

}   // namespace

void EditingMode()
{
    if (RefusedBeforeEditing())
        return;
    // Edits start from the menus as they are now, whatever another shell did.
    FollowOtherShells();
    ForgetLostTags();
    CollapseScreen();
    StartBrowsing();

    do {
        HideCursor();
        DrawBanner();
        BrowsingEvent event = AwaitBrowsingEvent(WhileWaiting::clock);
        Text& key = event.key;

        // No wait for the buttons here: while one is held, every pass picks again.
        if (event.left || event.middle || event.right)
            PickWithMouse(key, event.middle, event.right);
        CatalogueArrowAsKey(key);

        if (!key.IsEmpty())
            ActOnEditingKey(key);

        if (shared.commandToken == helpToken)
            ShowEditingHelp(key);
        ActOnSearchCommands(key);
        if (shared.commandToken == editToken)
            EditingPanel();
    } while (!(shared.commandToken == quitToken));

    MoveCursor(1, 1);
    SetColours(7, 0);
    shared.commandToken = Text();
    WaitButtonsReleased();
    ClearTags();
    CollapseScreen();
    UpdateClock();
    RedrawMainScreen();
}

void ShowEditingHelp(Text& key)
{
    // The main help with the two tagging rows; Enter keeps its row although it
    // only beeps here.
    static constexpr HelpRow rows[] = {
        {"F1", helpToken, "  Help Mode."},
        {"F2", searchToken, "  Search Again."},
        {"F3", editToken, "  Enter Editing Mode."},
        {"", "Point & Click", "  Load A Specific Menu."},
        {"", "Left Button", "  Move Highlight Bar."},
        {"^T", "Middle Button", "  Move Highlight Bar and Tag."},
        {"^U", "Right Button", "  Move Highlight Bar and Un-tag."},
        {"Escape", quitToken, "  Exit Editing Mode."},
        {"Enter", executeToken, "  Execute A Program."},
        {},
        {"-", scrollBarUpText, "  Load Last Menu."},
        {"+", scrollBarDownText, "  Load Next Menu."},
        {"Up", scrollBarUpText, "  Move Highlight Bar Up."},
        {"Down", scrollBarDownText, "  Move Highlight Bar Down."},
    };
    ShowHelpBox(rows, sizeof rows / sizeof rows[0], key);
}
