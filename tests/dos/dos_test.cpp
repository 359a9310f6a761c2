// The focus of this file: the DOS file and search services on real host
// directories: names in any case, aliases, attributes, the search record,
// refused names and paths, and host errors as DOS codes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <sys/time.h>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_test_tree.h"
#include "dos/drives.h"
#include "machine/text.h"
#include "support/machine_fixture.h"

namespace
{

// Runs the DOS services against a throw-away host directory mapped as drive C and checks each
// outcome through DOS calls, by looking at the host tree directly, or both. Fixture helpers carry
// most of the traffic: a search drains its records into Listed values, which the other listing
// helpers reduce to names or to one entry, while a second pair creates or reads a whole file
// through a handle. Order matters within a test, because the current directory, open handles, kept
// aliases and armed failures carry over from one call to the next.
struct Listed
{
    std::string name;
    std::uint8_t attribute = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint32_t size = 0;
};

class DosTest : public MachineTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, so that drive C is mapped on top of the state it leaves.
        MachineTest::SetUp();
        MapDrive('C', tree.root.c_str());
    }

    // Every record a search hands out, in order; code receives find-first's result.
    std::vector<Listed> Search(const char* pattern, int mask, int* code = nullptr)
    {
        std::vector<Listed> found;
        DirRecord record = {};
        int result = DosFindFirst(pattern, mask, record);
        if (code != nullptr)
            *code = result;
        // The same record goes back into each find-next, which overwrites it, so its fields are
        // copied out before the next call. A find-first that fails skips the loop and leaves the
        // list empty.
        while (result == dosOk) {
            found.push_back(Listed{std::string(DirName(record).View()), DirAttribute(record), DirTime(record),
                                   DirDate(record), DirSize(record)});
            result = DosFindNext(record);
        }
        // A search that found something must end with no-more-files; any other code means the
        // listing was cut short. An empty list passes whatever the code was, so a caller who cares
        // has to take it through the code argument.
        EXPECT_TRUE(found.empty() || result == dosNoMoreFiles);
        return found;
    }

    // Keeps the order of the search, so comparing the result with a list also checks the order. A
    // failed find-first and a search without matches both give an empty list here.
    std::vector<std::string> Names(const char* pattern, int mask)
    {
        std::vector<std::string> names;
        for (const Listed& entry : Search(pattern, mask))
            names.push_back(entry.name);
        return names;
    }

    // For patterns that must match exactly one entry. The default mask lets hidden, system and
    // directory entries through as well. The size is only an expectation, because a fatal gtest
    // assertion cannot stand in a function that returns a value, so an empty result needs the
    // blank entry to avoid calling front on nothing.
    Listed Find(const char* pattern, int mask = attrAnything)
    {
        const std::vector<Listed> found = Search(pattern, mask);
        EXPECT_EQ(found.size(), 1u) << pattern;
        return found.empty() ? Listed{} : found.front();
    }

    // The whole file through the DOS services; "<code N>" when it cannot be opened.
    std::string ReadThrough(const char* name)
    {
        int handle = 0;
        if (const int code = DosOpen(name, 0, handle))
            return "<code " + std::to_string(code) + ">";
        std::string content;
        char buffer[64];
        int done = 0;
        // Content longer than the buffer arrives in several rounds; a successful read of 0 bytes
        // marks the end. A read error ends the loop as well, and shows up in the caller's
        // comparison as missing content.
        while (DosRead(handle, buffer, sizeof buffer, done) == dosOk && done > 0)
            content.append(buffer, static_cast<std::size_t>(done));
        EXPECT_EQ(DosClose(handle), dosOk);
        return content;
    }

    // Returns the code of the create if that fails, otherwise the code of the close. A failed or
    // short write is reported as a test failure but does not change the returned code.
    int CreateWith(const char* name, const std::string& content)
    {
        int handle = 0;
        if (const int code = DosCreate(name, handle))
            return code;
        int done = 0;
        EXPECT_EQ(DosWrite(handle, content.data(), static_cast<int>(content.size()), done), dosOk);
        EXPECT_EQ(done, static_cast<int>(content.size()));
        return DosClose(handle);
    }

    // Built with the fixture before SetUp maps its root, and removed with the fixture after the
    // test body, so the mapped path stays valid throughout. Each test gets a tree of its own.
    DosTestTree tree;
};

TEST_F(DosTest, NamesInAnyCaseAreOneFile)
{
    ASSERT_EQ(CreateWith("QBK72.DAT", "store"), dosOk);
    EXPECT_EQ(ReadThrough("QBK72.Dat"), "store");
    EXPECT_EQ(ReadThrough("qbk72.dat"), "store");
    // Creating under another spelling empties and refills the same host file, which keeps the
    // spelling it was first given.
    ASSERT_EQ(CreateWith("qbk72.Dat", "again"), dosOk);
    EXPECT_EQ(tree.Names(), std::vector<std::string>{"QBK72.DAT"});
    EXPECT_EQ(tree.Content("QBK72.DAT"), "again");
    // Nothing is called TEMP.DAT yet, so the source is missing. The same rename works further
    // down, once that file exists and the old QBK72.DAT has been erased, since a rename does not
    // replace an existing target.
    EXPECT_EQ(DosRename("Temp.Dat", "X.DAT"), dosFileNotFound);
    ASSERT_EQ(CreateWith("TEMP.DAT", "new"), dosOk);
    ASSERT_EQ(DosErase("QBK72.Dat"), dosOk);
    ASSERT_EQ(DosRename("Temp.Dat", "QBK72.Dat"), dosOk);
    // A renamed file takes the upper-case name, like every new name.
    EXPECT_EQ(tree.Names(), std::vector<std::string>{"QBK72.DAT"});
    EXPECT_EQ(tree.Content("QBK72.DAT"), "new");
}

