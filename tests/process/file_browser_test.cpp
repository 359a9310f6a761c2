// The file browser: what a listing holds and in which order, how a row looks and
// is coloured, the bar and the window's scrolling, the header, entering
// directories and the drive dialog, and the directories that cannot be entered.
#include "process/file_browser.h"

#include <filesystem>
#include <string>
#include <vector>

#include "input/key_text.h"
#include "process/editor_fixture.h"

namespace
{

// Rows and the bar are tested on records written straight into the shared listing, which makes
// them independent of the host. The tests of listings and of entering directories work on real
// host files instead.
class FileBrowserTest : public EditorTest
{
protected:
    // A listing of made-up records, for the tests of rows and the bar.
    void FillListing(int count, std::uint8_t attribute = attrArchive)
    {
        // The listing counts from 1. Adding 100 gives the numbers the same width, so a name such
        // as F101 or F150 always takes the same four columns.
        for (int i = 1; i <= count; ++i) {
            DirRecord& record = shared.dirListing.records[i];
            // An empty record first, so that no field of an earlier listing stays behind.
            record = DirRecord{};
            SetDirName(record, Text(std::string("F") + std::to_string(100 + i) + ".EXE"));
            SetDirAttribute(record, attribute);
            SetDirSize(record, static_cast<std::uint32_t>(i));
        }
        // The count must be set before the drawing, which depends on it for where the listing
        // ends.
        browser.listCount = count;
        browser.cursorRow = 1;
        browser.topIndex = 0;
        DrawListing();
    }

