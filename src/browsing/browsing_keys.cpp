#include "browsing/browsing_keys.h"

#include <cstdint>

#include "browsing/search.h"
#include "console/mouse.h"
#include "input/key_text.h"
#include "machine/text.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "screens/command_tokens.h"
#include "screens/event_wait.h"
#include "screens/main_layout.h"
#include "screens/main_screen.h"
#include "state/shared_state.h"

namespace
{

bool IsPrintable(std::uint8_t character)
{
    return character >= ' ' && character != 0x7F;
}

void ActOnExtendedKey(int scanCode)
{
    switch (scanCode) {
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

}   // namespace

void StartBrowsing()
{
    UpdateClock();
    RedrawMainScreen();
    shared.lastTimeText = Text();
    shared.lastDateText = Text();
}

BrowsingEvent AwaitBrowsingEvent(WhileWaiting waiting)
{
    BrowsingEvent event;
    AwaitEvent(event.key, waiting);
    shared.idleSeconds = 0;
    SplitClick(shared.commandToken, event.left, event.middle, event.right);
    return event;
}

void ActOnBrowsingKey(const Text& key)
{
    const char first = static_cast<char>(key.At(1));
    if (first == '-') {
        if (shared.menuCount > 1) {
            PreviousMenu();
            RedrawMainScreen();
            UpdateClock();
        }
    } else if (first == '+' || first == '=') {
        if (shared.menuCount > 1) {
            NextMenu();
            RedrawMainScreen();
            UpdateClock();
        }
    } else if (first == '\0') {
        if (key.Length() == 2)
            ActOnExtendedKey(key.At(2));
    } else if (IsPrintable(static_cast<std::uint8_t>(first))) {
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
    if (shared.commandToken.Length() > 2) {
        const std::uint8_t arrow = shared.commandToken.At(3);
        const bool up = arrow == static_cast<std::uint8_t>(arrowUp);
        const bool down = arrow == static_cast<std::uint8_t>(arrowDown);
        if ((up || down) && HeldStepDue(shared.clickDelay))
            key = Text::Of(up ? '-' : '+');
    }
}

void PickCatalogueAt(int column, int row)
{
    // The slot must name a menu: after menus were deleted the catalogue may be
    // scrolled past its last name.
    const int slot = CatalogueSlotAt(column, row);
    if (slot == 0 || slot + shared.catalogueTop > shared.menuCount)
        return;
    shared.catalogueRow = slot;
    LoadCataloguedMenu();
    RedrawMainScreen();
}