TEST_F(DosTest, CreateReplacesAHostFileOfAnyCaseInsteadOfAddingOne)
{
    // The old content has 24 characters and the new one 3, so any failure to cut the file would
    // leave a visible tail.
    tree.File("rn.bat", "old batch that is longer");
    ASSERT_EQ(CreateWith("RN.BAT", "new"), dosOk);
    EXPECT_EQ(tree.Names(), std::vector<std::string>{"rn.bat"});
    EXPECT_EQ(tree.Content("rn.bat"), "new");
    ASSERT_EQ(CreateWith("menu.mnu", "m"), dosOk);
    // A name new to the directory is stored in upper case, while the replaced rn.bat kept its
    // lower case. The tree sorts by byte value, which puts M before r.
    EXPECT_EQ(tree.Names(), (std::vector<std::string>{"MENU.MNU", "rn.bat"}));
}

TEST_F(DosTest, HostNamesDosCannotHoldAreReachedByTheirAliases)
{
    const std::vector<std::pair<std::string, std::string>> hostFiles = {
        {"Long File Name.txt", "long"}, {"archive.tar.gz", "tar"}, {"longname1.txt", "one"},
        {"longname2.txt", "two"},       {"LONGNA~1.TXT", "real"},  {"a b", "spaced"},
    };
    for (const auto& [name, content] : hostFiles)
        tree.File(name, content);
    // The volume label is masked out because a search of the root would otherwise list it first.
    const std::vector<std::string> listing = Names("*.*", attrAnything & ~attrVolumeLabel);
    // In host-name order; the host's own LONGNA~1.TXT keeps its name, so the
    // colliding long names step round it.
    EXPECT_EQ(listing, (std::vector<std::string>{"LONGNA~1.TXT", "LONGFI~1.TXT", "AB~1", "ARCHIV~1.GZ", "LONGNA~2.TXT",
                                                 "LONGNA~3.TXT"}));
    const std::map<std::string, std::string> expected = {
        {"LONGFI~1.TXT", "long"}, {"LONGNA~1.TXT", "real"}, {"AB~1", "spaced"},
        {"ARCHIV~1.GZ", "tar"},   {"LONGNA~2.TXT", "one"},  {"LONGNA~3.TXT", "two"},
    };
    // The second round repeats the same lookups, so a name must not shift because it was already
    // resolved once.
    for (int round = 1; round <= 2; ++round)
        for (const auto& [alias, content] : expected) {
            SCOPED_TRACE(alias);
            EXPECT_EQ(ReadThrough(alias.c_str()), content);
            std::string hostPath;
            ASSERT_EQ(ResolveDosPath(Text(alias.c_str()), hostPath), dosOk);
            // Skipping the root and one slash leaves the bare host name, for example "a b", and
            // turning that back must give AB~1 again. Both directions have to agree for every
            // alias.
            EXPECT_EQ(DosNameOfHostEntry(tree.root, hostPath.substr(tree.root.size() + 1)), Text(alias.c_str()));
        }
    // Writing through an alias changes the host file, not a new one.
    ASSERT_EQ(CreateWith("longna~2.txt", "ONE"), dosOk);
    EXPECT_EQ(tree.Content("longname1.txt"), "ONE");
    EXPECT_EQ(tree.Names().size(), hostFiles.size());
}

// A recorded alias keeps naming its file when a neighbour that sorts before it
// appears; the neighbour gets the next free number. Every reader of the table
// (another shell, the starter: a fresh DOS state here) resolves alike, and a
// file that is gone leaves the table at its next writing.
TEST_F(DosTest, AKeptAliasStaysWithItsFileAndANewNeighbourTakesTheNextNumber)
{
    tree.Directory("MENUS");
    tree.Directory("PROGS");
    tree.File("PROGS/Long Program Name.exe", "name");
    tree.File("PROGS/Long Table Gone.exe", "gone");
    ASSERT_EQ(DosChangeDirectory("\\MENUS"), dosOk);
    // The table lives in the current directory, so the change to MENUS has to come first; it later
    // turns up as MENUS/QBKNAMES.DAT.
    UseAliasTableHere();
    ASSERT_EQ(Find("\\PROGS\\LONGPR~1.EXE").name, "LONGPR~1.EXE");
    // Noting marks an alias as worth keeping; the table file is expected only after the notes are
    // kept.
    NoteAliasInUse("\\PROGS\\LONGPR~1.EXE");
    NoteAliasInUse("\\PROGS\\LONGTA~1.EXE");
    KeepNotedAliases();
    EXPECT_TRUE(tree.Exists("MENUS/QBKNAMES.DAT"));

    // This name sorts before "Long Program Name.exe", so numbering from the directory alone would
    // hand it LONGPR~1.EXE. With the kept alias it must take number 2.
    tree.File("PROGS/Long Program Aaa.exe", "aaa");
    // Run once with the state that wrote the table and once after a reset. The listing follows
    // host names, which is why number 2 comes before number 1.
    const auto resolvesAlike = [&] {
        EXPECT_EQ(Names("\\PROGS\\*.*", attrAnything & ~attrVolumeLabel & ~attrDirectory),
                  (std::vector<std::string>{"LONGPR~2.EXE", "LONGPR~1.EXE", "LONGTA~1.EXE"}));
        EXPECT_EQ(ReadThrough("\\PROGS\\LONGPR~1.EXE"), "name");
        EXPECT_EQ(ReadThrough("\\PROGS\\LONGPR~2.EXE"), "aaa");
    };
    resolvesAlike();
    // Another reader of the same menus: only the table is shared.
    ResetDos();
    MapDrive('C', tree.root.c_str());
    ASSERT_EQ(DosChangeDirectory("\\MENUS"), dosOk);
    UseAliasTableHere();
    resolvesAlike();

    // Without the table the names are computed from the directory alone, as before.
    ResetDos();
    MapDrive('C', tree.root.c_str());
    // Aaa sorts first and takes number 1, so the very same DOS name now reads "aaa" instead of
    // "name". This shows that the table, and nothing else, held the earlier assignment.
    EXPECT_EQ(ReadThrough("\\PROGS\\LONGPR~1.EXE"), "aaa");

    ASSERT_EQ(DosChangeDirectory("\\MENUS"), dosOk);
    UseAliasTableHere();
    // Removed on the host side, behind the DOS layer's back. The next keeping of notes has to
    // notice that the file is gone and drop its entry.
    unlink(tree.Path("PROGS/Long Table Gone.exe").c_str());
    // This alias was not noted before, so the table must afterwards hold both program names.
    NoteAliasInUse("\\PROGS\\LONGPR~2.EXE");
    KeepNotedAliases();
    const std::string table = tree.Content("MENUS/QBKNAMES.DAT");
    EXPECT_EQ(table.find("Long Table Gone.exe"), std::string::npos);
    EXPECT_NE(table.find("Long Program Name.exe"), std::string::npos);
    EXPECT_NE(table.find("Long Program Aaa.exe"), std::string::npos);
    // Names of their own are never kept: they follow from the host name.
    tree.File("PROGS/PLAIN.EXE", "plain");
    NoteAliasInUse("\\PROGS\\PLAIN.EXE");
    KeepNotedAliases();
    // The whole table is compared, so noting a name that is no alias must leave it unchanged to
    // the byte.
    EXPECT_EQ(tree.Content("MENUS/QBKNAMES.DAT"), table);
}

