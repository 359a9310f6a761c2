/*
 * Checks the conversion between the menus on disk (the .MNU files and the process store QBK72.DAT)
 * and their text form, in both directions. A typical test builds a directory byte by byte, exports
 * it, imports a text, and compares the new export, the launch batches or a snapshot of the whole
 * directory. Reading a text and writing its menus are separate steps: ReadMenusText finds faults
 * in the text alone, while WriteImportedMenus meets the limits of the directory and the store. The
 * later tests make locks, renames, file operations or DOS calls fail and check what is left on
 * disk. The helpers work on the fixture's directory and the global shared state, so a test that
 * changes files directly drops the cached disk view before going on.
 */
#include "textform/menu_export.h"
#include "textform/menu_import.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "shell/launch_batch.h"
#include "state/shared_state.h"
#include "support/change_check.h"
#include "support/shell_fixture.h"
#include "textform/text_form.h"

namespace
{

// Wraps export, import and launching so that a test can compare directories by what they mean:
// equal text and equal batches count as equal menus, even when the offsets into the store differ.
class MenuTextTest : public ShellTest
{
protected:
    // The expectation is not fatal, so the text comes back even when the export reports damage,
    // and the caller's comparison then shows what was written.
    std::string Export()
    {
        std::string text;
        EXPECT_TRUE(AppendMenusText(text));
        return text;
    }

    // Reads text and writes it; the faults of a refusal become the test's failure.
    void Import(const std::string& text)
    {
        // A fatal assertion leaves this helper alone, not the calling test, which goes on to its
        // own checks. The message takes faults.front() when a step has failed, so it counts on a
        // refusal having given at least one fault.
        std::vector<ImportedMenu> menus;
        std::vector<std::string> faults;
        ASSERT_TRUE(ReadMenusText(text, "menus.toml", menus, faults)) << faults.front();
        ASSERT_TRUE(WriteImportedMenus(menus, "menus.toml", faults)) << faults.front();
    }

    // Every RN.BAT a launch of an entry writes, in catalogue order.
    std::vector<std::string> Launches()
    {
        // The scan fills shared.menuNames and shared.menuCount, and each LoadMenu replaces the
        // entries in shared, so the loops must run in this order. Both lists count from 1. A menu
        // without entries adds no batch to the result.
        std::vector<std::string> batches;
        ScanMenuCatalogue();
        for (int i = 1; i <= shared.menuCount; ++i) {
            const Text name = shared.menuNames[i];
            HighlightCatalogueName(name);
            LoadMenu(name);
            for (int j = 1; j <= shared.entryCount; ++j) {
                // With nothing scrolled off the top, the row is the number of the entry itself, so
                // entry j is the one launched.
                shared.entryRow = j;
                shared.entryTop = 0;
                // Set anew before each launch, so that a value left by the entry before cannot
                // show up in this one's batch.
                shared.autoReload = true;
                WriteLaunchBatch();
                // RN.BAT has the same name for every launch and must be read before the next one.
                // The menu's name in front tells equal batches of different menus apart.
                batches.push_back(std::string(name.View()) + ": " + ReadHostFile(directory + "/RN.BAT"));
            }
        }
        return batches;
    }

    void EmptyDirectory()
    {
        // remove_all also takes folders, and removes a symbolic link itself without following it
        // to its target.
        for (const auto& file : std::filesystem::directory_iterator(directory))
            std::filesystem::remove_all(file.path());
        // The files were removed through the host, not through the code under test, so what that
        // code remembers of the disk no longer holds.
        ForgetDiskView();
    }

