// Where things stand on the main screen: the entry list, the catalogue's two
// columns of slots, the buttons and the fixed texts. Drawing, clicks and the
// tests all read the places from here.
#pragma once

// ---- Entry list ----

constexpr int entryListRows = 19;
constexpr int listTopRow = 4;   // row of list row 1
constexpr int listBottomRow = 22;
constexpr int listFirstColumn = 4;   // where an entry line starts; clicks count from here
constexpr int listLastColumn = 53;
constexpr int listWindowLeft = 3;   // the cleared and scrolled area
constexpr int listWindowRight = 54;
constexpr int firstMenuHintRow = 10;   // without any menu, the list's rows tell how to make one

// The screen row of list row n (1..entryListRows).
constexpr int ListScreenRow(int listRow)
{
    return listRow + listTopRow - 1;
}

// ---- Catalogue ----

constexpr int catalogueSlotsPerColumn = 12;
constexpr int catalogueFirstColumn = 59;    // slots 1..12
constexpr int catalogueSecondColumn = 69;   // slots 13..24
constexpr int catalogueLastColumn = 78;
constexpr int catalogueTopRow = 10;
constexpr int catalogueBottomRow = 21;

constexpr int CatalogueSlotColumn(int slot)
{
    return slot <= catalogueSlotsPerColumn ? catalogueFirstColumn : catalogueSecondColumn;
}
constexpr int CatalogueSlotRow(int slot)
{
    return (slot - 1) % catalogueSlotsPerColumn + catalogueTopRow;
}
// The slot drawn at a cell of the catalogue columns; 0 outside the slot rows.
constexpr int CatalogueSlotAt(int column, int row)
{
    if (row < catalogueTopRow || row > catalogueBottomRow)
        return 0;
    const int slot = row - catalogueTopRow + 1;
    return column < catalogueSecondColumn ? slot : slot + catalogueSlotsPerColumn;
}

// ---- Fixed texts and buttons ----

constexpr int titleLabelColumn = 3;   // "Menu Title:  " on row 2
constexpr int titleColumn = 16;
constexpr int titleRow = 2;
constexpr int titleWidth = 38;
constexpr int productTitleColumn = 57;
constexpr int clockColumn = 57;
constexpr int timeRow = 5;
constexpr int dateRow = 6;
constexpr int catalogueHeadingRow = 8;
constexpr int leftScrollBarColumn = 2;   // rows listTopRow..listBottomRow
constexpr int rightScrollBarColumn = 57;
constexpr int rightScrollBarTopRow = 10;
constexpr int rightScrollBarBottomRow = 22;

constexpr int buttonRow = 24;
constexpr int executeButtonColumn = 2;
constexpr int helpButtonColumn = 15;
constexpr int searchButtonColumn = 25;
constexpr int editButtonColumn = 37;
constexpr int quitButtonColumn = 47;
constexpr int bannerColumn = 30;   // editing mode's banner, on row 25
constexpr int bannerRow = 25;