// Editor backups and the like keep their aliases, but their own extension is
// not the one the alias shows: a mask naming an extension does not find them by it.
TEST_F(DosTest, AMaskNamingAnExtensionMatchesALongerOneOnlyByTheHostsOwn)
{
    // Each file holds its own host name as content, so a read shows which host file an alias
    // reached.
    for (const char* name : {"MAIN.MNU~", "MAIN.MNU", "X.MNUX", "lower.mnu", "notes.mnu1", ".hidden.mnuold"})
        tree.File(name, name);
    struct MaskCase
    {
        const char* mask;
        std::vector<std::string> found;
    };
    const MaskCase cases[] = {
        {"*.MNU", {"MAIN.MNU", "LOWER.MNU"}},
        {"*.MN?", {"MAIN.MNU", "LOWER.MNU"}},
        {"MAIN~1.MNU", {}},
        {"*.*", {"HIDDEN~1.MNU", "MAIN.MNU", "MAIN~1.MNU", "X~1.MNU", "LOWER.MNU", "NOTES~1.MNU"}},
        {"*.???", {"HIDDEN~1.MNU", "MAIN.MNU", "MAIN~1.MNU", "X~1.MNU", "LOWER.MNU", "NOTES~1.MNU"}},
        {"NOTES~1.*", {"NOTES~1.MNU"}},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.mask);
        // The hidden bit is needed for .hidden.mnuold, which is listed as HIDDEN~1.MNU.
        EXPECT_EQ(Names(c.mask, attrHidden), c.found);
    }
    // The alias still names the file.
    EXPECT_EQ(ReadThrough("MAIN~1.MNU"), "MAIN.MNU~");
    EXPECT_EQ(ReadThrough("notes~1.mnu"), "notes.mnu1");
}

TEST_F(DosTest, ProgramsWithoutExtensionAreListedAsExeAndResolveBack)
{
    // The execute bits make the difference: mytool is listed with .EXE added, while notes with
    // mode 0644 keeps its bare name.
    tree.File("mytool", "#!/bin/sh\n", 0755);
    tree.File("notes", "text", 0644);
    EXPECT_EQ(Names("*.*", 0), (std::vector<std::string>{"MYTOOL.EXE", "NOTES"}));
    EXPECT_EQ(Names("*.EXE", 0), std::vector<std::string>{"MYTOOL.EXE"});
    std::string hostPath;
    ASSERT_EQ(ResolveDosPath("mytool.exe", hostPath), dosOk);
    EXPECT_EQ(hostPath, tree.Path("mytool"));
    // The bare name also reaches the program, as long as no other entry is listed under it.
    ASSERT_EQ(ResolveDosPath("MYTOOL", hostPath), dosOk);
    EXPECT_EQ(hostPath, tree.Path("mytool"));

    // An upper-case program listed as TOOL.EXE leaves the name TOOL to the
    // other host file that is listed under it.
    tree.File("TOOL", "program", 0755);
    tree.File("tool", "text", 0644);
    EXPECT_EQ(Names("T*.*", 0), (std::vector<std::string>{"TOOL.EXE", "TOOL"}));
    EXPECT_EQ(ReadThrough("TOOL"), "text");
    EXPECT_EQ(ReadThrough("tool.exe"), "program");
    // The spelling TOOL fits the program's host name exactly, but the lookup goes by the listed
    // names, so the text file wins.
    ASSERT_EQ(ResolveDosPath("TOOL", hostPath), dosOk);
    EXPECT_EQ(hostPath, tree.Path("tool"));
}