    // The name shown on a listing row, for the made-up records: "F101".
    std::string RowName(int windowRow) const { return ScreenText(windowRow + 3, 5, 8); }
};

DirRecord Record(const char* name, std::uint8_t attribute, std::uint32_t size, int year, int month, int day, int hour,
                 int minute)
{
    DirRecord record = {};
    SetDirName(record, Text(name));
    SetDirAttribute(record, attribute);
    SetDirSize(record, size);
    SetDirDate(record, PackDosDate(year, month, day));
    // The 58 seconds are not shown. A display that rounded to the nearest minute would be one
    // minute ahead of the expected texts.
    SetDirTime(record, PackDosTime(hour, minute, 58));
    return record;
}

// ---- Rows ----

TEST_F(FileBrowserTest, DetailsShowTheSizeRightAlignedAndATwelveHourClock)
{
    struct Case
    {
        DirRecord record;
        const char* details;
    };
    // The size takes ten columns, which 4294967295 fills completely. A directory leaves them blank
    // even when its record holds a size. Hour 0 is shown as 12 with an a and hour 12 as 12 with a
    // p, while 13:05 becomes 1:05p.
    const Case cases[] = {
        {Record("A.EXE", attrArchive, 1234, 1994, 6, 5, 13, 5), "      1234  6-05-94  1:05p"},
        {Record("A.EXE", attrArchive, 0, 2001, 12, 31, 0, 30), "         0 12-31-01 12:30a"},
        {Record("A.EXE", attrArchive, 4294967295u, 2026, 1, 9, 12, 0), "4294967295  1-09-26 12:00p"},
        {Record("A.EXE", attrArchive, 7, 1999, 10, 1, 11, 59), "         7 10-01-99 11:59a"},
        {Record("SUB", attrDirectory, 4096, 1980, 1, 1, 23, 0), "            1-01-80 11:00p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.details);
        EXPECT_EQ(EntryDetails(c.record), Text(c.details));
    }
}

TEST_F(FileBrowserTest, TheColourFollowsTheAttributeAndTheDirectoryBitWins)
{
    struct Case
    {
        int attribute;
        int colour;
    };
    // The bits are ranked. Read-only beats archive (0x21 is blue), hidden or system beats
    // read-only (0x23 is red), and the directory bit beats them all (0x3F is green). 143 is 0x8F:
    // white, 15, plus the blink bit, 128.
    constexpr Case cases[] = {
        {0x00, 6},                                        // no bit at all: brown
        {0x20, 7},                                        // archive
        {0x21, 1},                                        // read-only archive: blue
        {0x02, 4},   {0x22, 4},   {0x04, 4}, {0x23, 4},   // hidden or system: red
        {0x08, 15},                                       // volume label
        {0x10, 2},   {0x13, 2},   {0x3F, 2},              // a directory, whatever else it is
        {0x40, 143}, {0x80, 143},                         // none of the tested bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        EXPECT_EQ(EntryColour(static_cast<std::uint8_t>(c.attribute)), c.colour);
    }
}

TEST_F(FileBrowserTest, ARowShowsNameExtensionAndDetailsAndTheBarExchangesTheColours)
{
    // One record for each kind of colour. They go directly into the listing, because attributes
    // such as 0x40 or none at all are hard to get from host files.
    shared.dirListing.records[1] = Record("..", attrDirectory, 0, 1994, 6, 5, 13, 5);
    shared.dirListing.records[2] = Record("README.TXT", attrArchive, 512, 1994, 6, 5, 0, 30);
    shared.dirListing.records[3] = Record("TOOLS", attrDirectory | attrReadOnly | attrHidden, 0, 1994, 6, 5, 12, 0);
    shared.dirListing.records[4] = Record("ODD", 0x40, 1, 1994, 6, 5, 12, 0);
    shared.dirListing.records[5] = Record("NOBITS", 0x00, 1, 1994, 6, 5, 12, 0);
    shared.dirListing.records[6] = Record("LABEL", attrVolumeLabel, 0, 1994, 6, 5, 12, 0);
    browser.listCount = 6;
    browser.cursorRow = 2;
    browser.topIndex = 0;
    DrawListing();

    EXPECT_EQ(ListingRow(1), " ..                       6-05-94  1:05p ");
    // The name is padded to nine columns so that the extensions line up, and the size follows in
    // ten. The parent entry in the row above is not split at its dots.
    EXPECT_EQ(ListingRow(2), " README   .TXT       512  6-05-94 12:30a ");
    EXPECT_EQ(ListingRow(3), " TOOLS                    6-05-94 12:00p ");

    struct Shown
    {
        int windowRow;
        std::uint8_t attr;
    };
    constexpr Shown shown[] = {
        {1, 0x02},   // green on black
        {2, 0x70},   // the bar: black on light grey
        {3, 0x02},   // read-only hidden directory: still green
        {4, 0x8F},   // none of the bits: blinking white
        {5, 0x06},   // attribute 0: brown
        {6, 0x0F},   // white
    };
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.windowRow);
        // Both ends of the row are checked, as the colour must cover all of it. Window row 1 is
        // screen row 4.
        EXPECT_EQ(ScreenAttr(5, s.windowRow + 3), s.attr);
        EXPECT_EQ(ScreenAttr(44, s.windowRow + 3), s.attr);
    }

    // Blinking white and white both give the bar a light grey background.
    for (int row : {4, 6}) {
        // A background has three colour bits, and the bit above them means blinking. Exchanging
        // 0x0F as it is would give 0xF0, a blinking bar, so intensity and blink are dropped: 15
        // becomes 7 and the result is 0x70.
        browser.cursorRow = row;
        DrawListing();
        EXPECT_EQ(ScreenAttr(5, row + 3), 0x70);
    }
}

// ---- Listings on the host ----