    // Faults of reading text, which must be refused.
    std::vector<std::string> Faults(const std::string& text)
    {
        // The menus read are dropped, since only the faults matter here. An accepted text fails
        // the test but still returns its list, so the caller's comparison shows the difference as
        // well.
        std::vector<ImportedMenu> menus;
        std::vector<std::string> faults;
        EXPECT_FALSE(ReadMenusText(text, "m.toml", menus, faults));
        return faults;
    }
};

// A title or description as the shell keeps it: padded with blanks to 45.
std::string Padded(std::string text)
{
    // resize also cuts: a text longer than 45 characters would lose its end here, and one of
    // exactly 45 comes back unchanged.
    text.resize(menuTextLength, ' ');
    return text;
}

// Two menus out of catalogue order on disk, a store with a dead process and a
// no-reload mark that stands before a command line (readers take it anywhere).
void WriteTwoMenus(MenuTextTest&, const std::string& directory)
{
    // In the store each line ends with 01h, and a line of 02h alone ends the process. A line of
    // 04h alone is the no-reload mark, which is not part of the run. The first process is referred
    // to by no entry, so a compaction has something to drop.
    StoreBytes store;
    store.Add({"dead"});
    const std::int32_t wp = store.Add({"C:", "CD \\WP", " WP.EXE"});
    const std::int32_t quote = store.Add({" echo \"hi\" \\ there"}, false);
    // Written by hand to put the mark between the two command lines. The bytes are \"C:\" 01h, 04h
    // 01h, \" DIR\" 01h, 02h 01h: 3 + 2 + 5 + 2 = 12, the length given.
    store.bytes += std::string("C:\x01\x04\x01 DIR\x01\x02\x01", 12);
    // An offset counts bytes from the start of the store, so the process just appended begins 12
    // bytes before its end.
    const std::int32_t markFirst = static_cast<std::int32_t>(store.bytes.size() - 12);
    WriteHostFile(directory + "/QBK72.DAT", store.bytes);
    // Bytes 82h and E9h are é and Θ in code page 437; the export has to turn them into Unicode.
    // The t between them also ends the first hex escape.
    WriteHostFile(directory + "/ZED.MNU", MenuFileBytes(Padded("Last \x82t\xE9"),
                                                        {{Padded("Quote"), quote}, {Padded("Mark first"), markFirst}}));
    WriteHostFile(directory + "/MAIN.MNU", MenuFileBytes(Padded("Main Menu"), {{Padded("Word Processor"), wp}}));
}

// Fixes the exact shape of the text: one blank line before each entry and each further menu, the
// padding blanks gone, quotes and backslashes escaped, and reload written even when true. The dead
// process appears nowhere, and the mark in front of \" DIR\" becomes reload = false without
// leaving a line in run.
TEST_F(MenuTextTest, ExportWritesEveryMenuInCatalogueOrderInTheTextShape)
{
    WriteTwoMenus(*this, directory);
    EXPECT_EQ(Export(), "[[menu]]\n"
                        "name = \"MAIN\"\n"
                        "title = \"Main Menu\"\n"
                        "\n"
                        "[[menu.entry]]\n"
                        "description = \"Word Processor\"\n"
                        "run = [\"C:\", \"CD \\\\WP\", \" WP.EXE\"]\n"
                        "reload = true\n"
                        "\n"
                        "[[menu]]\n"
                        "name = \"ZED\"\n"
                        "title = \"Last \u00E9t\u0398\"\n"
                        "\n"
                        "[[menu.entry]]\n"
                        "description = \"Quote\"\n"
                        "run = [\" echo \\\"hi\\\" \\\\ there\"]\n"
                        "reload = false\n"
                        "\n"
                        "[[menu.entry]]\n"
                        "description = \"Mark first\"\n"
                        "run = [\"C:\", \" DIR\"]\n"
                        "reload = false\n");
}

// The launches are compared besides the text because the text shows no offsets. An entry that
// pointed at the wrong process after the import would show up in its RN.BAT.
TEST_F(MenuTextTest, ImportIntoAnEmptyDirectoryGivesTheSameTextAndTheSameLaunches)
{
    WriteTwoMenus(*this, directory);
    const std::string text = Export();
    // Taken before the directory is emptied, since launching needs the menu files and the store.
    const std::vector<std::string> launches = Launches();
    EmptyDirectory();

    Import(text);
    EXPECT_EQ(Export(), text);
    EXPECT_EQ(Launches(), launches);
    // Compacted: the store holds the live processes and nothing else.
    EXPECT_EQ(CheckProcessOffsets(SnapshotDirectory(directory)), "");
    // The first run takes 3 + 7 + 8 bytes for its lines and 2 for its end, 20 in all. The echo
    // line takes 19 with its line end, then 2 for the no-reload mark and 2 for the end, 23. The
    // last run takes 3 + 5 + 2 + 2 = 12.
    EXPECT_EQ(ReadHostFile(directory + "/QBK72.DAT").size(), 20u + 23u + 12u);
}

// Every byte a title or description can hold, the control range, 00h and 7Fh
// included, comes back as itself, padded as the shell pads it.
TEST_F(MenuTextTest, EveryCodePage437ByteSurvivesTheRoundTrip)
{
    // The 256 byte values are spread over six descriptions of up to 45 bytes, starting at 0, 45,
    // 90, 135, 180 and 225. The last holds only the 31 values from 225 to 255, so it also shows
    // the padding.
    std::vector<MenuEntryBytes> entries;
    for (int first = 0; first < 256; first += 45) {
        std::string description;
        for (int b = first; b < first + 45 && b < 256; ++b)
            description += static_cast<char>(b);
        entries.push_back({description, 0});
    }
    // The store is one empty process, just its end mark, at offset 0. The six entries share it, as
    // the run lines play no part here.
    WriteHostFile(directory + "/QBK72.DAT", std::string("\x02\x01", 2));
    WriteHostFile(directory + "/ALL.MNU", MenuFileBytes("All", entries));
    const std::string text = Export();
    EmptyDirectory();

    Import(text);
    ScanMenuCatalogue();
    LoadMenu("ALL");
    ASSERT_EQ(shared.entryCount, static_cast<int>(entries.size()));
    // shared.entries counts from 1 and the local vector from 0. The comparison goes through
    // std::string with a length, so the 00h in the first description does not end it early.
    for (int j = 1; j <= shared.entryCount; ++j)
        EXPECT_EQ(std::string(Description(shared.entries[j]).View()), Padded(entries[j - 1].description)) << j;
    EXPECT_EQ(Export(), text);
}

// Covers a name in lower case, a menu without entries and an entry without a reload key. The
// import takes \"main\" for MAIN, and the missing key comes back as reload = true.
TEST_F(MenuTextTest, ImportReplacesTheMenusItNamesWholeAndLeavesTheOthers)
{
    StoreBytes store;
    const std::int32_t one = store.Add({" one"});
    const std::int32_t two = store.Add({" two"});
    WriteHostFile(directory + "/QBK72.DAT", store.bytes);
    WriteMenu("KEEP", "Kept", {{"Two", two}});
    WriteMenu("MAIN", "Old", {{"One", one}, {"Two", two}, {"Three", one}});
    // KEEP comes before MAIN in the catalogue, so the first batch is the launch of its single
    // entry. substr(6) takes off \"KEEP: \", which is then put back, leaving the batch as Launches
    // gave it.
    const std::vector<std::string> kept = {"KEEP: " + Launches().front().substr(6)};

    Import("[[menu]]\nname = \"main\"\ntitle = \"New\"\n\n"
           "[[menu.entry]]\ndescription = \"Only\"\nrun = [\" only\"]\n\n"
           "[[menu]]\nname = \"ADDED\"\ntitle = \"Added\"\n");
    // A menu file is a title record followed by one record per entry, 50 bytes each. The old MAIN
    // held a title and three entries; title and one entry make 100, so nothing of the old entries
    // trails behind.
    EXPECT_EQ(ReadHostFile(directory + "/MAIN.MNU").size(), 100u);
    EXPECT_EQ(Export(), "[[menu]]\nname = \"ADDED\"\ntitle = \"Added\"\n\n"
                        "[[menu]]\nname = \"KEEP\"\ntitle = \"Kept\"\n\n"
                        "[[menu.entry]]\ndescription = \"Two\"\nrun = [\" two\"]\nreload = true\n\n"
                        "[[menu]]\nname = \"MAIN\"\ntitle = \"New\"\n\n"
                        "[[menu.entry]]\ndescription = \"Only\"\nrun = [\" only\"]\nreload = true\n");
    // ADDED has no entries and so no batch, which leaves one launch for KEEP and one for MAIN.
    std::vector<std::string> launches = Launches();
    ASSERT_EQ(launches.size(), 2u);
    // KEEP is not named in the text, yet its process moves to the front of the store when \" one\"
    // goes. Its launch stays the same only if its offset was moved along with it.
    EXPECT_EQ(launches.front(), kept.front());
    // The replaced menu's processes are gone with the compaction.
    EXPECT_EQ(ReadHostFile(directory + "/QBK72.DAT"), std::string(" two\x01\x02\x01 only\x01\x02\x01", 15));
}

// The limit here concerns the directory and the text together, so reading the text succeeds and
// the refusal comes from the writing.
TEST_F(MenuTextTest, ImportRefusesMenusTheDirectoryHasNoRoomForAndWritesNothing)
{
    for (int i = 1; i <= maxMenus - 1; ++i)
        WriteMenu("M" + std::to_string(i), "Menu", {});
    const DirectorySnapshot before = SnapshotDirectory(directory);
    std::vector<ImportedMenu> menus;
    std::vector<std::string> faults;
    ASSERT_TRUE(ReadMenusText("[[menu]]\nname = \"M1\"\ntitle = \"Again\"\n"
                              "[[menu]]\nname = \"NEW1\"\ntitle = \"Fits\"\n"
                              "[[menu]]\nname = \"NEW2\"\ntitle = \"Does not\"\n",
                              "m.toml", menus, faults));
    EXPECT_FALSE(WriteImportedMenus(menus, "m.toml", faults));
    EXPECT_EQ(faults, std::vector<std::string>{
                          "m.toml:7:1: no room for the menu NEW2: the directory would hold more than 126 menus"});
    // The snapshot has to show the disk itself, so the cached view is dropped first. Comparing
    // whole directories also proves that M1 and NEW1, which had room, were not written.
    ForgetDiskView();
    EXPECT_EQ(SnapshotDirectory(directory), before);
}

// With replace, the menus the text leaves out go in the same change, and
// their processes with the compaction; a count says what an import does, and
// a text the directory already holds writes no file.
TEST_F(MenuTextTest, ImportCountsWhatItChangesRemovesWithReplaceAndLeavesASameTextAlone)
{
    StoreBytes store;
    const std::int32_t one = store.Add({" one"});
    const std::int32_t two = store.Add({" two"});
    WriteHostFile(directory + "/QBK72.DAT", store.bytes);
    // Texts are padded here as the import writes them, so KEEP already matches what the text asks
    // for and can count as left alone.
    WriteMenu("KEEP", Padded("Kept"), {{Padded("Two"), two}});
    WriteMenu("GONE", Padded("Gone"), {{Padded("One"), one}});
    WriteMenu("MAIN", Padded("Old"), {{Padded("One"), one}});
    const std::string text = "[[menu]]\nname = \"KEEP\"\ntitle = \"Kept\"\n\n"
                             "[[menu.entry]]\ndescription = \"Two\"\nrun = [\" two\"]\nreload = true\n\n"
                             "[[menu]]\nname = \"MAIN\"\ntitle = \"New\"\n\n"
                             "[[menu]]\nname = \"ADDED\"\ntitle = \"Added\"\n";
    // One reading serves the counts and the writing below, so both work from the same menus.
    std::vector<ImportedMenu> menus;
    std::vector<std::string> faults;
    ASSERT_TRUE(ReadMenusText(text, "m.toml", menus, faults));
    const DirectorySnapshot before = SnapshotDirectory(directory);
    // The two cases differ in GONE, which the text does not name: it counts among the menus left
    // alone without replace, and as removed with it.
    struct Case
    {
        bool replace;
        const char* line;
    };
    // ADDED is new and MAIN changes its title. Without replace, KEEP and GONE are the 2 left as
    // they are; with it, KEEP is the 1 left and GONE the 1 removed. The leading 3 is the number of
    // menus in the text.
    for (const Case& c : {Case{false, "3 menus: 1 new, 1 changed, 2 left as they are"},
                          Case{true, "3 menus: 1 new, 1 changed, 1 left as it is, 1 removed"}}) {
        ImportCount count;
        std::vector<std::string> damages;
        ASSERT_TRUE(CountImport(menus, "m.toml", c.replace, count, faults, damages));
        EXPECT_TRUE(damages.empty());
        EXPECT_EQ(DescribeImport(count), c.line);
        ForgetDiskView();
        // Counting is a dry run and must leave the directory untouched, with replace as well.
        EXPECT_EQ(SnapshotDirectory(directory), before);
    }

    ImportCount count;
    ASSERT_TRUE(WriteImportedMenus(menus, "m.toml", true, count, faults));
    EXPECT_EQ(count.removed, 1);
    ScanMenuCatalogue();
    ASSERT_EQ(shared.menuCount, 3);
    // The catalogue is now ADDED, KEEP, MAIN, so KEEP stands second, counted from 1.
    EXPECT_EQ(std::string(shared.menuNames[2].View()), "KEEP");
    EXPECT_FALSE(std::filesystem::exists(directory + "/GONE.MNU"));
    // Both users of \" one\" are gone: GONE was removed and the new MAIN has no entries. What
    // remains is the 7 bytes of KEEP's process.
    EXPECT_EQ(ReadHostFile(directory + "/QBK72.DAT"), std::string(" two\x01\x02\x01", 7));
    // ADDED stands last in the text but first in the catalogue. The expected export is therefore
    // its block followed by the text cut off before it, with the line end that the cut took put
    // back.
    EXPECT_EQ(Export(), "[[menu]]\nname = \"ADDED\"\ntitle = \"Added\"\n\n" +
                            text.substr(0, text.find("\n\n[[menu]]\nname = \"ADDED")) + "\n");

    // Again: nothing differs, so no file is touched, not even the store.
    const auto stamp = std::filesystem::last_write_time(directory + "/KEEP.MNU");
    // Equal contents alone would not show that a file had been rewritten with the same bytes, so
    // the modification time of KEEP.MNU is compared too.
    const DirectorySnapshot after = SnapshotDirectory(directory);
    ASSERT_TRUE(WriteImportedMenus(menus, "m.toml", true, count, faults));
    // The same count object was filled by the import before; it must now describe this run alone,
    // without the earlier new, changed and removed menus.
    EXPECT_TRUE(count.ChangesNothing());
    EXPECT_EQ(DescribeImport(count), "3 menus: 0 new, 0 changed, 3 left as they are");
    ForgetDiskView();
    EXPECT_EQ(SnapshotDirectory(directory), after);
    EXPECT_EQ(std::filesystem::last_write_time(directory + "/KEEP.MNU"), stamp);
    EXPECT_FALSE(HasChangeLeftovers(directory));
}

// Every file operation of an import in turn fails or kills the program: the
// directory is found as before the import or as after it, whole, also where
// the import removes a menu.
TEST_F(MenuTextTest, AnImportIsWholeOrNotAtAllWhereverItStops)
{
    // The text changes MAIN, adds NEW and leaves out ZED, so one import rewrites a file, creates
    // one and, with replace, removes one.
    WriteTwoMenus(*this, directory);
    const std::string text = "[[menu]]\nname = \"MAIN\"\ntitle = \"New\"\n\n"
                             "[[menu.entry]]\ndescription = \"Only\"\nrun = [\" only\"]\nreload = false\n\n"
                             "[[menu]]\nname = \"NEW\"\ntitle = \"Added\"\n";
    std::vector<ImportedMenu> menus;
    std::vector<std::string> faults;
    ASSERT_TRUE(ReadMenusText(text, "m.toml", menus, faults));
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "keep the others");
        ImportCount count;
        // The sweep repeats the import with the failure at another file operation each time. The
        // import's result is ignored, because a failing return is expected and what counts is the
        // state of the directory.
        const FaultSweep sweep = SweepFileFaults(
            host, directory, [] { StartConsoleLayer(); },
            [&] { WriteImportedMenus(menus, "m.toml", replace, count, faults); });
        // Both outcomes must occur. Otherwise the failures would have struck on one side only of
        // the point where the change takes effect, and the sweep would prove little.
        EXPECT_GT(sweep.endedBefore, 0);
        EXPECT_GT(sweep.endedAfter, 0);
    }
}