TEST_F(DosTest, AttributesComeFromTheHostEntry)
{
    tree.File("PLAIN.TXT", "12345");
    tree.File("LOCKED.MNU", "x", 0444);
    // The leading dot makes the entry hidden and is dropped from its DOS name. HIDDEN would fit in
    // eight characters, but the name is still an alias and gets ~1.
    tree.File(".hidden", "h");
    tree.Directory("SUB");
    tree.Directory(".git");
    // Entries that are neither regular files nor directories, here a pipe and a link to nothing,
    // must show as system entries of size 0.
    ASSERT_EQ(mkfifo(tree.Path("PIPE").c_str(), 0644), 0);
    ASSERT_EQ(symlink("PLAIN.TXT", tree.Path("LINK.TXT").c_str()), 0);
    ASSERT_EQ(symlink("NOWHERE", tree.Path("DANGLING").c_str()), 0);
    struct AttributeCase
    {
        const char* name;
        std::uint8_t attribute;
        std::uint32_t size;
    };
    constexpr AttributeCase cases[] = {
        {"PLAIN.TXT", attrArchive, 5},
        {"LOCKED.MNU", attrArchive | attrReadOnly, 1},
        {"HIDDEN~1", attrArchive | attrHidden, 1},
        {"SUB", attrDirectory, 0},
        {"GIT~1", attrDirectory | attrHidden, 0},
        {"PIPE", attrSystem, 0},
        {"LINK.TXT", attrArchive, 5},   // followed, as the host follows it
        {"DANGLING", attrSystem, 0},
    };
    for (const AttributeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Listed entry = Find(c.name);
        EXPECT_EQ(entry.attribute, c.attribute);
        EXPECT_EQ(entry.size, c.size);
    }
}

TEST_F(DosTest, TheMaskDecidesWhichKindsOfEntryAreFound)
{
    tree.File("A.TXT");
    tree.File("R.TXT", "", 0444);
    tree.File(".h");
    tree.Directory("D");
    ASSERT_EQ(mkfifo(tree.Path("S").c_str(), 0644), 0);
    struct MaskCase
    {
        int mask;
        std::vector<std::string> names;
    };
    // Plain and read-only files appear even with mask 0; the read-only and archive bits add
    // nothing. Hidden, directory and system entries each need their own bit. The label bit alone
    // finds just the label, and combined with the others it puts the label first. H~1 precedes
    // A.TXT because the order follows the host name .h.
    const MaskCase cases[] = {
        {0x00, {"A.TXT", "R.TXT"}},
        {attrReadOnly | attrArchive, {"A.TXT", "R.TXT"}},
        {attrHidden, {"H~1", "A.TXT", "R.TXT"}},
        {attrDirectory, {"A.TXT", "D", "R.TXT"}},
        {attrSystem, {"A.TXT", "R.TXT", "S"}},
        {attrVolumeLabel, {"DRIVE_C"}},
        {attrAnything, {"DRIVE_C", "H~1", "A.TXT", "D", "R.TXT", "S"}},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(Names("*.*", c.mask), c.names);
    }
}

TEST_F(DosTest, DotEntriesAppearBelowTheRootAndTheLabelOnlyInTheRoot)
{
    tree.Directory("MENUS");
    tree.File("MENUS/MAIN.MNU");
    EXPECT_EQ(Names("*.*", attrAnything), (std::vector<std::string>{"DRIVE_C", "MENUS"}));
    EXPECT_EQ(Names("C:\\MENUS\\*.*", attrAnything), (std::vector<std::string>{".", "..", "MAIN.MNU"}));
    EXPECT_EQ(Names("MENUS\\*.MNU", attrAnything), std::vector<std::string>{"MAIN.MNU"});
    ASSERT_EQ(DosChangeDirectory("MENUS"), dosOk);
    const std::vector<Listed> here = Search("*.*", attrAnything);
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(here.size(), 3u);
    EXPECT_EQ(here[0].attribute, attrDirectory);
    EXPECT_EQ(here[1].name, "..");
    EXPECT_EQ(here[1].attribute, attrDirectory);
    // The leading backslash starts at the root although the current directory is MENUS. Without
    // the label bit in the mask only the directory is left.
    EXPECT_EQ(Names("\\*.*", attrDirectory), std::vector<std::string>{"MENUS"});
}

TEST_F(DosTest, FindFirstFailsAsDosDoes)
{
    tree.File("ONE.MNU");
    tree.Directory("EMPTY");
    struct FindCase
    {
        const char* pattern;
        int code;
    };
    // The code depends on what failed. A wildcard pattern without matches gives no-more-files, a
    // plain name without a match gives file-not-found, and a directory part that is missing, is a
    // file or holds wildcards gives path-not-found. EMPTY\*.* succeeds while EMPTY\*.MNU does not,
    // because the dot entries match only the first.
    constexpr FindCase cases[] = {
        {"*.MNU", dosOk},
        {"*.DAT", dosNoMoreFiles},
        {"EMPTY\\*.*", dosOk},   // "." and ".."
        {"EMPTY\\*.MNU", dosNoMoreFiles},
        {"MISSING.MNU", dosFileNotFound},
        {"NOSUCH\\*.*", dosPathNotFound},
        {"ONE.MNU\\*.*", dosPathNotFound},
        {"Q:\\*.*", dosPathNotFound},
        {"A.B.C", dosFileNotFound},
        {"*.*\\X", dosPathNotFound},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        DirRecord record = {};
        EXPECT_EQ(DosFindFirst(c.pattern, attrAnything, record), c.code);
    }
    DirRecord record = {};
    ASSERT_EQ(DosFindFirst("*.MNU", 0, record), dosOk);
    EXPECT_EQ(DosFindNext(record), dosNoMoreFiles);
    // Asking a finished search again must repeat the answer and not start over.
    EXPECT_EQ(DosFindNext(record), dosNoMoreFiles);
    // A record that no find-first has filled counts as a finished search.
    DirRecord blank = {};
    EXPECT_EQ(DosFindNext(blank), dosNoMoreFiles);
}