TEST_F(FileBrowserTest, SubdirectoriesComeFirstThenEachGroupOfProgramsByName)
{
    MakeDirectory("D/ZED");
    MakeDirectory("D/ALPHA");
    for (const char* name : {"B.EXE", "A.EXE", "C.COM", "A.BAT", "NOTES.TXT", "LOCKED.EXE"})
        MakeFile(std::string("D/") + name);
    // Without write permission on the host the file is listed as read-only.
    chmod(Host("D/LOCKED.EXE").c_str(), 0444);
    // A host program without an extension is listed as an EXE, with its name in upper case.
    MakeProgram("D/script");

    // The root has no entries for itself and its parent, so the listing begins with the
    // subdirectories.
    BrowseAt("D:\\");
    // The read-only program has an attribute of its own, so it sorts after the others.
    EXPECT_EQ(ListedNames(), (Names{"ALPHA", "ZED", "A.EXE", "B.EXE", "SCRIPT.EXE", "LOCKED.EXE", "C.COM", "A.BAT"}));

    // With all files shown, the programs are no longer grouped by extension: A.BAT now comes
    // before A.EXE, and the text file appears among them. The read-only program still comes last.
    shared.allFiles = true;
    ASSERT_TRUE(ListDirectory());
    EXPECT_EQ(ListedNames(),
              (Names{"ALPHA", "ZED", "A.BAT", "A.EXE", "B.EXE", "C.COM", "NOTES.TXT", "SCRIPT.EXE", "LOCKED.EXE"}));
}

TEST_F(FileBrowserTest, WithoutAllFilesADirectoryOfTextFilesShowsOnlyItsSubdirectories)
{
    // This creates DOCS along with OLD inside it.
    MakeDirectory("D/DOCS/OLD");
    MakeFile("D/DOCS/A.TXT");
    MakeFile("D/DOCS/B.DOC");
    BrowseAt("D:\\DOCS");
    // Below the root the listing starts with the directory itself and its parent.
    EXPECT_EQ(ListedNames(), (Names{".", "..", "OLD"}));
    // The first row after the last entry must be blank over its full width.
    EXPECT_EQ(ListingRow(4), std::string(41, ' '));
}

// A directory with more entries than the listing's 512 records shows the first
// of them and says above them that it is cut, how many it shows of how many,
// and how the others are run; one that fits leaves that row blank.
TEST_F(FileBrowserTest, ACutListingSaysHowMuchItShowsAndThatF6RunsTheRest)
{
    MakeDirectory("D/BIN/SUB");
    // Numbers from 1001 to 1600 have four digits each, so the order by name is also the order by
    // number.
    for (int n = 1; n <= 600; ++n)
        MakeFile("D/BIN/P" + std::to_string(1000 + n) + ".EXE");
    for (const char* name : {"A.COM", "RUN.BAT", "NOTES.TXT"})
        MakeFile(std::string("D/BIN/") + name);
    MakeDirectory("D/SMALL");
    MakeFile("D/SMALL/ONE.EXE");
    // Cuts the trailing blanks. On a blank row the search finds nothing, and its result plus 1
    // wraps to 0, so the whole text is erased and an empty string is left.
    const auto noteRow = [this] {
        std::string text = ScreenText(3, 2, 78);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    };

    struct Case
    {
        const char* dir;
        bool allFiles;
        int found;
        const char* note;
    };
    // The directory without a cut comes last on purpose of the check: the note drawn for the case
    // before it must be gone from the row again.
    const Case cases[] = {
        // ".", "..", SUB, the 600 programs, A.COM and RUN.BAT
        {"D:\\BIN", false, 605, " Listing cut: 512 of 605 shown; F6 runs any program by name."},
        {"D:\\BIN", true, 606, " Listing cut: 512 of 606 shown; F6 runs any program by name."},
        {"D:\\SMALL", false, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dir) + (c.allFiles ? " all files" : ""));
        shared.allFiles = c.allFiles;
        BrowseAt(c.dir);
        // The number of records kept stops at the room, while the number found goes on counting.
        EXPECT_EQ(browser.listCount, c.found < maxDirRecords ? c.found : maxDirRecords);
        EXPECT_EQ(browser.foundCount, c.found);
        EXPECT_EQ(noteRow(), c.note);
        if (c.note[0] != '\0') {
            EXPECT_EQ(ScreenAttr(3, 3), 0x0E);
        }
    }
    // The listing keeps what comes first in each group: the subdirectories, then
    // the programs by name, up to the room.
    shared.allFiles = false;
    // The last case of the table left the browser in SMALL, so the cut directory is listed once
    // more.
    BrowseAt("D:\\BIN");
    EXPECT_EQ(DirName(shared.dirListing.records[3]), Text("SUB"));
    // Three of the 512 records are directories, which leaves 509 for programs: P1001 to P1509.
    EXPECT_EQ(DirName(shared.dirListing.records[maxDirRecords]), Text("P1509.EXE"));
}