std::string Repeated(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// A text and the complete list of its faults. The list is compared as a whole, so a missing line,
// an extra one or another order fails the case.
struct FaultCase
{
    const char* what;
    std::string text;
    std::vector<std::string> faults;
};

// Lines and columns count from 1, and a fault in a value is placed at the start of that value, not
// at the offending character. Syntax errors carry the parser's wording and, in these cases, come
// alone; the other checks go on and report several faults of one text.
TEST_F(MenuTextTest, AFaultyTextIsRefusedWithOneLinePerFaultWhereItStands)
{
    // A menu and an entry take three lines each, and the line numbers expected below are worked
    // out from that.
    const std::string menu = "[[menu]]\nname = \"A\"\ntitle = \"T\"\n";
    const std::string entry = "[[menu.entry]]\ndescription = \"D\"\nrun = []\n";
    // The names M1 to M127 are all different, so the number of menus is the one thing wrong with
    // this text.
    std::string manyMenus;
    for (int i = 1; i <= maxMenus + 1; ++i)
        manyMenus += "[[menu]]\nname = \"M" + std::to_string(i) + "\"\ntitle = \"T\"\n";
    const FaultCase cases[] = {
        {"syntax", "[[menu]\n", {"m.toml:1:8: Error while parsing table header: expected ']', saw '\\n'"}},
        {"a header key that cannot start a key",
         "[[@enu]]\n",
         {"m.toml:1:3: Error while parsing key: expected bare key starting character or string delimiter, saw '@'"}},
        {"unknown keys",
         "colour = 1\n" + menu + "size = 2\n" + entry + "when = 3\n",
         {"m.toml:1:1: unknown key \"colour\"", "m.toml:5:1: unknown key \"size\" in a menu",
          "m.toml:9:1: unknown key \"when\" in an entry"}},
        {"names",
         "[[menu]]\nname = \"A.B\"\ntitle = \"T\"\n[[menu]]\nname = \"NINECHARS\"\ntitle = \"T\"\n"
         "[[menu]]\nname = \"CON\"\ntitle = \"T\"\n",
         {"m.toml:2:8: \"A.B\" is not a menu name (1 to 8 characters that a DOS file name may hold)",
          "m.toml:5:8: the name is longer than 8 characters",
          "m.toml:8:8: \"CON\" is not a menu name (1 to 8 characters that a DOS file name may hold)"}},
        {"a name twice",
         menu + "[[menu]]\nname = \"a\"\ntitle = \"T\"\n",
         {"m.toml:4:1: the menu A is named a second time"}},
        {"long texts",
         "[[menu]]\nname = \"A\"\ntitle = \"" + std::string(46, 't') + "\"\n" + "[[menu.entry]]\ndescription = \"" +
             std::string(46, 'd') + "\"\nrun = [\"" + std::string(149, 'r') + "\", \"" + std::string(148, 'r') +
             "\"]\n",
         {"m.toml:3:9: the title is longer than 45 characters",
          "m.toml:5:15: the description is longer than 45 characters",
          "m.toml:6:8: a run line is longer than 148 characters"}},
        {"201 entries",
         menu + Repeated(entry, maxEntries + 1),
         {"m.toml:" + std::to_string(4 + 3 * maxEntries) + ":1: the menu has more than 200 entries"}},
        {"127 menus", manyMenus, {"m.toml:" + std::to_string(1 + 3 * maxMenus) + ":1: more than 126 menus"}},
        {"301 lines",
         menu + "[[menu.entry]]\ndescription = \"D\"\nrun = [" + Repeated("\"x\",", 300) + "\"y\"]\n",
         {"m.toml:6:" + std::to_string(8 + 4 * 300) + ": run has more than 300 lines"}},
        {"characters",
         "[[menu]]\nname = \"A\"\ntitle = \"5 \u20AC\"\n[[menu.entry]]\ndescription = \"tab\\t\"\n"
         "run = [\"a\u263Ab\", \"\u2666\"]\n",
         {"m.toml:3:9: the title holds the character \u20AC (U+20AC), which code page 437 does not have",
          "m.toml:5:15: the description holds a TAB, which the menus cannot hold; write blanks where one is meant",
          "m.toml:6:8: a run line cannot hold \u263A (01h) nor be \u263B (02h) or \u2666 (04h) alone: the store "
          "marks its lines with them",
          "m.toml:6:15: a run line cannot hold \u263A (01h) nor be \u263B (02h) or \u2666 (04h) alone: the store "
          "marks its lines with them"}},
        {"look-alikes and a name as written",
         "[[menu]]\nname = \"\u00E9\"\ntitle = \"5 \u03BCs\"\n[[menu.entry]]\ndescription = \"\u03B2\"\nrun = "
         "[\"\u2211\", \"\\u001B\"]\n",
         {"m.toml:2:8: \"\u00E9\" is not a menu name (1 to 8 characters that a DOS file name may hold)",
          "m.toml:3:9: the title holds the character \u03BC (U+03BC), which code page 437 does not have; did you "
          "mean \u00B5 (U+00B5)?",
          "m.toml:5:15: the description holds the character \u03B2 (U+03B2), which code page 437 does not have; "
          "did you mean \u00DF (U+00DF)?",
          "m.toml:6:8: a run line holds the character \u2211 (U+2211), which code page 437 does not have; did you "
          "mean \u03A3 (U+03A3)?",
          "m.toml:6:13: a run line holds the character U+001B, which code page 437 does not have"}},
        {"values nested too deep",
         "x = " + std::string(300, '[') + "\n",
         {"m.toml:1:261: Error while parsing value: exceeded maximum nested value depth of 256"}},
        {"missing and mistyped",
         "[[menu]]\ntitle = 5\n[[menu.entry]]\nrun = \" x\"\nreload = 1\n",
         {"m.toml:1:1: the menu has no name", "m.toml:2:9: the title must be a string",
          "m.toml:3:1: the entry has no description", "m.toml:4:7: run must be an array of strings",
          "m.toml:5:10: reload must be true or false"}},
        {"menu not a list", "menu = 3\n", {"m.toml:1:8: menu must be a list of tables, [[menu]]"}},
        {"DEL, which code page 437 shows as a house",
         "[[menu]]\nname = \"A\"\ntitle = \"a\\u007F\"\n",
         {"m.toml:3:9: the title holds the character U+007F, which code page 437 does not have"}},
        {"a character beyond ASCII where a blank may stand",
         "[[menu]]\nname = \"A\"\ntitle =\u00E9\"\n",
         {"m.toml:3:8: Error while parsing value: could not determine value type"}},
        {"a word the line end cuts, which the parser quotes with the line end itself",
         menu + entry + "reload = tru\n",
         {"m.toml:7:13: Error while parsing boolean: expected 'true', saw 'tru\\x0A'"}},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Faults(c.text), c.faults);
    }
}

