#include "editing/editing_panel.h"

#include "console/mouse.h"
#include "console/screen.h"
#include "console/sound.h"
#include "dos/change_overlay.h"
#include "dos/shared_reading.h"
#include "dos/standard_output.h"
#include "editing/adding.h"
#include "editing/compaction.h"
#include "editing/editing_state.h"
#include "editing/menu_change.h"
#include "editing/tagged_entries.h"
#include "editing/title_editing.h"
#include "input/input_field.h"
#include "input/key_text.h"
#include "input/text_routines.h"
#include "machine/text.h"
#include "menus/catalogue.h"
#include "menus/disk_view.h"
#include "menus/menu_file.h"
#include "process/process_editor.h"
#include "process/process_store.h"
#include "screens/boxes.h"
#include "screens/command_tokens.h"
#include "screens/event_wait.h"
#include "screens/main_screen.h"
#include "screens/services.h"
#include "state/shared_state.h"

namespace
{

constexpr int legendColumn = 3;
constexpr int legendTopRow = 3;
constexpr int titleLabelRow = 16;
constexpr int titleFieldRow = 17;
constexpr int entryLabelRow = 19;
constexpr int entryFieldRow = 20;
constexpr int processColumn = 50;
constexpr int processHeadingRow = 2;
constexpr int nameBoxWidth = 38;

// The legend from row 3 down; a click on a line's text gives its key.
struct LegendLine
{
    Text text;
    std::uint16_t key;   // 0 for a blank row
};

constexpr LegendLine legend[] = {
    {"F1 - Edit Menu Title.", keyF1},
    {"F2 - Edit Program Discription.", keyF2},
    {"F3 - Edit Program Execution Process.", keyF3},
    {"", 0},
    {"F4 - Add a Menu.", keyF4},
    {"F5 - Add a Program Discription.", keyF5},
    {"", 0},
    {"F6 - Delete Tagged Program Discriptions. ", keyF6},
    {"F7 - Move   Tagged Program Discriptions.", keyF7},
    {"", 0},
};

// A left click on a legend line gives its function key, one on a step button
// Up or Down.
void ClickAsKey(Text& key)
{
    const int column = MouseColumn();
    const int row = MouseRow();
    for (int i = 0; i < static_cast<int>(sizeof legend / sizeof legend[0]); ++i) {
        const int span = TrimTrailing(legend[i].text).Length();
        if (legend[i].key != 0 && row == legendTopRow + i && column >= legendColumn && column < legendColumn + span)
            key = KeyTextOf(legend[i].key);
    }
    if (shared.commandToken == panelUpToken)
        key = KeyTextOf(keyUp);
    else if (shared.commandToken == panelDownToken)
        key = KeyTextOf(keyDown);
    if (shared.clickDelay > 0)
        DelayMs(shared.clickDelay);
}

// F3: a new process for the panel entry. A saved one leaves the old process
// behind in the store, so the store is compacted and the menu read back. The
// steps are gathered first; the lock is taken only for the writes.
void EditPanelProcess()
{
    EntryMark mark = MarkOfPanelEntry();
    EditProcessSteps(editing.panelEntry);
    DrawEditLegend();
    const bool wanted = !(shared.commandToken == noSaveToken);
    while (wanted && OpenMenuChange()) {
        // The saved process and the compaction after it reach the disk together.
        const int found = ReadMenusAgainIfChanged() == MenuReading::menuGone ? -1 : FindEntryAgain(mark);
        if (found < 0) {
            RefuseMenuChange(menuGoneMessage);
            break;
        }
        if (found == 0) {
            RefuseMenuChange(entryGoneMessage);
            break;
        }
        // Another shell saved a process of its own for the entry: saved over
        // only when the user says so.
        if (mark.processKnown && ProcessHashOfEntry(found) != mark.processHash) {
            editing.panelEntry = static_cast<std::int16_t>(found);
            mark = MarkOfEntryAndProcess(found);
            ProcessLines theirs;
            WalkProcess(Text(processStoreName), ProcessOffset(shared.entries[found]), theirs, StoreEnd::endsWalk);
            DrawEditLegend();
            ShowCurrentEntry();
            if (SaveOverTheirs(theirs.lineCount > 0 ? theirs.lines[theirs.lineCount] : Text()))
                continue;
            break;
        }
        const Text menuName = CurrentMenuName();
        SaveProcess(found, processEditor.steps, processEditor.stepCount, processEditor.reload);
        CompactProcessStore();
        SelectMenuByName(menuName);
        DrawEditLegend();
        CloseMenuChange();
        break;
    }
    ShowCurrentEntry();
    shared.commandToken = Text();
}

// A change that would have replaced a link wrote nothing: the user hears which
// file stood in the way, and sees the menu as the disk still has it. A
// leftover the change's opening moved aside is told here too.
void ReportRefusedLink()
{
    const Text setAside = TakeSetAside();
    const Text link = TakeRefusedLink();
    if (setAside.IsEmpty() && link.IsEmpty())
        return;
    if (!setAside.IsEmpty())
        ShowRefusal(PadRightTo(Text(" Change set aside in ") + setAside, 38));
    if (!link.IsEmpty())
        ShowRefusal(PadRightTo(Text(" ") + link + " is a link: not changed", 38));
    if (shared.menuCount > 0)
        LoadMenu(CurrentMenuName());
    RedrawMainScreen();
    DrawEditLegend();
}

// A function with no menu to act on says so and names the one that makes a
// menu, where it would otherwise do nothing at all.
void TellMenuNeeded(const Text& first, const Text& second)
{
    DrawMessageBox();
    WriteAt(21, 11, first);
    WriteAt(21, 12, second);
    Beep();
    WaitKeyOrClick();
    RedrawMainScreen();
    DrawEditLegend();
}

// True when there is a menu to act on; otherwise the user is told so.
bool HasMenu()
{
    if (shared.menuCount > 0)
        return true;
    TellMenuNeeded(" There is no menu to work on yet.", " F4 adds the first one.");
    return false;
}

void ActOnPanelKey(const Text& key)
{
    if (IsKey(key, keyEscape)) {
        shared.commandToken = boxQuitToken;
        return;
    }
    switch (ExtendedScanCode(key)) {
    case KeyScanCode(keyF1):
        if (HasMenu())
            EditMenuTitle();
        break;
    case KeyScanCode(keyF2):
        if (HasMenu() && shared.entryCount > 0)
            EditDescription(true);
        break;
    case KeyScanCode(keyF3):
        if (HasMenu() && shared.entryCount > 0)
            EditPanelProcess();
        break;
    case KeyScanCode(keyF4):
        if (shared.menuCount < maxMenus)
            AddMenu();
        else
            Beep();
        break;
    case KeyScanCode(keyF5):
        if (HasMenu() && shared.entryCount < maxEntries)
            AddDescription();
        break;
    case KeyScanCode(keyF6):
        if (HasMenu())
            DeleteTaggedEntries(true);
        break;
    case KeyScanCode(keyF7):
        if (shared.menuCount == 1)
            TellMenuNeeded(" Moving needs a second menu to take", " the tagged entries. F4 adds one.");
        else if (HasMenu())
            MoveTaggedEntries();
        break;
    case KeyScanCode(keyUp):
        if (editing.panelEntry > 1)
            editing.panelEntry -= 1;
        break;
    case KeyScanCode(keyDown):
        if (editing.panelEntry < shared.entryCount)
            editing.panelEntry += 1;
        break;
    default: break;
    }
    ReportRefusedLink();
}

}   // namespace