TEST_F(FileBrowserTest, HostFilesShowTheirLocalTimeAndAFileOf4GiBItsLargestSize)
{
    MakeFile("D/BIG.EXE");
    // The file is stretched to 5 GiB without writing data. That is more than a 32-bit size can
    // hold, so the listing must show 4294967295 and not the low bits of the real size. The
    // constant is a long long because the shift would overflow an int.
    ASSERT_EQ(truncate(Host("D/BIG.EXE").c_str(), 5LL << 30), 0);
    // The time is set last, since changing the size sets it anew.
    SetModified("D/BIG.EXE", 2024, 3, 7, 13, 5);
    MakeProgram("D/run", "#!/bin/sh\necho\n");
    SetModified("D/run", 1999, 12, 31, 0, 30);

    BrowseAt("D:\\");
    // A size of ten digits leaves no gap after the extension.
    EXPECT_EQ(ListingRow(1), " BIG      .EXE4294967295  3-07-24  1:05p ");
    EXPECT_EQ(ListingRow(2), " RUN      .EXE        15 12-31-99 12:30a ");
}

// ---- The bar ----

TEST_F(FileBrowserTest, EndAndUpOnTwentyEntriesScrollTheWindowByOneRow)
{
    // One entry more than the window's 19 rows, so that a single step of scrolling is enough to
    // reach either end.
    FillListing(20);
    MoveHighlightByKey(KeyTextOf(keyEnd));
    // The entry under the bar is topIndex + cursorRow, here 1 + 19 = 20.
    EXPECT_EQ(browser.cursorRow, 19);
    EXPECT_EQ(browser.topIndex, 1);
    EXPECT_EQ(RowName(1), "F102");
    EXPECT_EQ(RowName(19), "F120");
    EXPECT_EQ(ScreenAttr(5, 22), 0x70);

    // Moving from row 19 to row 1 takes 18 steps and must not scroll, so topIndex is still 1
    // afterwards.
    for (int i = 1; i <= 18; ++i)
        MoveHighlightByKey(KeyTextOf(keyUp));   // to window row 1
    EXPECT_EQ(browser.cursorRow, 1);
    EXPECT_EQ(browser.topIndex, 1);
    MoveHighlightByKey(KeyTextOf(keyUp));   // and once more: the rows move down
    EXPECT_EQ(browser.cursorRow, 1);
    EXPECT_EQ(browser.topIndex, 0);
    EXPECT_EQ(RowName(1), "F101");
    EXPECT_EQ(RowName(2), "F102");
    EXPECT_EQ(RowName(19), "F119");
    EXPECT_EQ(ScreenAttr(5, 4), 0x70);
    // The old first row has moved down to screen row 5 and must have lost the bar's colours there.
    EXPECT_EQ(ScreenAttr(5, 5), 0x07);

    MoveHighlightByKey(KeyTextOf(keyUp));   // nothing above the first entry
    EXPECT_EQ(HighlightedIndex(), 1);
}

