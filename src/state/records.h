// The records the shared state holds, laid out as the files and DOS give them:
// a menu file's title and entry records, byte for byte, and the listing of DOS
// search records; with the limits on how many are held, the names of the menu
// files and of the process store that an entry's offset points into. What is
// done with them lives in menus/.
#pragma once

#include <cstdint>

#include "dos/dos.h"
#include "machine/text.h"

// ---- Menu files ----

constexpr int maxMenus = 126;
constexpr int menuRecordBytes = 50;
constexpr int menuTextLength = 45;   // titles and descriptions
constexpr int maxEntries = 200;

// Length-prefixed text of up to 45 characters, as the file holds it; the bytes
// after the text are whatever happened to be there.
struct MenuText
{
    std::uint8_t length = 0;
    char chars[menuTextLength] = {};
};

struct MenuTitleRecord
{
    MenuText title;
    std::uint8_t reserved[4] = {};   // writers store 0, readers ignore it
};

struct MenuEntry
{
    MenuText description;
    std::uint8_t processOffset[4] = {};   // signed 32-bit little endian, a byte position in the store
};

static_assert(sizeof(MenuText) == 46);
static_assert(sizeof(MenuTitleRecord) == menuRecordBytes);
static_assert(sizeof(MenuEntry) == menuRecordBytes);

constexpr char processStoreName[] = "QBK72.DAT";

// name.MNU, the file of the menu called name.
constexpr Text MenuFileName(const Text& name)
{
    return name + Text(".MNU");
}

// ---- Directory listing ----

constexpr int maxDirRecords = 512;

struct DirListing
{
    DirRecord records[maxDirRecords + 1] = {};   // [0] unused, records 1..512
    DirRecord volumeLabelRecord = {};            // the label met by the last read; kept when none
};