void EditingPanel()
{
    if (FollowOtherShells())
        RedrawMainScreen();
    editing.panelEntry = static_cast<std::int16_t>(shared.entryRow + shared.entryTop);
    DrawEditLegend();
    do {
        // What another shell saved meanwhile shows at once: an entry's process
        // is where the store holds it now, the menu and the store of one state.
        do {
            StartReading();
            if (FollowOtherShells())
                DrawEditLegend();
            ShowCurrentEntry();
        } while (!ReadingHeld() || !DiskViewIsCurrent());
        Text key;
        AwaitEvent(key, WhileWaiting::nothing);
        bool left = false, middle = false, right = false;
        SplitClick(shared.commandToken, left, middle, right);
        // Each click acts once, however long the button is held.
        WaitButtonsReleased();
        if (left)
            ClickAsKey(key);
        ActOnPanelKey(key);
        // A function can end with a button still down (the editor's »Save«,
        // the click that cancelled a field or closed a message): that press
        // was made on the function's screen, not on the panel's.
        WaitButtonsReleased();
    } while (!(shared.commandToken == boxQuitToken));

    WaitButtonsReleased();
    CollapseScreen();
    RestoreScreen(2);
    shared.commandToken = Text();
    RestoreScreen(1);
    RedrawMainScreen();
}

