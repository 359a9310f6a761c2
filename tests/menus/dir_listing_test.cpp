// The directory reader and its sort: which entries a listing keeps, listings
// built in stages, the 512-record room, and the plain and the grouped sort.
#include "menus/dir_listing.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos/runtime.h"
#include "menus/data_fixture.h"
#include "state/shared_state.h"

namespace
{

// Gives the tests a view of the listing in the shared state. That listing is one global buffer, so
// each read or sort works on what the previous call left there.
class DirListingTest : public DataTest
{
protected:
    // Returns the names of records first to last, both included. Records count from 1, so a
    // listing read from the start is ListedNames(1, count).
    std::vector<std::string> ListedNames(int first, int last) const
    {
        std::vector<std::string> names;
        for (int i = first; i <= last; ++i)
            names.emplace_back(DirName(shared.dirListing.records[i]).View());
        return names;
    }
};

using Names = std::vector<std::string>;

TEST_F(DirListingTest, AttributeBitsGivesEightBitsMostSignificantFirst)
{
    struct BitsCase
    {
        int value;
        const char* expected;
    };
    // 21h has bits 5 and 0 set, which gives 00100001 with bit 7 written first.
    constexpr BitsCase cases[] = {
        {0x00, "00000000"}, {0x10, "00010000"}, {0x21, "00100001"}, {0x3F, "00111111"}, {0xFF, "11111111"},
    };
    for (const BitsCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(AttributeBits(c.value), Text(c.expected));
    }
}

TEST_F(DirListingTest, KeepsEitherDirectoriesOrTheRestInStages)
{
    std::filesystem::create_directories(HostPath("WORK/SUB"));
    WriteHostFile("WORK/B.EXE", "b");
    WriteHostFile("WORK/A.TXT", "a");
    ASSERT_EQ(TryChangeDirectory(Text("\\WORK")), 0);

    // The filter <DIR> keeps directories only, and an empty one keeps everything else. The number
    // after it says how many records to leave in place, and the last argument receives the total,
    // not the number added.
    int count = 0;
    ReadDirListing(Text("*.*"), Text("<DIR>"), 0, count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(ListedNames(1, 3), (Names{".", "..", "SUB"}));

    int total = 0;
    // The second stage starts behind the 3 directories and adds two files, hence 5. The first
    // three names must still stand as they were.
    ReadDirListing(Text("*.*"), Text(), count, total);
    ASSERT_EQ(total, 5);
    EXPECT_EQ(ListedNames(1, 5), (Names{".", "..", "SUB", "A.TXT", "B.EXE"}));

    // A mask with its own directory does not depend on the current one.
    ASSERT_EQ(TryChangeDirectory(Text("\\")), 0);
    ReadDirListing(Text("C:\\WORK\\*.EXE"), Text(), 0, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ListedNames(1, 1), (Names{"B.EXE"}));

    // A directory that does not exist adds nothing, so the total stays at the 2 records passed in.
    ReadDirListing(Text("C:\\NOWHERE\\*.*"), Text(), 2, count);
    EXPECT_EQ(count, 2);
}

TEST_F(DirListingTest, TheVolumeLabelIsNeverKept)
{
    std::filesystem::create_directory(HostPath("SUB"));
    WriteHostFile("FILE.TXT", "f");

    for (const char* filter : {"<DIR>", ""}) {
        SCOPED_TRACE(filter);
        // Cleared on every pass, so the label found below must come from this read and not from
        // the one before.
        shared.dirListing.volumeLabelRecord = DirRecord{};
        int count = 0;
        ReadDirListing(Text("*.*"), Text(filter), 0, count);
        // The root directory lists no . or .. entries, so each filter leaves exactly one record.
        ASSERT_EQ(count, 1);
        EXPECT_EQ(ListedNames(1, 1), (Names{filter[0] != '\0' ? "SUB" : "FILE.TXT"}));
        EXPECT_EQ(DirAttribute(shared.dirListing.volumeLabelRecord), 0x08);
        EXPECT_FALSE(DirName(shared.dirListing.volumeLabelRecord).IsEmpty());
    }
}

TEST_F(DirListingTest, StopsAt512Records)
{
    for (int n = 0; n < 530; ++n)
        WriteHostFile("F" + std::to_string(n) + ".DAT", "");

    std::filesystem::create_directories(HostPath("SUB"));
    int count = 0;
    int passed = 0;
    // 530 files are 18 more than the listing holds. The count stops at the limit while passed goes
    // on.
    ReadDirListing(Text("*.DAT"), Text(), 0, count, &passed);
    EXPECT_EQ(count, maxDirRecords);
    EXPECT_EQ(passed, 530) << "every entry that passed, kept or not";

    // Only 12 records are free from 500 on. The passed value covers this read alone and does not
    // include the 500 already there.
    ReadDirListing(Text("*.DAT"), Text(), 500, count, &passed);
    EXPECT_EQ(count, maxDirRecords);
    EXPECT_EQ(passed, 530);

    ReadDirListing(Text("*.*"), Text("<DIR>"), 0, count, &passed);
    EXPECT_EQ(passed, 1) << "only the subdirectory passes";
}

TEST_F(DirListingTest, AFullListingKeepsTheEntriesTheSortPutsFirstWhateverTheHostOrder)
{
    // The host hands over upper case before lower case: B... before a....
    for (int n = 0; n < 300; ++n) {
        // Starting at 1000 gives every number four digits, so name order and number order agree.
        const std::string number = std::to_string(1000 + n);
        WriteHostFile("B" + number + ".DAT", "");
        WriteHostFile("a" + number + ".dat", "");
    }
    int count = 0;
    // 600 files compete for 512 records. By name the 300 A files come first, leaving 212 places
    // for B1000 to B1211. Keeping simply the first 512 handed over would lose A files instead. The
    // names are listed in upper case.
    EXPECT_EQ(ReadDirListing(Text("*.DAT"), Text(), 0, count), 0);
    ASSERT_EQ(count, maxDirRecords);
    SortDirListing(1, count);
    EXPECT_EQ(ListedNames(1, 1), (Names{"A1000.DAT"}));
    EXPECT_EQ(ListedNames(300, 301), (Names{"A1299.DAT", "B1000.DAT"}));
    EXPECT_EQ(ListedNames(512, 512), (Names{"B1211.DAT"}));

    // A later stage sorts by attribute first: the read-only A... files come
    // after every archive one, so they are the ones left out.
    for (int n = 0; n < 300; ++n)
        chmod(HostPath("a" + std::to_string(1000 + n) + ".dat").c_str(), 0444);
    // With 10 records left in place there is room for 502: all 300 B files in records 11 to 310,
    // then 202 A files, the last of them A1201. Starting past record 1 is what makes the attribute
    // count before the name.
    ReadDirListing(Text("*.DAT"), Text(), 10, count);
    ASSERT_EQ(count, maxDirRecords);
    SortDirListing(11, count);
    EXPECT_EQ(ListedNames(11, 11), (Names{"B1000.DAT"}));
    EXPECT_EQ(ListedNames(310, 311), (Names{"B1299.DAT", "A1000.DAT"}));
    EXPECT_EQ(ListedNames(512, 512), (Names{"A1201.DAT"}));
}

TEST_F(DirListingTest, TellsADirectoryThatCannotBeReadFromOneWithNothingToList)
{
    std::filesystem::create_directory(HostPath("EMPTY"));
    int count = 0;
    // Both reads give a count of 0, so only the return value tells an empty result from a missing
    // directory.
    EXPECT_EQ(ReadDirListing(Text("C:\\EMPTY\\*.EXE"), Text(), 0, count), dosNoMoreFiles);
    EXPECT_EQ(ReadDirListing(Text("C:\\NOWHERE\\*.*"), Text(), 0, count), dosPathNotFound);
    EXPECT_EQ(count, 0);
}

// One record for Fill to write. The name is only a pointer, so the string behind it must live
// until Fill has run.
struct Listed
{
    const char* name;
    std::uint8_t attribute;
};

// Writes records directly into the listing, so the sort can be tested with chosen orders and
// attributes and no files on disk.
class DirSortTest : public DirListingTest
{
protected:
    void Fill(const std::vector<Listed>& records) const
    {
        for (std::size_t i = 0; i < records.size(); ++i) {
            // Record 0 is not used, so entry i goes to record i + 1. It is cleared first, so
            // nothing of an earlier listing remains in it.
            DirRecord& record = shared.dirListing.records[i + 1];
            record = DirRecord{};
            SetDirName(record, Text(records[i].name));
            SetDirAttribute(record, records[i].attribute);
        }
    }
};

TEST_F(DirSortTest, FromRecord1TheListEndsInPureNameOrder)
{
    // The attributes are mixed on purpose: grouping by them would put AB, with 20h, ahead of A,
    // with 21h.
    Fill({{"ZED", 0x10}, {"AB", 0x20}, {"A", 0x21}, {"..", 0x10}, {".", 0x10}, {"M", 0x01}});
    SortDirListing(1, 6);
    EXPECT_EQ(ListedNames(1, 6), (Names{".", "..", "A", "AB", "M", "ZED"}));
}

TEST_F(DirSortTest, ALaterStageIsOrderedByNameWithinEachAttribute)
{
    // SUB and OLD are out of order and lie before the sorted range, so finding them unchanged
    // shows that the sort starts at record 3. Behind them the 20h group comes before the 21h
    // group.
    Fill({{"SUB", 0x10},
          {"OLD", 0x10},
          {"D.EXE", 0x21},
          {"C.EXE", 0x20},
          {"B.EXE", 0x21},
          {"E.EXE", 0x20},
          {"A.EXE", 0x20},
          {"F.EXE", 0x21}});
    SortDirListing(3, 8);
    EXPECT_EQ(ListedNames(1, 8), (Names{"SUB", "OLD", "A.EXE", "C.EXE", "E.EXE", "B.EXE", "D.EXE", "F.EXE"}));
    for (int i = 3; i <= 5; ++i)
        EXPECT_EQ(DirAttribute(shared.dirListing.records[i]), 0x20);
}

TEST_F(DirSortTest, AFullListingSortsWithinItsBounds)
{
    std::vector<Listed> records;
    std::vector<std::string> names;
    // Counting down hands the sort its names in reverse, with the two attributes alternating.
    for (int n = maxDirRecords; n >= 1; --n) {
        names.push_back("N" + std::to_string(1000 + n));
        records.push_back({nullptr, static_cast<std::uint8_t>(n % 2 == 0 ? 0x20 : 0x21)});
    }
    // The pointers are taken only once names is complete. While it grows, the vector may move its
    // strings, and pointers taken earlier would dangle.
    for (std::size_t i = 0; i < records.size(); ++i)
        records[i].name = names[i].c_str();
    Fill(records);

    // Asks for 40 records more than the listing holds, so the sort has to cut the range to 512
    // itself.
    SortDirListing(2, maxDirRecords + 40);

    // Each record is compared with the next, from 2 because record 1 was outside the sort. The
    // name comparison is strict, so a record written twice fails as well.
    for (int i = 2; i < maxDirRecords; ++i) {
        const DirRecord& a = shared.dirListing.records[i];
        const DirRecord& b = shared.dirListing.records[i + 1];
        ASSERT_TRUE(DirAttribute(a) < DirAttribute(b) ||
                    (DirAttribute(a) == DirAttribute(b) && DirName(a).View() < DirName(b).View()))
            << i;
    }
}

}   // namespace
