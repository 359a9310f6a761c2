#include "menus/dir_listing.h"

#include <algorithm>
#include <string_view>

#include "dos/runtime.h"
#include "state/shared_state.h"

// A host directory lies deeper than DOS ever let a path go; a mask cut short
// would search some other name and list that as if it were the directory.
constexpr int maxMaskLength = Text::capacity;

// The mask with the current drive and directory put in front where it names
// none, so the search does not depend on how the caller wrote it.
static Text ExpandedMask(const Text& mask)
{
    const Text cut = mask.Slice(1, maxMaskLength);
    Text drive;
    Text rest;
    if (cut.Length() >= 2 && cut.At(2) == ':') {
        drive = cut.Slice(1, 2);
        rest = cut.Slice(3, cut.Length());
    } else {
        drive = GetDirectory(0).Slice(1, 2);
        rest = cut;
    }
    if (!rest.IsEmpty() && rest.At(1) == '\\')
        return drive + rest;

    char letter = static_cast<char>(drive.At(1));
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    Text directory = GetDirectory(letter >= 'A' && letter <= 'Z' ? letter - 'A' + 1 : 0);
    if (directory.IsEmpty() || directory.At(directory.Length()) != '\\')
        directory.Append('\\');
    return directory + rest;
}

// The order SortDirListing gives a range: by name alone for a range from the
// first record, else by attribute and then by name. Read straight from the
// record bytes, since a full directory asks this for every entry it holds.
static bool SortsBefore(const DirRecord& a, const DirRecord& b, bool byNameAlone)
{
    if (!byNameAlone && DirAttribute(a) != DirAttribute(b))
        return DirAttribute(a) < DirAttribute(b);
    const auto name = [](const DirRecord& record) {
        int length = record.bytes[dirNameOffset];
        if (length > dirNameCapacity)
            length = dirNameCapacity;
        return std::string_view(reinterpret_cast<const char*>(record.bytes + dirNameOffset + 1),
                                static_cast<std::size_t>(length));
    };
    return name(a) < name(b);
}

int ReadDirListing(const Text& mask, const Text& filter, int start, int& count, int* passed)
{
    DirListing& listing = shared.dirListing;
    const bool wantDirectories = filter == Text("<DIR>");
    count = start < 0 ? 0 : (start > maxDirRecords ? maxDirRecords : start);

    // Once the room after start is full, the kept records form a heap whose top
    // is the one the sort would put last; an entry that sorts before it takes
    // its place. Which entries a big directory shows thus depends on their
    // names, not on the order the host hands them over.
    const bool byNameAlone = count == 0;
    const auto later = [byNameAlone](const DirRecord& a, const DirRecord& b) { return SortsBefore(a, b, byNameAlone); };
    DirRecord* const kept = listing.records + count + 1;
    DirRecord* const keptEnd = listing.records + maxDirRecords + 1;
    bool overflowed = false;
    int passing = 0;

    DirRecord record = {};
    const int firstError = HaltAtFailedStep(DosFindFirst(ExpandedMask(mask), attrAnything, record));
    int error = firstError;
    while (error == 0) {
        const Text bits = AttributeBits(DirAttribute(record));
        const bool isDirectory = bits.At(4) == '1';
        const bool isVolumeLabel = bits.At(5) == '1';
        if (isVolumeLabel) {
            listing.volumeLabelRecord = record;
        } else if (isDirectory == wantDirectories) {
            ++passing;
            if (count < maxDirRecords) {
                listing.records[++count] = record;
            } else if (kept < keptEnd) {
                if (!overflowed) {
                    std::make_heap(kept, keptEnd, later);
                    overflowed = true;
                }
                if (later(record, *kept)) {
                    std::pop_heap(kept, keptEnd, later);
                    keptEnd[-1] = record;
                    std::push_heap(kept, keptEnd, later);
                }
            }
        }
        error = DosFindNext(record);
        // A search that breaks off is not a shorter directory: a catalogue
        // missing some menus would let the compaction drop their processes.
        if (error != 0 && error != dosNoMoreFiles)
            HaltWithRuntimeError(error, "Find next");
    }
    if (overflowed)
        std::sort_heap(kept, keptEnd, later);
    if (passed != nullptr)
        *passed = passing;
    return firstError;
}

int ExtensionStart(const Text& name)
{
    for (int i = 1; i <= name.Length(); ++i)
        if (name.At(i) == '.')
            return i;
    return name.Length() + 1;
}

Text AttributeBits(int value)
{
    // Written from the last place back: a listing asks this of every entry of
    // a directory, so it is built in place rather than by inserting in front.
    const unsigned rest = static_cast<unsigned>(value) & 0xFFFF;
    int significant = 0;
    while (significant < 16 && (rest >> significant) != 0)
        ++significant;
    const int length = significant > 8 ? significant : 8;
    char bits[16];
    for (int i = 0; i < length; ++i)
        bits[length - 1 - i] = ((rest >> i) & 1) != 0 ? '1' : '0';
    return Text(std::string_view(bits, static_cast<std::size_t>(length)));
}

// ---- Sorting ----

enum class SortKey
{
    attribute,
    name
};

static bool RecordLess(const DirRecord& a, const DirRecord& b, SortKey key)
{
    if (key == SortKey::attribute)
        return DirAttribute(a) < DirAttribute(b);
    // Byte by byte as unsigned characters; a prefix sorts first.
    return DirName(a).View() < DirName(b).View();
}

static void QuickSort(DirRecord records[], int first, int last, SortKey key)
{
    const DirRecord pivot = records[(first + last) / 2];
    int i = first;
    int j = last;
    do {
        while (RecordLess(records[i], pivot, key))
            ++i;
        while (RecordLess(pivot, records[j], key))
            --j;
        if (i <= j) {
            const DirRecord kept = records[i];
            records[i] = records[j];
            records[j] = kept;
            ++i;
            --j;
        }
    } while (i <= j);
    if (first < j)
        QuickSort(records, first, j, key);
    if (i < last)
        QuickSort(records, i, last, key);
}

void SortDirListing(int first, int last)
{
    const bool wholeListing = first <= 1;
    if (first < 1)
        first = 1;
    if (last > maxDirRecords)
        last = maxDirRecords;
    if (first >= last)
        return;

    DirRecord* records = shared.dirListing.records;
    QuickSort(records, first, last, SortKey::attribute);
    if (wholeListing) {
        QuickSort(records, first, last, SortKey::name);
        return;
    }
    // The attribute sort put each attribute value's records together; order
    // each group by name on its own.
    for (int group = 1; group <= 63; ++group) {
        int i = first;
        while (i <= last && DirAttribute(records[i]) != group)
            ++i;
        if (i >= last)
            continue;
        int j = last;
        while (j > 1 && DirAttribute(records[j]) != group)
            --j;
        if (i < j)
            QuickSort(records, i, j, SortKey::name);
    }
}