// A text large enough to be read in pieces, with the given menu in the middle:
// the reading must be the whole text's, wherever the pieces would be cut.
std::string LargeTextAround(const std::string& middle)
{
    // The 60 menus hold 40 entries each. The middle goes in before M30 and so becomes the 30th
    // menu, index 29, with M30 moving to index 30. An empty middle gives the plain text of 60
    // menus.
    std::string text = "# menus\n";
    for (int m = 1; m <= 60; ++m) {
        if (m == 30)
            text += middle;
        text += "[[menu]]\nname = \"M" + std::to_string(m) + "\"\ntitle = \"Menu " + std::to_string(m) + "\"\n";
        for (int e = 1; e <= 40; ++e)
            text += "\n[[menu.entry]]\ndescription = \"Entry " + std::to_string(e) +
                    "\"\nrun = [\"C:\", \"CD \\\\TOOLS\", \"EDIT.EXE README.TXT\"]\n";
    }
    return text;
}

// Gives the line, counted from 1, that holds position at, by counting the line ends before it. The
// expected places are computed this way because the texts are too long to count by hand.
int LineOf(const std::string& text, std::size_t at)
{
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// A line that looks like a header is no place to cut when it lies inside a string. The test covers
// such a string when it ends properly and when it never ends, and checks the places and faults of
// a large text against the whole of it.
TEST_F(MenuTextTest, ALargeTextReadsAsAWholeEvenWhereAStringHoldsAMenuHeaderLine)
{
    // The description's continued lines make it "[[menu]] x"; its second line
    // begins like a menu's header.
    const std::string text = LargeTextAround("[[menu]]\nname = \"TRICK\"\ntitle = \"T\"\n[[menu.entry]]\n"
                                             "description = \"\"\"\\\n[[menu]] \\\nx\"\"\"\nrun = []\n");
    // Guards the premise: below this size the text might be read in one go, and the test would
    // pass without trying the cuts.
    ASSERT_GT(text.size(), 128u * 1024);
    std::vector<ImportedMenu> menus;
    std::vector<std::string> faults;
    ASSERT_TRUE(ReadMenusText(text, "m.toml", menus, faults)) << faults.front();
    ASSERT_EQ(menus.size(), 61u);
    EXPECT_EQ(menus[29].name, "TRICK");
    ASSERT_EQ(menus[29].entries.size(), 1u);
    // In a multi-line string, a backslash at the line end removes the line end and the blanks that
    // follow it. The blank before the second backslash stays, which gives \"[[menu]] x\".
    EXPECT_EQ(menus[29].entries[0].description, Padded("[[menu]] x"));
    EXPECT_EQ(menus[30].name, "M30");
    EXPECT_EQ(menus[60].entries[39].run, (std::vector<std::string>{"C:", "CD \\TOOLS", "EDIT.EXE README.TXT"}));
    // Each menu stands where its header stands in the whole text; the
    // directory's refusal of a menu it has no room for names that place. The
    // plain text is the one read in pieces.
    const std::string plain = LargeTextAround("");
    std::vector<ImportedMenu> plainMenus;
    ASSERT_TRUE(ReadMenusText(plain, "m.toml", plainMenus, faults));
    ASSERT_EQ(plainMenus.size(), 60u);
    // The pairs hold pointers, so neither the large texts nor the menus are copied.
    for (const auto& [whole, read] : {std::pair{&text, &menus}, std::pair{&plain, &plainMenus}}) {
        std::size_t at = 0;
        for (const ImportedMenu& menu : *read) {
            // The search includes the name line, so the header look-alike inside TRICK's
            // description, which is followed by a blank and a backslash, is passed over. Moving on
            // by one afterwards keeps the next search from finding the same header again.
            at = whole->find("[[menu]]\nname", at);
            ASSERT_NE(at, std::string::npos);
            EXPECT_EQ(menu.line, LineOf(*whole, at)) << menu.name;
            EXPECT_EQ(menu.column, 1);
            ++at;
        }
    }
    EXPECT_EQ(plainMenus[59].entries[39].run, menus[60].entries[39].run);

    // The same cut in a string that does not end, and a fault far down: each
    // reported where it stands in the whole text.
    const std::string open = LargeTextAround("[[menu]]\nname = \"TRICK\"\ntitle = \"T\"\n[[menu.entry]]\n"
                                             "description = \"\"\"\n[[menu]]\n");
    const std::vector<std::string> openFaults = Faults(open);
    // The string swallows the rest of the text. Exactly one fault may come out, not further ones
    // from menus that a cut inside the string would seem to begin.
    ASSERT_EQ(openFaults.size(), 1u);
    EXPECT_NE(openFaults[0].find(": Error while parsing string: encountered end-of-file"), std::string::npos)
        << openFaults[0];
    std::string late = LargeTextAround("");
    // Replacing the key title with colour causes two faults: the menu lacks a title, reported at
    // its header, and it holds an unknown key, reported at that key. The replacement starts at
    // this position, so the position and the line ends before it stay valid.
    const std::size_t title = late.rfind("title = \"Menu 59\"");
    late.replace(title, 5, "colour");
    EXPECT_EQ(Faults(late),
              (std::vector<std::string>{
                  "m.toml:" + std::to_string(LineOf(late, late.rfind("[[menu]]", title))) + ":1: the menu has no title",
                  "m.toml:" + std::to_string(LineOf(late, title)) + ":1: unknown key \"colour\" in a menu"}));
    std::string twice = LargeTextAround("");
    // The 12 characters are the whole of name = \"M60\". The first and the last menu now share a
    // name, which can be noticed only by comparing across the pieces.
    twice.replace(twice.rfind("name = \"M60\""), 12, "name = \"M1\"");
    const std::vector<std::string> twiceFaults = Faults(twice);
    ASSERT_EQ(twiceFaults.size(), 1u);
    EXPECT_NE(twiceFaults[0].find(": the menu M1 is named a second time"), std::string::npos);
}

// What only the whole text can show is found in a large text too: a key
// before the first menu, one menu too many.
TEST_F(MenuTextTest, ALargeTextIsCheckedAsAWholeBeforeAndAcrossItsMenus)
{
    std::string many;
    for (int m = 1; m <= maxMenus + 1; ++m) {
        many += "[[menu]]\nname = \"M" + std::to_string(m) + "\"\ntitle = \"Menu\"\n";
        // Fourteen entries per menu bring the text to about 134,500 bytes, just past the 131,072
        // checked below; thirteen would leave it short.
        for (int e = 1; e <= 14; ++e)
            many += "[[menu.entry]]\ndescription = \"Entry\"\nrun = [\"C:\", \"EDIT.EXE README.TXT\"]\n";
    }
    // The stray key belongs to no menu, and the line it adds moves every header down by one.
    // Still, nothing but the key itself may be reported.
    const std::string stray = "colour = 1\n" + LargeTextAround("");
    ASSERT_GT(many.size(), 128u * 1024);
    ASSERT_GT(stray.size(), 128u * 1024);
    EXPECT_EQ(Faults(stray), std::vector<std::string>{"m.toml:1:1: unknown key \"colour\""});
    EXPECT_EQ(Faults(many), std::vector<std::string>{"m.toml:" + std::to_string(LineOf(many, many.rfind("[[menu]]"))) +
                                                     ":1: more than 126 menus"});
}

// Offsets into the store are signed 32-bit: an import that would take the
// store past 2 GiB is refused whole, the store never copied nor touched.
TEST_F(MenuTextTest, AnImportThatWouldTakeTheStorePastTwoGibibytesWritesNothing)
{
    constexpr off_t nearlyFull = 0x7FFFFFFF - 40;
    // A snapshot holds the bytes of the files, so the store is taken out of the directory before
    // both snapshots; otherwise nearly 2 GiB would be read into memory.
    std::filesystem::remove(directory + "/QBK72.DAT");
    const DirectorySnapshot menusBefore = SnapshotDirectory(directory);
    // A hole: the file takes no room on the disk until something is written.
    WriteHostFile(directory + "/QBK72.DAT", "");
    ASSERT_EQ(truncate((directory + "/QBK72.DAT").c_str(), nearlyFull), 0);
    std::vector<ImportedMenu> menus;
    std::vector<std::string> faults;
    ASSERT_TRUE(ReadMenusText("[[menu]]\nname = \"FITS\"\ntitle = \"T\"\n[[menu.entry]]\ndescription = \"D\"\n"
                              "run = [\"SHORT\"]\n"
                              "[[menu]]\nname = \"BIG\"\ntitle = \"T\"\n[[menu.entry]]\ndescription = \"D\"\n"
                              "run = [\"A LINE OF FORTY CHARACTERS OR SO, PAST IT\"]\n",
                              "m.toml", menus, faults));
    EXPECT_FALSE(WriteImportedMenus(menus, "m.toml", faults));
    EXPECT_EQ(faults, std::vector<std::string>{
                          "m.toml:7:1: no room for the processes of the menu BIG: QBK72.DAT would grow beyond 2 GiB"});
    struct stat status = {};
    ASSERT_EQ(stat((directory + "/QBK72.DAT").c_str(), &status), 0);
    EXPECT_EQ(status.st_size, nearlyFull);
    // The hole has no blocks as long as nothing is written into it, so a count of 0 shows more
    // than the unchanged size does: not even a part of the store was written in place.
    EXPECT_EQ(status.st_blocks, 0) << "the store was copied or written";
    EXPECT_FALSE(HasChangeLeftovers(directory));
    std::filesystem::remove(directory + "/QBK72.DAT");
    EXPECT_EQ(SnapshotDirectory(directory), menusBefore);
}

// Without the lock that keeps two writers apart nothing is changed: the import
// ends at once with one line and exit code 1, and writes nothing.
TEST_F(MenuTextTest, AnImportWhereTheFileSystemRefusesLocksEndsWithOneLineAndWritesNothing)
{
    WriteTwoMenus(*this, directory);
    const std::string text = Export();
    EmptyDirectory();
    // The text and the captured error output live outside the menu directory, since that is
    // emptied before each case.
    const std::string elsewhere = MakeHostDirectory();
    WriteHostFile(elsewhere + "/menus.toml", text);
    const std::string errors = elsewhere + "/stderr";
    // refusal is the errno that the lock call fails with, 0 meaning that locks work. said is the
    // complete error output, so the successful case must be silent.
    struct LockCase
    {
        int refusal;
        int exitCode;
        const char* said;
    };
    const LockCase cases[] = {
        {0, 0, ""},
        {ENOLCK, 1,
         "qbk: menus cannot be changed on this file system: it refuses the lock that keeps two writers apart\n"},
        {EOPNOTSUPP, 1,
         "qbk: menus cannot be changed on this file system: it refuses the lock that keeps two writers apart\n"},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.refusal);
        // The first case succeeds and leaves its menus behind; without this, the check that
        // MAIN.MNU is absent would fail in the cases after it.
        EmptyDirectory();
        NewHost();
        host.RefuseLocks(c.refusal);
        const std::string menusDirectory = directory;
        const std::string file = elsewhere + "/menus.toml";
        const ProgramRun run = Run([&] {
            // Standard error goes to a file so that the message can be compared exactly. Code 120
            // marks a failed set-up, apart from the 0 and 1 that the command is expected to give.
            const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 2) < 0 || chdir(menusDirectory.c_str()) != 0)
                ProgramExit(120);
            // A drive mapping inherited from the environment of the test run must have no say in
            // which directory the import works on.
            unsetenv("QBK_DRIVES");
            ProgramExit(ImportMenusCommand(file.c_str(), false));
        });
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(ReadHostFile(errors), c.said);
        EXPECT_EQ(HostFileExists("MAIN.MNU"), c.refusal == 0);
    }
}