TEST_F(DosTest, SearchesRunSideBySide)
{
    for (const char* name : {"A.MNU", "B.MNU", "C.MNU"})
        tree.File(name);
    DirRecord first = {};
    DirRecord second = {};
    ASSERT_EQ(DosFindFirst("*.MNU", 0, first), dosOk);
    ASSERT_EQ(DosFindFirst("*.MNU", 0, second), dosOk);
    // Both searches stand on A.MNU here. The second moves to B, then the first to B, then the
    // second to C; if they shared one position, the first would already be on C.
    ASSERT_EQ(DosFindNext(second), dosOk);
    ASSERT_EQ(DosFindNext(first), dosOk);
    EXPECT_EQ(DirName(first), Text("B.MNU"));
    ASSERT_EQ(DosFindNext(second), dosOk);
    EXPECT_EQ(DirName(second), Text("C.MNU"));
}

TEST_F(DosTest, AHoldReadsADirectoryOnceForTheSearchesThatFollow)
{
    tree.File("A.EXE");
    tree.Directory("SUB");
    tree.File("SUB/S.EXE");
    HoldDirectoryReads();
    // This search makes the reading that is held. The next one uses another pattern and still
    // misses B.EXE, so what is held is the directory's content and not the result for one pattern.
    EXPECT_EQ(Names("*.EXE", 0), (std::vector<std::string>{"A.EXE"}));
    tree.File("B.EXE");
    EXPECT_EQ(Names("*.*", 0), (std::vector<std::string>{"A.EXE"})) << "the reading held";
    EXPECT_EQ(Names("SUB\\*.EXE", 0), (std::vector<std::string>{"S.EXE"})) << "another directory is read";
    // Searching SUB replaced the held reading of the root, so coming back reads the root afresh
    // and finds B.EXE, although the hold is still on.
    EXPECT_EQ(Names("*.EXE", 0), (std::vector<std::string>{"A.EXE", "B.EXE"})) << "read again after it";
    ReleaseDirectoryReads();
    tree.File("C.EXE");
    // After the release a new file is seen at once, with no search of another directory in
    // between.
    EXPECT_EQ(Names("*.EXE", 0), (std::vector<std::string>{"A.EXE", "B.EXE", "C.EXE"}));
}

TEST_F(DosTest, TimesAndSizesArePackedTheWayDosKeepsThem)
{
    struct TimeCase
    {
        const char* name;
        int year, month, day, hour, minute, second;
        std::uint16_t date, time;
    };
    // DOS times count in steps of two seconds, so 27 becomes 26. A date outside 1980 to 2107 is
    // moved to the nearest end together with its time: 1975 becomes the first moment of 1980, and
    // 2200 becomes 23:59:58 on the last day of 2107.
    const TimeCase cases[] = {
        {"ODD.TXT", 2024, 6, 15, 13, 45, 27, PackDosDate(2024, 6, 15), PackDosTime(13, 45, 26)},
        {"OLD.TXT", 1975, 3, 1, 10, 0, 0, PackDosDate(1980, 1, 1), PackDosTime(0, 0, 0)},
        {"FUTURE.TXT", 2200, 1, 1, 10, 0, 0, PackDosDate(2107, 12, 31), PackDosTime(23, 59, 58)},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        tree.File(c.name, "x");
        std::tm local = {};
        local.tm_year = c.year - 1900;
        local.tm_mon = c.month - 1;
        local.tm_mday = c.day;
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_sec = c.second;
        // Lets mktime work out daylight saving for the date; a fixed value could shift the hour by
        // one in some time zones.
        local.tm_isdst = -1;
        const timeval times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
        ASSERT_EQ(utimes(tree.Path(c.name).c_str(), times), 0);
        const Listed entry = Find(c.name);
        EXPECT_EQ(entry.date, c.date);
        EXPECT_EQ(entry.time, c.time);
    }
    // Sparse, so it costs no disk.
    tree.File("HUGE.BIN");
    // 5 GiB does not fit in 32 bits. Cutting off the upper bits would report 1 GiB, so the size
    // must stop at the largest value instead. The file below has exactly that largest value and
    // must pass unchanged.
    ASSERT_EQ(truncate(tree.Path("HUGE.BIN").c_str(), 5ll << 30), 0);
    EXPECT_EQ(Find("HUGE.BIN").size, 0xFFFFFFFFu);
    tree.File("EXACT.BIN");
    ASSERT_EQ(truncate(tree.Path("EXACT.BIN").c_str(), 0xFFFFFFFFll), 0);
    EXPECT_EQ(Find("EXACT.BIN").size, 0xFFFFFFFFu);
}

TEST_F(DosTest, ReadOnlyFilesOpenOnlyForReadingEvenForRoot)
{
    // The host lets root write to a file of mode 0444, so the refusals below must come from the
    // DOS layer's own look at the mode.
    tree.File("LOCKED.MNU", "title", 0444);
    EXPECT_EQ(Find("LOCKED.MNU").attribute & attrReadOnly, attrReadOnly);
    int handle = 0;
    EXPECT_EQ(DosOpen("LOCKED.MNU", 2, handle), dosAccessDenied);
    EXPECT_EQ(DosOpen("locked.mnu", 1, handle), dosAccessDenied);
    // A refused open leaves the caller's handle variable as it was.
    EXPECT_EQ(handle, 0);
    // Create would empty an existing file, so it has to be refused before the host file is
    // touched; the content check below confirms it.
    EXPECT_EQ(DosCreate("LOCKED.MNU", handle), dosAccessDenied);
    EXPECT_EQ(DosErase("LOCKED.MNU"), dosAccessDenied);
    EXPECT_EQ(tree.Content("LOCKED.MNU"), "title");
    EXPECT_EQ(ReadThrough("LOCKED.MNU"), "title");
}

