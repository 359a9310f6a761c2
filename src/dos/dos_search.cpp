// The directory search of the DOS services: the 43-byte search record,
// find-first and find-next over a host directory as a change sees it, and the
// held reading that serves a listing's several searches of one directory.
#include "dos/dos.h"

#include <string>
#include <vector>

#include "dos/change_overlay.h"
#include "dos/dos_state.h"
#include "dos/shared_reading.h"

namespace
{

// Writes the lowest byte first whatever the host's own byte order, so 0x1234 in two bytes is
// stored as 0x34, 0x12. Bits above the given count of bytes are dropped.
void PutLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Starts at the highest byte and shifts it up as the lower ones come in: 0x34, 0x12 is read as
// 0x12 first and ends as 0x1234.
std::uint32_t GetLittleEndian(const std::uint8_t* at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

DirRecord RecordOf(const std::string& name, std::uint8_t attribute, std::uint16_t time, std::uint16_t date,
                   std::uint32_t size)
{
    // Zeroing the whole record leaves bytes 0..4 without a slot or serial; HandOutNext writes
    // those into the caller's copy.
    DirRecord record = {};
    SetDirAttribute(record, attribute);
    SetDirTime(record, time);
    SetDirDate(record, date);
    SetDirSize(record, size);
    SetDirName(record, Text(std::string_view(name)));
    return record;
}

// Which entries a mask lets through, as DOS decides it.
bool MaskAdmits(int attributeMask, std::uint8_t attribute)
{
    // Only the hidden, system and directory bits can keep an entry out, and each one it has must
    // be in the mask. A hidden directory fails a mask of attrDirectory alone because its hidden
    // bit is left over; a file with none of the three passes any mask.
    const std::uint8_t special = attribute & (attrHidden | attrSystem | attrDirectory);
    return (special & ~attributeMask) == 0;
}

void VolumeLabel(int drive, std::string& label)
{
    // The label is made from the drive number, so drive 3 gives "DRIVE_C".
    label = "DRIVE_";
    label += static_cast<char>('A' + drive - 1);
}

// Hands out the next record of a search into record, with the search's state
// in bytes 0..20.
int HandOutNext(int slot, DirRecord& record)
{
    DosSearch& search = dos.searches[slot];
    // A slot stays taken after its last record and is freed by the call that runs past it. The
    // reset puts its serial back to 0, so asking again with the old record also ends in
    // dosNoMoreFiles.
    if (search.next >= static_cast<int>(search.found.size())) {
        search = DosSearch{};
        return dosNoMoreFiles;
    }
    const std::uint32_t serial = search.serial;
    // This overwrites the whole record, state bytes included, so the slot and serial have to be
    // written after it.
    record = search.found[search.next];
    ++search.next;
    record.bytes[0] = static_cast<std::uint8_t>(slot);
    PutLittleEndian(record.bytes + 1, serial, 4);
    return dosOk;
}

// Picks a free slot, or else the one whose search was started first, whatever its last use. With
// eight searches alive a ninth takes over the lowest serial; the displaced search's records then
// no longer match and find-next reports no more files.
int OpenSlot()
{
    int oldest = 1;
    for (int slot = 1; slot <= maxSearches; ++slot) {
        if (dos.searches[slot].serial == 0)
            return slot;
        if (dos.searches[slot].serial < dos.searches[oldest].serial)
            oldest = slot;
    }
    return oldest;
}

}   // namespace

// ---- Directory search ----

std::uint8_t DirAttribute(const DirRecord& record)
{
    return record.bytes[dirAttributeOffset];
}

std::uint16_t DirTime(const DirRecord& record)
{
    return static_cast<std::uint16_t>(GetLittleEndian(record.bytes + dirTimeOffset, 2));
}

std::uint16_t DirDate(const DirRecord& record)
{
    return static_cast<std::uint16_t>(GetLittleEndian(record.bytes + dirDateOffset, 2));
}

std::uint32_t DirSize(const DirRecord& record)
{
    return GetLittleEndian(record.bytes + dirSizeOffset, 4);
}

Text DirName(const DirRecord& record)
{
    int length = record.bytes[dirNameOffset];
    // The length byte comes from a record the caller holds, so it is cut to the capacity to keep
    // the read inside the name field.
    if (length > dirNameCapacity)
        length = dirNameCapacity;
    return Text(std::string_view(reinterpret_cast<const char*>(record.bytes + dirNameOffset + 1),
                                 static_cast<std::size_t>(length)));
}

void SetDirAttribute(DirRecord& record, std::uint8_t attribute)
{
    record.bytes[dirAttributeOffset] = attribute;
}

void SetDirTime(DirRecord& record, std::uint16_t packedTime)
{
    PutLittleEndian(record.bytes + dirTimeOffset, packedTime, 2);
}

void SetDirDate(DirRecord& record, std::uint16_t packedDate)
{
    PutLittleEndian(record.bytes + dirDateOffset, packedDate, 2);
}

void SetDirSize(DirRecord& record, std::uint32_t size)
{
    PutLittleEndian(record.bytes + dirSizeOffset, size, 4);
}

void SetDirName(DirRecord& record, const Text& name)
{
    // A name beyond the capacity is cut. The loop below runs over the whole field and zeroes what
    // follows the name, so nothing of a longer earlier name remains.
    const int length = name.Length() > dirNameCapacity ? dirNameCapacity : name.Length();
    record.bytes[dirNameOffset] = static_cast<std::uint8_t>(length);
    for (int i = 1; i <= dirNameCapacity; ++i)
        record.bytes[dirNameOffset + i] = i <= length ? name.At(i) : 0;
}

std::uint16_t PackDosTime(int hour, int minute, int second)
{
    // Hours start at bit 11, minutes at bit 5, and seconds are kept in steps of two: 13:45:30
    // gives 26624 + 1440 + 15 = 28079. An odd second is rounded down.
    return static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
}

std::uint16_t PackDosDate(int year, int month, int day)
{
    // Years count from 1980 in the bits from 9 up: 15 June 1995 gives 7680 + 192 + 15 = 7887. The
    // parts are not checked, so the caller must pass a real date from 1980 on.
    return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}

int DosFindFirst(const Text& pattern, int attributeMask, DirRecord& record)
{
    dos.failedStep = nullptr;
    if (const int injected = InjectedDosFailure())
        return injected;
    ResolvedPath resolved;
    if (const int code = ResolvePath(pattern, FinalPart::pattern, dosFileNotFound, resolved))
        return code;
    char form[11];
    // The result needs no check, because ResolvePath has already put the same name through this
    // parser for FinalPart::pattern.
    ParseSearchPattern(resolved.finalName, form);
    // A held reading serves every search of the listing in place, so a directory of
    // thousands of names is neither copied nor asked for a status twice.
    std::vector<HostEntry> read;
    std::vector<HostEntry>* held = nullptr;
    if (dos.directoryHolds > 0 && dos.heldDirectory == resolved.hostDirectory) {
        held = &dos.heldEntries;
    } else {
        if (const int code = FinishDecidedChange(resolved.hostDirectory))
            return code;
        // Only the entries the pattern names are asked for their status, below.
        if (!ReadHostDirectory(resolved.hostDirectory, read, false))
            return dosPathNotFound;
        // Under a hold, a search of another directory replaces the held reading, so one directory
        // is kept at a time.
        if (dos.directoryHolds > 0) {
            dos.heldDirectory = resolved.hostDirectory;
            dos.heldEntries = std::move(read);
            held = &dos.heldEntries;
        }
    }
    // A change's staged files are merged into a copy, never into the held reading.
    if (held != nullptr &&
        (ChangeCovers(resolved.hostDirectory) || ReadsThroughDecidedChange(resolved.hostDirectory))) {
        read = *held;
        held = nullptr;
    }
    // Without a merge this refers to the held reading itself, so statuses filled in below stay
    // there for the next search of the listing.
    std::vector<HostEntry>& entries = held != nullptr ? *held : read;
    ChangeListing(resolved.hostDirectory, entries);
    if (!ChangeCovers(resolved.hostDirectory))
        DecidedListing(resolved.hostDirectory, entries);

    // All matches are collected now as copies, so find-next walks a snapshot and does not notice
    // files that come or go later.
    std::vector<DirRecord> found;
    const bool atRoot = resolved.dosDirectory.empty();
    if ((attributeMask & attrVolumeLabel) != 0 && atRoot) {
        std::string label;
        VolumeLabel(resolved.drive, label);
        if (MatchesSearchForm(form, label))
            found.push_back(RecordOf(label, attrVolumeLabel, 0, PackDosDate(1980, 1, 1), 0));
    }
    // A mask of the volume label alone asks for nothing else.
    if (attributeMask != attrVolumeLabel) {
        if (!atRoot && (attributeMask & attrDirectory) != 0) {
            // Both dot entries carry the time and date of the searched directory itself, ".."
            // included; its parent is not asked.
            HostEntry self;
            self.hostName = ".";
            DescribeHostEntry(resolved.hostDirectory, self);
            for (const char* dotName : {".", ".."})
                if (MatchesSearchForm(form, dotName))
                    found.push_back(RecordOf(dotName, attrDirectory, self.packedTime, self.packedDate, 0));
        }
        // An alias cuts a longer extension to three characters; a mask that names an
        // extension must not find "MAIN.MNU~" as a menu by it.
        const bool anyExtension = form[8] == '?' && form[9] == '?' && form[10] == '?';
        // These vectors point into entries, which must not grow or be reordered until the records
        // are built.
        std::vector<HostEntry*> matching;
        std::vector<HostEntry*> undescribed;
        for (HostEntry& entry : entries) {
            if (!MatchesSearchForm(form, entry.dosName))
                continue;
            matching.push_back(&entry);
            if (!entry.described)
                undescribed.push_back(&entry);
        }
        DescribeHostEntries(resolved.hostDirectory, undescribed);
        // The mask can be applied only now, since entries read without status had no sure
        // attribute before the call above.
        for (const HostEntry* entry : matching)
            if (MaskAdmits(attributeMask, entry->attribute) && (anyExtension || !entry->longExtension))
                found.push_back(
                    RecordOf(entry->dosName, entry->attribute, entry->packedTime, entry->packedDate, entry->size));
    }
    // An empty result takes no slot. A pattern with wildcards gives dosNoMoreFiles, a plain name
    // dosFileNotFound.
    if (found.empty())
        return PatternHasWildcards(resolved.finalName) ? dosNoMoreFiles : dosFileNotFound;

    const int slot = OpenSlot();
    dos.searches[slot] = DosSearch{};
    // Counting up before use makes the first serial 1, as 0 marks a free slot.
    dos.searches[slot].serial = ++dos.lastSearchSerial;
    dos.searches[slot].found = std::move(found);
    return HandOutNext(slot, record);
}

// Holds are counted and may nest. While one is open, repeated searches of one directory use its
// first reading, so names added on the host are not seen until the last release or a search
// elsewhere replaces it.
void HoldDirectoryReads()
{
    ++dos.directoryHolds;
}

void ReleaseDirectoryReads()
{
    // A release without a matching hold is ignored, so the count never falls below zero.
    if (dos.directoryHolds > 0 && --dos.directoryHolds == 0) {
        dos.heldDirectory.clear();
        dos.heldEntries.clear();
    }
}

// The record must still carry the slot and serial from the previous call, in bytes 0..4. On
// success it is overwritten with the next entry; at the end of the search it is left as it was.
int DosFindNext(DirRecord& record)
{
    if (const int injected = InjectedDosFailure())
        return injected;
    const int slot = record.bytes[0];
    const std::uint32_t serial = GetLittleEndian(record.bytes + 1, 4);
    // The slot is checked before it is used as an index. Serial 0 is refused by itself, because a
    // zeroed record would otherwise match a free slot.
    if (slot < 1 || slot > maxSearches || serial == 0 || dos.searches[slot].serial != serial)
        return dosNoMoreFiles;
    return HandOutNext(slot, record);
}