// A leftover that cannot be moved aside (the disk refuses renames): the export
// still writes the menus as they are and says why on standard error; the
// import writes nothing and ends with one line more.
TEST_F(MenuTextTest, ALeftoverThatCannotBeSetAsideLetsAnExportGoOnAndStopsAnImport)
{
    WriteTwoMenus(*this, directory);
    const std::string expected = Export();
    const std::string before = HostFile("MAIN.MNU");
    const std::string elsewhere = MakeHostDirectory();
    // A link by the name of the change folder plays the leftover. Together with the failing
    // renames set below, it can neither be taken for a finished state nor be moved out of the way.
    std::filesystem::create_directory_symlink(elsewhere, directory + "/.qbk-change");
    const std::string errors = elsewhere + "/stderr";
    const std::string file = elsewhere + "/menus.toml";
    const std::string menusDirectory = directory;
    const std::string stuck =
        "qbk: an unfinished change is in the way and could not be set aside, the menus are used as they are\n";
    // Runs either command under the same conditions. The error file is truncated on each run, so
    // the second comparison sees the import's lines alone.
    const auto runCommand = [&](bool import) {
        NewHost();
        host.disk.FailRenames(EROFS);
        return Run([&] {
            const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 2) < 0 || chdir(menusDirectory.c_str()) != 0)
                ProgramExit(120);
            unsetenv("QBK_DRIVES");
            ProgramExit(import ? ImportMenusCommand(file.c_str(), false) : ExportMenusCommand(file.c_str()));
        });
    };
    ProgramRun run = runCommand(false);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReadHostFile(errors), stuck);
    EXPECT_EQ(ReadHostFile(file), expected);

    // The added menu gives the import something to write. With the text just exported there would
    // be nothing to change, and an untouched directory would prove nothing.
    WriteHostFile(file, expected + "\n[[menu]]\nname = \"NEW\"\ntitle = \"New\"\n");
    run = runCommand(true);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // The import says the same as the export first and then adds its own reason for stopping.
    EXPECT_EQ(ReadHostFile(errors), stuck + "qbk: menus cannot be changed while the unfinished change is in the way\n");
    EXPECT_EQ(HostFile("MAIN.MNU"), before);
    EXPECT_FALSE(HostFileExists("NEW.MNU"));
    // The link must still be there: neither command may clear the way by deleting what it could
    // not rename.
    EXPECT_TRUE(std::filesystem::is_symlink(directory + "/.qbk-change"));
}