TEST_F(DosTest, RefusesBadNamesDevicesAndPathsThatLeaveTheDrive)
{
    tree.Directory("SUB");
    tree.File("SUB/IN.TXT", "in");
    tree.File("OK.TXT", "ok");
    struct RefusalCase
    {
        const char* name;
        int open, create, erase, renameTo, changeDirectory;
    };
    // open and erase look a file up (2); create and rename's target make one (3).
    constexpr RefusalCase cases[] = {
        {"A.B.C", 2, 3, 2, 3, 3},
        {"TOOLONGNAME.TXT", 2, 3, 2, 3, 3},
        {"NAME.LONG", 2, 3, 2, 3, 3},
        {"A+B.TXT", 2, 3, 2, 3, 3},
        {"A B", 2, 3, 2, 3, 3},
        {"WILD*.TXT", 2, 3, 2, 3, 3},
        {"C:X:Y", 2, 3, 2, 3, 3},
        {"", 2, 3, 2, 3, 3},
        {"CON", 5, 5, 5, 5, 5},
        {"nul.txt", 5, 5, 5, 5, 5},
        {"COM1.DAT", 5, 5, 5, 5, 5},
        {"CLOCK$", 5, 5, 5, 5, 5},
        {"LPT3.X", 5, 5, 5, 5, 5},
        {"SUB\\PRN.TXT", 5, 5, 5, 5, 5},
        {"..\\OUT.TXT", 3, 3, 3, 3, 3},
        {"\\..\\OUT.TXT", 3, 3, 3, 3, 3},
        {"SUB\\..\\..\\OUT.TXT", 3, 3, 3, 3, 3},
        {"C:..\\..\\etc\\passwd", 3, 3, 3, 3, 3},
        {"SUB\\\\IN.TXT", 3, 3, 3, 3, 3},
        {"NOSUCH\\X.TXT", 3, 3, 3, 3, 3},
        {"OK.TXT\\X.TXT", 3, 3, 3, 3, 3},
        {"Q:\\X.TXT", 3, 3, 3, 3, 3},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        int handle = 0;
        EXPECT_EQ(DosOpen(c.name, 0, handle), c.open);
        EXPECT_EQ(DosCreate(c.name, handle), c.create);
        EXPECT_EQ(DosErase(c.name), c.erase);
        // OK.TXT is the source in every round, so each refused rename must leave it in place for
        // the next one.
        EXPECT_EQ(DosRename("OK.TXT", c.name), c.renameTo);
        std::string ignored;
        EXPECT_NE(ResolveDosPath(c.name, ignored), dosOk);
        EXPECT_EQ(DosChangeDirectory(c.name), c.changeDirectory);
    }
    // No row may have created, moved or erased anything, and the current directory must still be
    // the root, which is reported as empty text.
    EXPECT_EQ(tree.Names(), (std::vector<std::string>{"OK.TXT", "SUB"}));
    EXPECT_EQ(tree.Names("SUB"), std::vector<std::string>{"IN.TXT"});
    Text directory;
    ASSERT_EQ(DosGetCurrentDirectory(0, directory), dosOk);
    EXPECT_EQ(directory, Text(""));
    EXPECT_EQ(DosChangeDirectory(".."), dosPathNotFound);
    EXPECT_EQ(DosChangeDirectory("\\.."), dosPathNotFound);
}

TEST_F(DosTest, HostErrorsBecomeDosCodes)
{
    tree.File("A.TXT", "abc");
    int handle = 0;
    EXPECT_EQ(DosOpen("MISSING.TXT", 0, handle), dosFileNotFound);
    EXPECT_EQ(DosOpen("NODIR\\A.TXT", 0, handle), dosPathNotFound);
    EXPECT_EQ(DosOpen("A.TXT", 3, handle), dosInvalidAccessMode);
    tree.Directory("D");
    // A directory exists under this name, so the answer is access-denied and not file-not-found,
    // for open and erase alike.
    EXPECT_EQ(DosOpen("D", 0, handle), dosAccessDenied);
    EXPECT_EQ(DosErase("D"), dosAccessDenied);

    ASSERT_EQ(DosOpen("A.TXT", 0, handle), dosOk);
    EXPECT_GE(handle, firstFileHandle);
    char buffer[4];
    int done = 0;
    EXPECT_EQ(DosWrite(handle, "x", 1, done), dosAccessDenied);   // opened for reading only
    ASSERT_EQ(DosClose(handle), dosOk);
    std::int32_t position = 0;
    // The handle just closed, numbers that no open here returned and a negative one must all be
    // turned away by every handle service, before any of them is used as an index.
    for (int closed : {handle, 0, 1, 4, 99, -1}) {
        SCOPED_TRACE(closed);
        EXPECT_EQ(DosRead(closed, buffer, 1, done), dosInvalidHandle);
        EXPECT_EQ(DosWrite(closed, buffer, 1, done), dosInvalidHandle);
        EXPECT_EQ(DosSeek(closed, 0, seekFromStart, position), dosInvalidHandle);
        EXPECT_EQ(DosClose(closed), dosInvalidHandle);
    }

    // One element more than needed, so that the index runs from 1. The loop can fill every place
    // only because the handle opened above has been closed.
    int handles[maxOpenFiles + 1] = {};
    for (int i = 1; i <= maxOpenFiles; ++i)
        ASSERT_EQ(DosOpen("A.TXT", 0, handles[i]), dosOk) << i;
    EXPECT_EQ(DosOpen("A.TXT", 0, handle), dosTooManyOpenFiles);
    EXPECT_EQ(DosCreate("B.TXT", handle), dosTooManyOpenFiles);
    // The create must be refused before it reaches the host, or an empty B.TXT would stay behind.
    EXPECT_FALSE(tree.Exists("B.TXT"));
    ASSERT_EQ(DosClose(handles[3]), dosOk);
    EXPECT_EQ(DosOpen("A.TXT", 0, handle), dosOk);
    // With every place taken, closing the third handle frees the only one, so the next open must
    // return that same number.
    EXPECT_EQ(handle, handles[3]);
}

