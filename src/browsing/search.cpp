#include "browsing/search.h"

#include "console/screen.h"
#include "dos/shared_reading.h"
#include "dos/standard_output.h"
#include "input/input_field.h"
#include "input/key_text.h"
#include "input/text_routines.h"
#include "machine/text.h"
#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "screens/boxes.h"
#include "screens/main_layout.h"
#include "screens/main_screen.h"
#include "screens/services.h"
#include "state/shared_state.h"

namespace
{

constexpr int searchLimit = 45;
constexpr int searchWidth = 15;

constexpr int lineLabelColumn = 47;
constexpr int lineNumberColumn = 52;   // just after "LINE:"

// The entry number right-aligned in four places, built in one text: the search
// writes it for every entry it passes.
Text LineNumberField(int entry)
{
    char label[16];
    char digits[8];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + entry % 10);
        entry /= 10;
    } while (entry > 0 && count < 8);
    int at = 0;
    for (int pad = count; pad < 4; ++pad)
        label[at++] = ' ';
    while (count > 0)
        label[at++] = digits[--count];
    return Text(std::string_view(label, static_cast<std::size_t>(at)));
}

// The description in upper case holds part; read from the record itself, since
// the search asks it of every entry it passes.
bool DescriptionHolds(const MenuEntry& entry, const Text& part)
{
    const int length = entry.description.length > menuTextLength ? menuTextLength : entry.description.length;
    char upper[menuTextLength];
    for (int i = 0; i < length; ++i) {
        const char c = entry.description.chars[i];
        upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return std::string_view(upper, static_cast<std::size_t>(length)).find(part.View()) != std::string_view::npos;
}

int HexDigit(std::uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

void ShowWalkedMenu(int menu)
{
    WriteAt(25, 13, "MENU:          ");
    WriteAt(31, 13, shared.menuNames[menu]);
}

}   // namespace

int SearchNumber(const Text& text)
{
    int position = 1;
    bool negative = false;
    if (position <= text.Length() && (text.At(position) == '+' || text.At(position) == '-')) {
        negative = text.At(position) == '-';
        ++position;
    }
    const bool hexadecimal = position <= text.Length() && text.At(position) == '$';
    if (hexadecimal)
        ++position;
    if (position > text.Length())
        return 0;

    long value = 0;
    for (; position <= text.Length(); ++position) {
        const int digit = HexDigit(text.At(position));
        if (digit < 0 || (!hexadecimal && digit > 9))
            return 0;
        value = value * (hexadecimal ? 16 : 10) + digit;
        if (value > 0xFFFF)
            return 0;
    }
    // Hexadecimal covers the 16 bits, so $FFFF is -1; decimal stays within range.
    if (hexadecimal && value > 0x7FFF)
        value -= 0x10000;
    else if (!hexadecimal && value > (negative ? 0x8000 : 0x7FFF))
        return 0;
    return static_cast<int>(negative ? -value : value);
}

void PromptSearch()
{
    if (shared.entryCount <= 0)
        return;
    SetForeground(4);
    SetBackground(7);
    WriteAt(57, 24, "Find>                 ");
    SetForeground(0);
    SetBackground(7);
    MoveCursor(63, 24);
    Text edited = shared.searchText;
    InputField(edited, searchLimit, searchWidth, shared.inputCancelled);
    HideCursor();
    SelectColour(1);
    WriteAt(57, 24, SpaceRun(22));
    // A text of spaces would match every description: it searches nothing.
    if (TrimSpaces(edited).IsEmpty() || shared.inputCancelled)
        return;
    shared.searchText = TrimSpaces(UpperText(edited));
    SearchMenus(shared.searchText);
}

void SearchMenus(const Text& given)
{
    if (shared.entryCount <= 0)
        return;
    // searchText keeps a letter typed before an Escape as it was typed.
    const Text text = UpperText(given);
    const int lineNumber = SearchNumber(text);
    SaveScreen(2);
    DrawMessageBox();
    WriteAt(25, 11, "Searching...");

    const int firstMenu = shared.catalogueRow + shared.catalogueTop;
    const int firstEntry = shared.entryRow + shared.entryTop;
    int startMenu = firstMenu;
    int startEntry = firstEntry;
    // The lap reads menu after menu: it is of one state, else it is walked
    // again from where it started.
    for (bool again = false;; again = true) {
        if (again)
            LoadMenu(shared.menuNames[firstMenu]);
        StartReading();
        startMenu = firstMenu;
        startEntry = firstEntry;
        int menu = startMenu;
        int entry = startEntry;
        ShowWalkedMenu(menu);
        // "LINE:" stands until a menu is loaded, which may write on the screen: between
        // loads only the number changes, and the cells come out as if the whole label
        // were written each time.
        bool labelShown = false;
        do {
            entry += 1;
            while (entry > shared.entryCount) {
                entry = 1;
                menu = menu < shared.menuCount ? menu + 1 : 1;
                LoadMenu(shared.menuNames[menu]);
                ShowWalkedMenu(menu);
                labelShown = false;
            }
            if (!labelShown)
                WriteAt(lineLabelColumn, 13, "LINE:");
            labelShown = true;
            WriteAt(lineNumberColumn, 13, LineNumberField(entry));
            if (DescriptionHolds(shared.entries[entry], text) || entry == lineNumber) {
                startMenu = menu;
                startEntry = entry;
            }
        } while (!(menu == startMenu && entry == startEntry));
        if (ReadingHeld())
            break;
    }

    PlaceCursors(startMenu, startEntry);
    CollapseScreen();
    RedrawMainScreen();
}

// Steps a highlight one row at a time until row + top is target, scrolling at the
// edges of a list of rows visible rows, as the keys would.
static void StepHighlightTo(int& row, int& top, int target, int rows)
{
    while (row + top < target) {
        row += 1;
        if (row > rows) {
            row = rows;
            top += 1;
        }
    }
    while (row + top > target) {
        row -= 1;
        if (row < 1) {
            row = 1;
            top -= 1;
        }
    }
}

void ActOnSearchCommands(const Text& key)
{
    if (shared.commandToken == searchToken && !shared.searchText.IsEmpty())
        SearchMenus(shared.searchText);
    if (IsKey(key, keyShiftF2))
        PromptSearch();
}

void PlaceCursors(int menu, int entry)
{
    StepHighlightTo(shared.catalogueRow, shared.catalogueTop, menu, catalogueSlots);
    StepHighlightTo(shared.entryRow, shared.entryTop, entry, entryListRows);
}