// A disk that fails anywhere in an import, the reading of a menu's staged copy
// in the change included, stops it with the run-time error and where, never
// with a silent end.
TEST_F(MenuTextTest, AFailingDiskUnderAnImportStopsWithTheRuntimeErrorAndWhere)
{
    WriteTwoMenus(*this, directory);
    // A text the disk does not already hold, so the import has menus to write.
    std::string text = Export();
    const std::size_t title = text.find("title = \"");
    ASSERT_NE(title, std::string::npos);
    // The 9 characters are title, the equals sign with its blanks, and the opening quote, so the
    // insertion lands inside the string and gives \"New Main Menu\".
    text.insert(title + 9, "New ");
    for (const int code : {dosReadFault, dosAccessDenied}) {
        SCOPED_TRACE(code);
        NewHost();
        // The import is repeated with a DOS call failing at a different place each time. Reading
        // the text is part of the repeated action, so every run starts from fresh lists.
        const FailureSweep sweep = SweepDosFailures(
            host, directory, [] {},
            [&] {
                std::vector<ImportedMenu> menus;
                std::vector<std::string> faults;
                if (!ReadMenusText(text, "menus.toml", menus, faults) ||
                    !WriteImportedMenus(menus, "menus.toml", faults))
                    ProgramExit(2);
            },
            code);
        // At least one run must get through, and none may end without a report.
        EXPECT_GT(sweep.completed, 0);
        EXPECT_EQ(sweep.silent, 0);
        int menuReads = 0;
        // The comparison's result, 0 or 1, is added up. The dot after .MNU asks for a name that
        // goes on behind the extension, which picks the staged copy and not the menu file itself.
        for (const std::string& report : sweep.halted)
            menuReads += report.find(" at Reset ") != std::string::npos && report.find(".MNU.") != std::string::npos;
        // Without such a report, the sweep would not have reached the reading of a staged copy,
        // and the test would pass without covering it.
        EXPECT_GT(menuReads, 0) << testing::PrintToString(sweep.halted);
    }
}

}   // namespace