TEST_F(DosTest, ReadWriteAndSeekWorkAtThePosition)
{
    int handle = 0;
    ASSERT_EQ(DosCreate("DATA.BIN", handle), dosOk);
    int done = 0;
    ASSERT_EQ(DosWrite(handle, "0123456789", 10, done), dosOk);
    std::int32_t position = -1;
    ASSERT_EQ(DosSeek(handle, 0, seekFromEnd, position), dosOk);
    EXPECT_EQ(position, 10);
    // Four back from 10 is 6. The read below asks for 8 bytes, gets the 4 that are left, and so
    // moves the position to 10 again.
    ASSERT_EQ(DosSeek(handle, -4, seekFromCurrent, position), dosOk);
    EXPECT_EQ(position, 6);
    char buffer[8] = {};
    ASSERT_EQ(DosRead(handle, buffer, 8, done), dosOk);
    EXPECT_EQ(done, 4);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(DosSeek(handle, -1, seekFromStart, position), dosSeekError);
    // Moving by 0 from the current position only reports it, which shows where the refused seek
    // left the file.
    ASSERT_EQ(DosSeek(handle, 0, seekFromCurrent, position), dosOk);
    EXPECT_EQ(position, 10);   // a refused seek leaves the position
    ASSERT_EQ(DosSeek(handle, 3, seekFromStart, position), dosOk);
    // A DOS write of no bytes sets the file's length to the current position, here 3, so "012"
    // remains.
    ASSERT_EQ(DosWrite(handle, "", 0, done), dosOk);   // cuts the file here
    ASSERT_EQ(DosClose(handle), dosOk);
    EXPECT_EQ(tree.Content("DATA.BIN"), "012");
}

TEST_F(DosTest, RenameStaysOnItsDriveAndNeverOverwrites)
{
    DosTestTree other;
    MapDrive('D', other.root.c_str());
    tree.File("A.TXT", "a");
    tree.File("b.txt", "b");
    tree.Directory("SUB");
    EXPECT_EQ(DosRename("A.TXT", "D:\\A.TXT"), dosNotSameDevice);
    // b.txt is the same DOS name as B.TXT, so the target counts as taken whatever its case on the
    // host.
    EXPECT_EQ(DosRename("A.TXT", "B.TXT"), dosAccessDenied);
    EXPECT_EQ(tree.Content("b.txt"), "b");
    // Within one drive a rename may also move the file to another directory, and the new host name
    // is again in upper case.
    ASSERT_EQ(DosRename("a.txt", "SUB\\moved.txt"), dosOk);
    EXPECT_EQ(tree.Content("SUB/MOVED.TXT"), "a");
    EXPECT_TRUE(other.Names().empty());
}

TEST_F(DosTest, LinksInTheHostTreeAreFollowed)
{
    DosTestTree elsewhere;
    elsewhere.File("FAR.TXT", "far");
    // Without this mapping the link would lead out of every drive and would not be there for DOS
    // at all.
    MapDrive('D', elsewhere.root.c_str());   // a link may lead into another drive
    ASSERT_EQ(symlink(elsewhere.root.c_str(), tree.Path("LINKED").c_str()), 0);
    EXPECT_EQ(Find("LINKED").attribute, attrDirectory);
    EXPECT_EQ(ReadThrough("LINKED\\FAR.TXT"), "far");
    ASSERT_EQ(DosChangeDirectory("LINKED"), dosOk);
    EXPECT_EQ(Names("*.*", 0), std::vector<std::string>{"FAR.TXT"});
    // ".." leaves the link the way it came in, not to the link target's parent.
    ASSERT_EQ(DosChangeDirectory(".."), dosOk);
    Text directory;
    ASSERT_EQ(DosGetCurrentDirectory(0, directory), dosOk);
    EXPECT_EQ(directory, Text(""));
}