TEST_F(FileBrowserTest, PageKeysMoveNineteenEntriesAndStopAtTheEnds)
{
    FillListing(50);
    // The bar goes from entry 1 to entry 20. The window scrolls no further than needed to show it,
    // so topIndex becomes 1 and not 19.
    MoveHighlightByKey(KeyTextOf(keyPageDown));
    EXPECT_EQ(browser.cursorRow, 19);
    EXPECT_EQ(browser.topIndex, 1);
    EXPECT_EQ(RowName(19), "F120");

    MoveHighlightByKey(KeyTextOf(keyPageDown));
    MoveHighlightByKey(KeyTextOf(keyPageDown));   // only 11 entries are left for this one
    // The page before this one reached entry 39. A full page would be entry 58, so the move stops
    // at 50, with 31 entries above the window.
    EXPECT_EQ(HighlightedIndex(), 50);
    EXPECT_EQ(browser.topIndex, 31);
    MoveHighlightByKey(KeyTextOf(keyPageDown));
    EXPECT_EQ(HighlightedIndex(), 50);

    MoveHighlightByKey(KeyTextOf(keyPageUp));
    // Entry 50 less 19. The bar first climbs to the top row and then pulls the window up with it,
    // which is why it ends on row 1.
    EXPECT_EQ(HighlightedIndex(), 31);
    EXPECT_EQ(browser.cursorRow, 1);
    MoveHighlightByKey(KeyTextOf(keyHome));
    EXPECT_EQ(browser.cursorRow, 1);
    EXPECT_EQ(browser.topIndex, 0);
    EXPECT_EQ(RowName(1), "F101");
    // The return value tells whether the key belonged to the bar, so that a caller can go on to
    // treat other keys itself.
    EXPECT_FALSE(MoveHighlightByKey(KeyTextOf(keyF1))) << "F1 is not a key of the bar";
}

// ---- Header ----

TEST_F(FileBrowserTest, TheHeaderShowsTheLast33CharactersOfALongPath)
{
    struct Case
    {
        const char* dir;
        const char* shown;
    };
    const Case cases[] = {
        {"D:\\PROJECTS\\CLIENTS\\ACME\\REPORTS\\1994", "\\CLIENTS\\ACME\\REPORTS\\1994"},
        {"D:\\", "D:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        browser.browseDir = Text(c.dir);
        DrawDirectoryHeader();
        EXPECT_EQ(ScreenText(2, 2, 14), "Directory of ");
        std::string expected = std::string(c.dir);
        // The long path has 37 characters, so its first four are cut. The short one is padded to
        // 33, because the blanks must wipe out the longer path drawn by the case before.
        expected = expected.size() > 33 ? expected.substr(expected.size() - 33)
                                        : expected + std::string(33 - expected.size(), ' ');
        EXPECT_EQ(ScreenText(2, 16, 48), expected);
        EXPECT_EQ(ScreenAttr(16, 2), 0x0E);
    }
}

// ---- Entering directories ----

TEST_F(FileBrowserTest, EnteringASubdirectoryAndDotDotFollowsDos)
{
    MakeDirectory("D/TOOLS/OLD");
    MakeFile("D/TOOLS/EDIT.COM");
    BrowseAt("D:\\");
    // Without all files shown, TOOLS is listed as the subdirectory it is; the bar is moved onto it
    // step by step, since entering acts on the entry under the bar.
    HighlightEntry(FindListed("TOOLS"));

    EnterDirectory();
    EXPECT_EQ(browser.browseDir, Text("D:\\TOOLS"));
    // The DOS directory of D:, drive 4 counted from A: as 1, must move together with the browser's
    // own path.
    EXPECT_EQ(GetDirectory(4), Text("D:\\TOOLS"));
    EXPECT_EQ(ListedNames(), (Names{".", "..", "OLD", "EDIT.COM"}));
    // The blank after the name shows that nothing of an older header is left behind it.
    EXPECT_EQ(ScreenText(2, 16, 24), "D:\\TOOLS ");
    EXPECT_EQ(HighlightedIndex(), 1);

    EnterDirectory();   // "." stays
    EXPECT_EQ(browser.browseDir, Text("D:\\TOOLS"));

    // The bar was on the first entry after the listing was drawn anew, so it has to be moved to
    // the parent entry.
    HighlightEntry(FindListed(".."));
    EnterDirectory();
    EXPECT_EQ(browser.browseDir, Text("D:\\"));
    EXPECT_EQ(GetDirectory(4), Text("D:\\"));
    EXPECT_EQ(ListedNames(), (Names{"TOOLS"}));
    EXPECT_EQ(ScreenText(2, 16, 19), "D:\\ ");
    EXPECT_EQ(BeepCount(), 0);
}

TEST_F(FileBrowserTest, ADirectoryThatCannotBeEnteredOrReadBeepsAndTheBrowserStays)
{
    struct Case
    {
        const char* what;
        bool vanish;
        int callsBeforeFailure;
    };
    // Entering is a change of directory, a read of it back, then the first find.
    const Case cases[] = {
        {"vanished since it was listed", true, -1},
        {"the listing is refused", false, 2},
    };
    // The cases share one host, so the beeps add up and each case compares with the count from
    // before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeDirectory("D/GONE");
        MakeFile("D/STAY.EXE");
        BrowseAt("D:\\");
        HighlightEntry(FindListed("GONE"));
        // The two rows of the listing, GONE with the bar on it and STAY.EXE.
        const std::string before = ScreenRow(4) + ScreenRow(5);
        const int beeps = BeepCount();
        if (c.vanish)
            std::filesystem::remove_all(Host("D/GONE"));
        else
            host.FailDosCallAfter(c.callsBeforeFailure, dosAccessDenied);

        // In the second case two calls succeed, so the directory has already changed when the
        // first find is refused. The browser must then change back to the root, which the
        // directory check below proves.
        EnterDirectory();

        EXPECT_EQ(BeepCount(), beeps + 1);
        EXPECT_EQ(browser.browseDir, Text("D:\\"));
        EXPECT_EQ(GetDirectory(4), Text("D:\\"));
        EXPECT_EQ(ScreenText(2, 16, 19), "D:\\ ");
        // GONE still counts, even where it has vanished from the disk: the old listing is kept and
        // not read again.
        EXPECT_EQ(browser.listCount, 2);
        EXPECT_EQ(ScreenRow(4) + ScreenRow(5), before);
        // Clears the way for the next case. In the first case the directory is gone already, and
        // removing it again does nothing.
        std::filesystem::remove_all(Host("D/GONE"));
    }
}