namespace
{

// One damaged directory and what the export must say about it. With entries at 0 the menu is
// missing from the text altogether; an entry whose run is lost still counts, as it is kept with an
// empty run.
struct Damage
{
    const char* what;
    std::string menuFile;                // MAIN.MNU as the directory holds it
    std::string store;                   // QBK72.DAT
    std::vector<std::string> expected;   // the damages told
    std::size_t entries;                 // entries of MAIN in the text
};

// Builds one process of the given number of lines, L0, L1 and so on, closed by the end mark. With
// 301 it is one line over the limit.
std::string LongRun(int lines)
{
    std::string store;
    for (int i = 0; i < lines; ++i)
        store += "L" + std::to_string(i) + '\x01';
    return store + "\x02\x01";
}

}   // namespace

// Whatever a damaged directory holds, the export writes what it can read, says
// what it left out or cut, and the text it writes is one the import takes.
TEST_F(MenuTextTest, ADamagedDirectoryExportsWhatCanBeReadAndSaysWhatWasLeftOut)
{
    // The sound file has 100 bytes, a title record and one entry record, and the sound store 5
    // bytes, a single line and its end mark. The cases below cut or extend these.
    const std::string good = MenuFileBytes(Padded("Main"), {{Padded("One"), 0}});
    const std::string store = std::string("C:\x01\x02\x01", 5);
    const std::string longLine = std::string(200, 'x') + "\x01\x02\x01";
    // Thirty bytes do not fill the 50 of a title. Offset 1 falls on the colon of \"C:\", which no
    // line end precedes. A store cut within CD loses that line but keeps \"C:\", and one of 3
    // bytes has the whole line and lacks just the end mark. The literal with CD is split because C
    // and D are hex digits and would be read as part of the escape before them.
    const Damage damages[] = {
        {"an empty menu file", "", store, {"MAIN.MNU is shorter than its title (0 bytes): the menu is left out"}, 0},
        {"a short menu file",
         good.substr(0, 30),
         store,
         {"MAIN.MNU is shorter than its title (30 bytes): the menu is left out"},
         0},
        {"half a record",
         good + good.substr(0, 20),
         store,
         {"MAIN.MNU ends in part of a record: that part is left out"},
         1},
        {"an offset past the store",
         MenuFileBytes("Main", {{"One", 99}}),
         store,
         {"MAIN.MNU entry 1: its process offset 99 lies outside QBK72.DAT (5 bytes): its run is left empty"},
         1},
        {"a negative offset",
         MenuFileBytes("Main", {{"One", -4}}),
         store,
         {"MAIN.MNU entry 1: its process offset -4 lies outside QBK72.DAT (5 bytes): its run is left empty"},
         1},
        {"an offset into a line",
         MenuFileBytes("Main", {{"One", 1}}),
         store,
         {"MAIN.MNU entry 1: its process offset 1 points into the middle of a line: its run is left empty"},
         1},
        {"a store cut mid-line",
         good,
         std::string("C:\x01"
                     "CD",
                     5),
         {"MAIN.MNU entry 1: QBK72.DAT ends in the middle of a line of its run: that line is left out"},
         1},
        {"a store cut after a line",
         good,
         std::string("C:\x01", 3),
         {"MAIN.MNU entry 1: QBK72.DAT ends before its run does: the lines up to there are kept"},
         1},
        {"a process of 301 lines",
         good,
         LongRun(301),
         {"MAIN.MNU entry 1: its run has 301 lines: the ones past 300 are left out"},
         1},
        {"a line of 200 characters",
         good,
         longLine,
         {"MAIN.MNU entry 1: a line of its run is longer than 148 characters: it is cut there"},
         1},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        EmptyDirectory();
        WriteHostFile(directory + "/MAIN.MNU", damage.menuFile);
        // A sound menu next to the damaged one shows that the damage stays confined to its own
        // menu.
        WriteHostFile(directory + "/OTHER.MNU", MenuFileBytes(Padded("Other"), {}));
        WriteHostFile(directory + "/QBK72.DAT", damage.store);
        std::string text;
        std::vector<std::string> told;
        // False here means that something was left out or cut, not that there is no text: the text
        // is still filled and is used below.
        EXPECT_FALSE(AppendMenusText(text, told));
        EXPECT_EQ(told, damage.expected);
        std::vector<ImportedMenu> menus;
        std::vector<std::string> faults;
        ASSERT_TRUE(ReadMenusText(text, "m.toml", menus, faults)) << faults.front() << "\n" << text;
        // The undamaged menu is there whatever happened to the other.
        ASSERT_EQ(menus.back().name, "OTHER");
        // A menu file too short for its title is dropped whole, so OTHER is the only menu left to
        // find.
        if (damage.entries == 0) {
            EXPECT_EQ(menus.size(), 1u);
            continue;
        }
        ASSERT_EQ(menus.size(), 2u);
        EXPECT_EQ(menus[0].entries.size(), damage.entries);
    }
    // What the walk keeps of a long process and a long line.
    EmptyDirectory();
    WriteHostFile(directory + "/MAIN.MNU", good);
    WriteHostFile(directory + "/QBK72.DAT", longLine);
    std::vector<ImportedMenu> menus;
    std::vector<std::string> told;
    EXPECT_FALSE(ReadDiskMenus(menus, told));
    ASSERT_EQ(menus.size(), 1u);
    // Of the 200 characters, the first 148 are kept as one line; the rest is dropped and not
    // carried over into a second line.
    EXPECT_EQ(menus[0].entries[0].run, std::vector<std::string>{std::string(148, 'x')});

    // Its own text, imported again, mends a damaged menu file: what it reads
    // the same is not all the file holds.
    EmptyDirectory();
    // The file has 120 bytes: the sound 100 and 20 bytes of a record that never ends. Its export
    // equals that of the sound file, so comparing the menus as read would find nothing to change.
    WriteHostFile(directory + "/MAIN.MNU", good + good.substr(0, 20));
    WriteHostFile(directory + "/QBK72.DAT", store);
    std::string text;
    EXPECT_FALSE(AppendMenusText(text, told));
    ASSERT_TRUE(ReadMenusText(text, "m.toml", menus, told));
    ImportCount count;
    ASSERT_TRUE(WriteImportedMenus(menus, "m.toml", false, count, told));
    // The menu counts as changed because the file's bytes differ, and writing it drops the 20
    // stray bytes.
    EXPECT_EQ(DescribeImport(count), "1 menu: 0 new, 1 changed, 0 left as they are");
    EXPECT_EQ(ReadHostFile(directory + "/MAIN.MNU"), good);
}