void DrawEditLegend()
{
    DrawFullBox(2);
    SetWindow(legendColumn, legendTopRow, 80, 25);
    SelectColour(15);
    for (const LegendLine& line : legend)
        WriteLine(line.text.View());
    SetWindow(1, 1, 80, 25);

    const int buttonBackground = shared.colourScheme[5].background;
    SetColours(buttonBackground, buttonBackground);
    const Text blocks = Text::Of(fullBlock) + ' ' + fullBlock;
    WriteAt(12, 24, blocks);
    WriteAt(17, 24, blocks);
    SelectColour(5);
    WriteAt(13, 24, Text::Of(arrowUp));
    WriteAt(18, 24, Text::Of(arrowDown));

    SetForeground(12);
    WriteAt(legendColumn, titleLabelRow, " Menu Title: ");
    WriteAt(legendColumn, entryLabelRow, " Discription: ");
}

void ShowCurrentEntry()
{
    // Padded, so a shorter text does not leave the end of the last one standing.
    SetColours(2, shared.colourScheme[15].background);
    WriteAt(legendColumn, titleFieldRow, PadRightTo(shared.menuTitle, menuTextLength));
    HideCursor();
    const int n = editing.panelEntry;
    if (n < 1 || shared.entryCount == 0)
        return;
    const char mark = shared.tagged[n] ? tagMark : ' ';
    WriteAt(2, entryFieldRow,
            PadLeftTo(ZeroPadded(n, 0), 3) + '-' + mark + PadRightTo(Description(shared.entries[n]), menuTextLength));
    ShowOldProcess();
}

void ShowOldProcess()
{
    SetColours(14, 1);
    WriteAt(processColumn, processHeadingRow, " Old Execution Process: ");
    SetColours(8, 0);
    SetWindow(processColumn, 4, 78, 24);
    ClearWindow();

    // Only showing a process: a damaged offset shows what the store holds there
    // and never ends the program.
    ProcessLines process;
    const std::int32_t offset = ProcessOffset(shared.entries[editing.panelEntry]);
    if (WalkProcess(Text(processStoreName), offset, process, StoreEnd::endsWalk) == 0) {
        for (int i = 1; i <= process.lineCount; ++i)
            WriteLine(process.lines[i].View());
        if (!process.reload)
            WriteLine("Don't Reload QBK");
    }
    SetWindow(1, 1, 80, 25);
}

Text AskMenuName(const Text& label)
{
    DrawMessageBox();
    SetColours(1, 7);
    WriteAt(21, 11, label);
    SetColours(7, 0);
    WriteAt(21, 14, SpaceRun(nameBoxWidth));
    MoveCursor(22, 14);
    Text name;
    InputField(name, maxMenuNameLength, 7, shared.inputCancelled);
    HideCursor();
    return UpperText(TrimSpaces(name));
}

void ShowRefusal(const Text& message)
{
    DrawMessageBox();
    SetColours(14, 4);
    WriteAt(21, 12, message);
    Beep();
    WaitKeyOrClick();
}

void RefuseMenuChange(const Text& message)
{
    DropMenuChange();
    ShowRefusal(message);
    DrawEditLegend();
}

void SelectMenuByName(const Text& name)
{
    editing.panelEntry = 1;
    ScanMenuCatalogue();
    if (!HighlightCatalogueName(name)) {
        ToneOn(100);
        DelayMs(10);
        ToneOff();
    }
    LoadMenu(CurrentMenuName());
}