TEST_F(FileBrowserTest, ADeepDirectoryIsListedWholeButOneTooDeepForAStepIsNotEntered)
{
    // Thirteen levels of eight letters make a path of 119 characters, fourteen 128.
    std::string host = "D";
    std::string dos = "D:";
    for (int level = 1; level <= 14; ++level) {
        host += "/ABCDEFGH";
        // The DOS path stops at level 13, 2 + 13 * 9 = 119 characters, while the host gets one
        // level more.
        if (level <= 13)
            dos += "\\ABCDEFGH";
    }
    MakeDirectory(host);
    // Taking off the last nine characters, a slash and eight letters, puts the program in level
    // 13, next to the directory of level 14.
    MakeFile(host.substr(0, host.size() - 9) + "/TOOL.EXE");
    BrowseAt(dos.c_str());
    ASSERT_EQ(dos.size(), 119u);
    EXPECT_EQ(ListedNames(), (Names{".", "..", "ABCDEFGH", "TOOL.EXE"}));

    HighlightEntry(FindListed("ABCDEFGH"));
    EnterDirectory();
    // The step to 128 characters is refused with one beep. The path must stay at its 119
    // characters and not become a shortened form of the longer one.
    EXPECT_EQ(BeepCount(), 1);
    EXPECT_EQ(browser.browseDir, Text(dos));
    EXPECT_EQ(GetDirectory(4), Text(dos));
    EXPECT_EQ(ListedNames(), (Names{".", "..", "ABCDEFGH", "TOOL.EXE"}));
}

// ---- The drive dialog ----