// A link out of every drive is not there for DOS, so no DOS name reaches what
// the drives do not hold; links that stay inside work on.
TEST_F(DosTest, LinksLeadingOutOfEveryDriveAreAbsent)
{
    // This tree is not mapped to any drive, so whatever lies in it must stay out of reach.
    DosTestTree outside;
    outside.File("SECRET.TXT", "secret");
    outside.Directory("DIR");
    tree.Directory("SUB");
    tree.File("SUB/IN.TXT", "in");
    struct LinkCase
    {
        const char* name;
        std::string target;
    };
    // The relative target works because both trees sit side by side in the same directory: one
    // step up and the other tree's last path part lead to the file. The last two links stay inside
    // the drive, one by a relative and one by an absolute target.
    const LinkCase links[] = {
        {"OUT.TXT", outside.Path("SECRET.TXT")},
        {"RN.BAT", outside.Path("NEW.BAT")},   // leads to nothing yet
        {"OUTDIR", outside.Path("DIR")},
        {"UP.TXT", "../" + outside.root.substr(outside.root.rfind('/') + 1) + "/SECRET.TXT"},
        {"INSIDE.TXT", "SUB/IN.TXT"},
        {"SUBLINK", tree.Path("SUB")},
    };
    for (const LinkCase& link : links)
        ASSERT_EQ(symlink(link.target.c_str(), tree.Path(link.name).c_str()), 0) << link.name;

    // The mask would let system entries through, so the outward links are really absent. A link to
    // nothing that points inside the drive, by contrast, is listed as a system entry.
    EXPECT_EQ(Names("*.*", attrAnything & ~attrVolumeLabel),
              (std::vector<std::string>{"INSIDE.TXT", "SUB", "SUBLINK"}));
    for (const char* name : {"OUT.TXT", "RN.BAT", "UP.TXT", "OUTDIR"}) {
        SCOPED_TRACE(name);
        int handle = 0;
        EXPECT_EQ(DosOpen(name, 0, handle), dosFileNotFound);
        EXPECT_EQ(DosErase(name), dosFileNotFound);
        // Here only the refusal counts, not the code. RN.BAT points to a file that does not exist
        // yet, and a create that followed the link would make it outside, which is checked after
        // the loop.
        EXPECT_NE(DosCreate(name, handle), dosOk);
        EXPECT_EQ(DosChangeDirectory(name), dosPathNotFound);
        DirRecord record = {};
        EXPECT_EQ(DosFindFirst(name, attrAnything, record), dosFileNotFound);
    }
    EXPECT_EQ(outside.Content("SECRET.TXT"), "secret");
    EXPECT_FALSE(outside.Exists("NEW.BAT"));
    EXPECT_EQ(ReadThrough("OUTDIR\\X.TXT"), "<code 3>");

    EXPECT_EQ(ReadThrough("INSIDE.TXT"), "in");
    EXPECT_EQ(ReadThrough("SUBLINK\\IN.TXT"), "in");
    // Creating over a link that stays inside writes to its target, so the change shows in
    // SUB/IN.TXT.
    ASSERT_EQ(CreateWith("INSIDE.TXT", "changed"), dosOk);
    EXPECT_EQ(tree.Content("SUB/IN.TXT"), "changed");
}

TEST_F(DosTest, EveryServiceHonoursAnInjectedFailure)
{
    tree.File("A.TXT", "abc");
    tree.File("E.TXT");
    tree.File("R.TXT");
    tree.Directory("SUB");
    // The call is a plain function pointer, which accepts only lambdas without captures. That is
    // why the handle and the record they use are static.
    struct ServiceCase
    {
        const char* service;
        int (*call)();
    };
    // Each call opens what it needs first (one DOS call), so the failure is
    // armed to hit the call named, not its preparation.
    static int openHandle = 0;
    static DirRecord record = {};
    const ServiceCase cases[] = {
        {"open", [] { return DosOpen("A.TXT", 0, openHandle); }},
        {"create", [] { return DosCreate("B.TXT", openHandle); }},
        {"erase", [] { return DosErase("E.TXT"); }},
        {"rename", [] { return DosRename("R.TXT", "S.TXT"); }},
        {"find first", [] { return DosFindFirst("*.*", attrAnything, record); }},
        {"change directory", [] { return DosChangeDirectory("\\SUB"); }},
        {"current directory",
         [] {
             Text directory;
             return DosGetCurrentDirectory(0, directory);
         }},
    };
    for (const ServiceCase& c : cases) {
        SCOPED_TRACE(c.service);
        // A count of 0 makes the very next DOS call fail. The first call must return the injected
        // code, and the second, with nothing armed any more, does the real work.
        host.FailDosCallAfter(0, dosWriteFault);
        EXPECT_EQ(c.call(), dosWriteFault);
        EXPECT_EQ(c.call() == dosWriteFault, false);   // once only
        // The open and create rows leave a handle behind; closing it and setting it back to 0
        // keeps the next row from closing it twice.
        if (openHandle != 0)
            DosClose(openHandle);
        openHandle = 0;
    }
    // The second call of each went through.
    EXPECT_EQ(tree.Names(), (std::vector<std::string>{"A.TXT", "B.TXT", "S.TXT", "SUB"}));

    int handle = 0;
    // The change-directory row left the current directory at SUB, hence the leading backslash.
    ASSERT_EQ(DosOpen("\\B.TXT", 2, handle), dosOk);
    char buffer[4];
    int done = 0;
    std::int32_t position = 0;
    host.FailDosCallAfter(0, dosAccessDenied);
    EXPECT_EQ(DosWrite(handle, "x", 1, done), dosAccessDenied);
    host.FailDosCallAfter(0, dosReadFault);
    EXPECT_EQ(DosRead(handle, buffer, 1, done), dosReadFault);
    host.FailDosCallAfter(0, dosSeekError);
    EXPECT_EQ(DosSeek(handle, 0, seekFromEnd, position), dosSeekError);
    host.FailDosCallAfter(0, dosWriteFault);
    EXPECT_EQ(DosClose(handle), dosWriteFault);
    EXPECT_EQ(DosClose(handle), dosOk);   // the failed close left the handle open
    // A count of 1 lets one call pass, so find-first succeeds and the failure hits the find-next
    // after it.
    host.FailDosCallAfter(1, dosWriteFault);
    ASSERT_EQ(DosFindFirst("\\*.*", 0, record), dosOk);
    EXPECT_EQ(DosFindNext(record), dosWriteFault);
    host.FailDosCallAfter(0, dosWriteFault);
    // This service returns a size and not a code, so a failure appears as -1.
    EXPECT_EQ(DosDiskSize(0), -1);
}

}   // namespace
