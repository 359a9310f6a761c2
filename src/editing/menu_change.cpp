#include "editing/menu_change.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "dos/change_overlay.h"
#include "dos/menu_access.h"
#include "dos/runtime.h"
#include "dos/shared_reading.h"
#include "dos/standard_output.h"
#include "editing/editing_state.h"
#include "input/input_field.h"
#include "input/key_text.h"
#include "input/text_routines.h"
#include "machine/machine.h"
#include "menus/catalogue.h"
#include "menus/disk_view.h"
#include "process/process_store.h"
#include "screens/boxes.h"
#include "screens/main_layout.h"
#include "screens/main_screen.h"
#include "screens/services.h"
#include "state/shared_state.h"

namespace
{

// Most changes of another shell are over in a few milliseconds; only a wait
// longer than this is worth a box.
constexpr int lockMomentMs = 400;

bool SameRecord(const MenuEntry& a, const MenuEntry& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameDescription(const MenuEntry& a, const MenuEntry& b)
{
    return Description(a) == Description(b);
}

// The rank-th entry (from 0) of the loaded menu that is alike to record.
template <typename Alike> int FindAlike(const MenuEntry& record, int rank, Alike alike)
{
    int seen = 0;
    for (int i = 1; i <= shared.entryCount; ++i)
        if (alike(shared.entries[i], record) && seen++ == rank)
            return i;
    return 0;
}

// What the user pointed at in the old reading, to be pointed at again.
struct HeldMarks
{
    EntryMark highlighted;
    EntryMark panel;
    std::vector<EntryMark> tagged;
};

HeldMarks MarksOfReading()
{
    HeldMarks marks;
    marks.highlighted = MarkOfEntry(shared.entryRow + shared.entryTop);
    marks.panel = MarkOfEntry(editing.panelEntry);
    for (int i = 1; i <= shared.entryCount; ++i)
        if (shared.tagged[i])
            marks.tagged.push_back(MarkOfEntry(i));
    return marks;
}

// A tag whose entry is gone stays behind as a tag on no entry: the count of
// tags then tells a delete or a move that it no longer has all of them.
void PutMarksBack(const HeldMarks& marks, bool& taggedAllThere)
{
    taggedAllThere = true;
    for (const EntryMark& mark : marks.tagged) {
        const int n = FindEntryAgain(mark);
        if (n == 0)
            taggedAllThere = false;
        else
            shared.tagged[n] = true;
    }
    const int highlighted = FindEntryAgain(marks.highlighted);
    if (highlighted > 0) {
        shared.entryTop = 0;
        shared.entryRow = highlighted;
        while (shared.entryRow > entryListRows) {
            shared.entryRow -= 1;
            shared.entryTop += 1;
        }
    }
    const int panel = FindEntryAgain(marks.panel);
    if (panel > 0)
        editing.panelEntry = static_cast<std::int16_t>(panel);
    else if (editing.panelEntry > shared.entryCount)
        editing.panelEntry = static_cast<std::int16_t>(shared.entryCount > 0 ? shared.entryCount : 1);
}

MenuReading ReadAgainKeepingMarks()
{
    if (DiskViewIsCurrent())
        return MenuReading::asRead;
    const HeldMarks marks = MarksOfReading();
    const Text name = CurrentMenuName();
    ScanMenuCatalogue();
    const bool found = HighlightCatalogueName(name);
    LoadMenu(CurrentMenuName());
    if (!found) {
        editing.panelEntry = 1;
        return MenuReading::menuGone;
    }
    bool taggedAllThere = true;
    PutMarksBack(marks, taggedAllThere);
    if (!taggedAllThere) {
        editing.tagLost = true;
        editing.tagLostMenu = name;
    }
    return MenuReading::readAgain;
}

}   // namespace

EntryMark MarkOfEntry(int n)
{
    EntryMark mark;
    if (n < 1 || n > shared.entryCount)
        return mark;
    mark.valid = true;
    mark.record = shared.entries[n];
    for (int i = 1; i < n; ++i) {
        if (SameRecord(shared.entries[i], mark.record))
            ++mark.recordRank;
        if (SameDescription(shared.entries[i], mark.record))
            ++mark.descriptionRank;
    }
    return mark;
}

EntryMark MarkOfEntryAndProcess(int n)
{
    // The process is known only from the store the menu was read with: after
    // another shell's compaction the menu's offsets point at other bytes.
    StartReading();
    EntryMark mark = MarkOfEntry(n);
    if (mark.valid) {
        mark.processKnown = true;
        mark.processHash = ProcessHashOfEntry(n);
    }
    // Under the lock the menus were just read again: they are the store's.
    const bool held = ReadingHeld();
    if (!FileChangeIsOpen() && (!held || !DiskViewIsCurrent()))
        mark.processKnown = false;
    return mark;
}

EntryMark MarkOfPanelEntry()
{
    for (;;) {
        FollowOtherShells();
        const EntryMark mark = MarkOfEntryAndProcess(editing.panelEntry);
        if (mark.processKnown || !mark.valid)
            return mark;
    }
}

std::size_t ProcessHashOfEntry(int n)
{
    ProcessLines lines;
    WalkProcess(Text(processStoreName), ProcessOffset(shared.entries[n]), lines, StoreEnd::endsWalk);
    std::string text(lines.reload ? "R" : "N");
    for (int i = 1; i <= lines.lineCount; ++i) {
        text += lines.lines[i].View();
        text += '\x01';
    }
    return std::hash<std::string>{}(text);
}

int FindEntryAgain(const EntryMark& mark)
{
    if (!mark.valid)
        return 0;
    if (const int n = FindAlike(mark.record, mark.recordRank, SameRecord))
        return n;
    // Another shell's compaction gives every entry a new offset, and its F3 a
    // new process: the description still names the entry.
    if (const int n = FindAlike(mark.record, mark.descriptionRank, SameDescription))
        return n;
    if (!mark.processKnown)
        return 0;
    // Renamed by another shell: its process still names it, when no other
    // entry has the same.
    int found = 0;
    for (int i = 1; i <= shared.entryCount; ++i)
        if (ProcessHashOfEntry(i) == mark.processHash) {
            if (found != 0)
                return 0;
            found = i;
        }
    return found;
}

namespace
{

// The screen as it was before a box: put back as the box goes.
class ScreenUnderBox
{
public:
    ScreenUnderBox() { std::memcpy(under_, MemoryAt(colourTextSegment, 0), screenSlotBytes); }
    ~ScreenUnderBox() { std::memcpy(MemoryAt(colourTextSegment, 0), under_, screenSlotBytes); }
    ScreenUnderBox(const ScreenUnderBox&) = delete;
    ScreenUnderBox& operator=(const ScreenUnderBox&) = delete;

private:
    std::uint8_t under_[screenSlotBytes];
};

void SayRefusal(MenuChangeRefusal refusal)
{
    const ScreenUnderBox under;
    DrawMessageBox();
    SetColours(14, 4);
    if (refusal == MenuChangeRefusal::notByThisUser) {
        WriteAt(21, 12, notYoursMessage);
    } else if (refusal == MenuChangeRefusal::leftoverInTheWay) {
        WriteAt(21, 12, leftoverMessage);
        WriteAt(21, 13, leftoverMessageEnd);
    } else {
        WriteAt(21, 12, noLocksMessage);
        WriteAt(21, 13, noLocksMessageEnd);
    }
    HideCursor();
    Beep();
    WaitKeyOrClick();
    WaitButtonsReleased();
}

// One try at the change within waitMs. A file system that takes no locks
// (any more) or a leftover that cannot be set aside sets refused; any other
// failure but a lock still held elsewhere leaves no way on and stops the
// program at its step.
bool TryOpening(int waitMs, MenuChangeRefusal& refused)
{
    int failure = dosOk;
    if (TryStartFileChange(waitMs, failure))
        return true;
    if (failure != dosOk) {
        if (LocksRefusedHere())
            refused = MenuChangeRefusal::notOnThisFileSystem;
        else if (LeftoverStuckHere())
            refused = MenuChangeRefusal::leftoverInTheWay;
        else
            HaltAtFailedStep(failure);
    }
    return false;
}

}   // namespace

bool SayMenusCannotBeChanged()
{
    const MenuChangeRefusal refusal = MenusChangeRefusal();
    if (refusal == MenuChangeRefusal::none)
        return false;
    SayRefusal(refusal);
    return true;
}

bool OpenMenuChange()
{
    // Said before editing begins; a file system that stops taking locks
    // meanwhile is said so here, and nothing is written.
    if (!FileChangeIsOpen() && SayMenusCannotBeChanged())
        return false;
    MenuChangeRefusal refused = MenuChangeRefusal::none;
    if (TryOpening(lockMomentMs, refused))
        return true;
    if (refused != MenuChangeRefusal::none) {
        SayRefusal(refused);
        return false;
    }
    bool opened = false;
    {
        const ScreenUnderBox under;
        DrawMessageBox();
        WriteAt(21, 11, lockWaitMessage);
        WriteAt(21, 13, lockEscapeMessage);
        HideCursor();
        while (!opened && refused == MenuChangeRefusal::none) {
            // Looking at the keys rests until the next tick or key, and is also
            // what lets the screen follow the terminal; the lock is tried once a
            // tick. What else is typed meanwhile is for the screen after the box.
            if (KeepKeysUntilEscape())
                break;
            opened = TryOpening(0, refused);
        }
    }
    if (refused != MenuChangeRefusal::none)
        SayRefusal(refused);
    return opened;
}

MenuReading ReadMenusAgainIfChanged()
{
    return ReadAgainKeepingMarks();
}

bool FollowOtherShells()
{
    return ReadAgainKeepingMarks() != MenuReading::asRead;
}

bool TaggedEntriesAllThere()
{
    return !(editing.tagLost && editing.tagLostMenu == CurrentMenuName());
}

void ForgetLostTags()
{
    editing.tagLost = false;
    editing.tagLostMenu = Text();
}

bool SaveOverTheirs(const Text& theirs)
{
    // Nothing of this change is written, and the lock is not held while the
    // user reads the box.
    RememberOwnChange(CurrentMenuName());
    DropFileChange();
    const ScreenUnderBox under;
    DrawMessageBox();
    WriteAt(21, 11, fieldTakenMessage);
    SetColours(14, 4);
    WriteAt(21, 12, PadRightTo(Text(" ") + TrimSpaces(theirs).Slice(1, 36), 38));
    SetColours(15, 4);
    WriteAt(21, 14, fieldChoiceMessage);
    HideCursor();
    Beep();
    bool save = false;
    for (;;) {
        const Text key = ReadKeyText();
        if (IsKey(key, keyF2)) {
            save = true;
            break;
        }
        if (IsKey(key, keyEscape))
            break;
    }
    return save;
}

void CloseMenuChange()
{
    // What the change leaves on the disk is this shell's own reading.
    RememberOwnChange(CurrentMenuName());
    EndFileChange();
}

void DropMenuChange()
{
    // Nothing is written yet: what the change reads is the disk, read under
    // the lock.
    RememberOwnChange(CurrentMenuName());
    DropFileChange();
}