TEST_F(FileBrowserTest, TheDriveDialogHasAButtonForEachDriveThatAnswersNineToARow)
{
    // Nine more drives on the same host directory. With C: and D: that makes eleven buttons, two
    // more than a row holds.
    for (char letter = 'E'; letter <= 'M'; ++letter)
        MapDrive(letter, otherDrive.c_str());
    BrowseAt("C:\\");
    std::vector<std::string> shown;
    // The rows are copied by the script while the dialog waits for a key, because SelectDrive
    // takes the dialog off the screen before it returns. The Escape is queued after it for the
    // same reason.
    host.Pause(100).Do([&] {
        for (int row = 11; row <= 14; ++row)
            shown.push_back(ScreenText(row, 21, 58));
    });
    host.Keys("{Escape}");
    SelectDrive();

    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], " Select A Drive Letter:               ");
    // The pieces are split where a letter from C to F follows a hex escape, which would otherwise
    // take it in as another digit. G and later letters are no hex digits and need no split.
    EXPECT_EQ(shown[2], " \xAF"
                        "C\xAE \xAF"
                        "D\xAE \xAF"
                        "E\xAE \xAF"
                        "F\xAE \xAFG\xAE \xAFH\xAE \xAFI\xAE \xAFJ\xAE \xAFK\xAE  ");
    EXPECT_EQ(shown[3], " \xAFL\xAE \xAFM\xAE                              ");
    EXPECT_EQ(ScreenText(14, 21, 58), std::string(38, ' ')) << "the screen under the dialog is back";
    EXPECT_EQ(browser.browseDir, Text("C:\\"));
}

TEST_F(FileBrowserTest, ADriveIsChosenByItsLetterInEitherCaseOrByAClick)
{
    MakeDirectory("D/SUB");
    MakeFile("D/SUB/A.EXE");
    MakeDirectory("C/MENUS");
    struct Case
    {
        const char* what;
        const char* keys;
        // 0 stands for no click. With the buttons laid out as in the test above, C takes columns
        // 22 to 24 and D columns 26 to 28, so 27 is the letter D.
        int clickColumn;
        const char* browsed;
        int beeps;
    };
    // A digit and a letter without a drive are passed over without a beep and the dialog stays
    // open, hence the Escape. The letter of the drive already browsed closes it and keeps the
    // directory, here MENUS, instead of going to the root.
    const Case cases[] = {
        {"a lower-case letter", "d", 0, "D:\\", 0},
        {"a digit, then Escape", "4{Escape}", 0, "C:\\MENUS", 0},
        {"a letter without a drive, then Escape", "q{Escape}", 0, "C:\\MENUS", 0},
        {"the drive already browsed", "C", 0, "C:\\MENUS", 0},
        {"a click on a button", "", 27, "D:\\", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // D: is left in SUB before each case, so that ending up at its root can only come from the
        // choice.
        ASSERT_EQ(TryChangeDirectory(Text("D:\\SUB")), 0);   // a drive is entered at its root
        BrowseAt("C:\\MENUS");
        host.Keys(c.keys);
        if (c.clickColumn != 0)
            host.Pause(100).Click(c.clickColumn, 14);
        SelectDrive();
        EXPECT_EQ(browser.browseDir, Text(c.browsed));
        EXPECT_EQ(browser.browseDrive, Text(c.browsed).Slice(1, 2));
        EXPECT_EQ(GetDirectory(0), Text(c.browsed));
        // The path is padded to the nine columns compared, so leftovers of a longer path would be
        // noticed.
        EXPECT_EQ(ScreenText(2, 16, 24), (std::string(c.browsed) + "          ").substr(0, 9));
        EXPECT_EQ(BeepCount(), c.beeps);
        // Drops the keys and beeps of this case. The drives keep their directories, which is why
        // each round sets them again.
        NewHost();
    }
}

TEST_F(FileBrowserTest, ADriveWhoseRootVanishedAfterTheScanBeepsAndChangesNothing)
{
    // One file on C: makes the old listing recognisable after the failed change.
    MakeFile("C/HERE.EXE");
    BrowseAt("C:\\");
    // The directory disappears while the dialog is open and already shows the button for D:, and
    // the letter is typed only after that.
    host.Pause(100).Do([&] { std::filesystem::remove_all(otherDrive); }).Keys("d");
    SelectDrive();
    EXPECT_EQ(BeepCount(), 1);
    EXPECT_EQ(browser.browseDir, Text("C:\\"));
    // The current drive must be C: again, and not only the path that the browser shows.
    EXPECT_EQ(GetDirectory(0), Text("C:\\"));
    EXPECT_EQ(ListedNames(), (Names{"HERE.EXE"}));
}

}   // namespace