// What the user types in the shell is what the text holds, and the import
// writes it back as the shell keeps it: the menu file is the same, byte for byte.
TEST_F(MenuTextTest, TitlesAndDescriptionsTypedInTheShellExportAsTypedAndImportAsTheShellKeepsThem)
{
    WriteHostFile(directory + "/QBK72.DAT", std::string("C:\x01\x02\x01", 5));
    WriteHostFile(directory + "/MAIN.MNU", MenuFileBytes("Old", {{"Old", 0}}));
    // The three backspaces erase the old text \"Old\" before each new one is typed, first for the
    // title and then for the description.
    host.Type("{F3}{F3}{F1}\b\b\bMy own tools{Enter}{F2}\b\b\bEditor{Enter}");
    // The script holds no key that leaves the shell, so running out of keys is the expected end.
    EXPECT_EQ(RunShellWith().exitCode, scriptUsedUpExitCode);
    const std::string shellMade = ReadHostFile(directory + "/MAIN.MNU");
    // The text starts at 1 because a single byte stands before it in the record.
    ASSERT_EQ(shellMade.substr(1, 45), Padded("My own tools"));

    // The shell has changed the menu file since, so nothing remembered from before may be used for
    // the export.
    ForgetDiskView();
    const std::string text = Export();
    EXPECT_NE(text.find("title = \"My own tools\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("description = \"Editor\"\n"), std::string::npos) << text;
    EmptyDirectory();
    Import(text);
    EXPECT_EQ(ReadHostFile(directory + "/MAIN.MNU"), shellMade);
    EXPECT_EQ(Export(), text);
}

// An import while a shell shows the menu: Enter shows the menu as the import
// left it, with the highlight still on the entry the user had chosen, though
// a new entry now stands before it.
TEST_F(MenuTextTest, AnImportWhileAShellIsOpenKeepsTheHighlightOnTheSameEntry)
{
    StoreBytes store;
    std::vector<MenuEntryBytes> entries;
    for (const std::string name : {"Alpha", "Bravo", "Charlie", "Delta", "Echo"})
        entries.push_back({Padded(name), store.Add({" run " + name})});
    WriteHostFile(directory + "/QBK72.DAT", store.bytes);
    WriteHostFile(directory + "/MAIN.MNU", MenuFileBytes(Padded("Main"), entries));
    std::string text = Export();
    // The new entry goes in before the first one and moves Delta from fourth to fifth place. The
    // search finds the blank line in front of that entry, so the inserted piece brings its own
    // blank line and keeps the shape.
    text.insert(text.find("\n[[menu.entry]]"),
                "\n[[menu.entry]]\ndescription = \"Aardvark\"\nrun = [\" run Aardvark\"]\n");
    WriteHostFile(directory + "/new.toml", text);
    // The import runs as a separate qbk process, so the open shell can learn of the change only
    // from the disk.
    const std::string import =
        "cd '" + directory + "' && env -u QBK_DRIVES '" QBK_BUILD_DIR "/qbk' --import new.toml >/dev/null 2>&1";
    host.Type("{Down}{Down}{Down}");
    // The import takes place between the third Down and the first Enter, while Delta is
    // highlighted. Code 91 tells a failed import apart from an ending of the shell itself.
    host.Do([import] {
        if (std::system(import.c_str()) != 0)
            _exit(91);
    });
    // The first Enter meets the changed menu and shows it again, and the second launches the
    // highlighted entry.
    host.Type("{Enter}{Enter}");
    const ProgramRun run = RunShellWith({"MAIN"});
    EXPECT_NE(run.exitCode, 91);
    const std::string batch = HostFile("RN.BAT");
    // If the highlight had stayed on the fourth row instead of on the entry, the batch would run
    // Charlie.
    EXPECT_NE(batch.find(" run Delta\r\n"), std::string::npos) << batch;
}
