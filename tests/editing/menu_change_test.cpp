// Two shells on one menu directory, one of them played by the test: while the
// shell asks for an edit, "another shell" changes the files as its change
// would (each file put in place by a rename). The edit then lands on the menus
// as they are now, or writes nothing and says why; the shell never stops.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dos/change_journal.h"
#include "editing/menu_change.h"
#include "support/change_check.h"
#include "support/shell_fixture.h"

namespace
{

std::string Erase(std::size_t n)
{
    return std::string(n, '\b');
}

std::string Padded(const std::string& text)
{
    return text + std::string(45 - text.size(), ' ');
}

std::string S(const Text& text)
{
    return std::string(text.View());
}

// What the other shell does to the directory, as a change of its snapshot.
using OtherChange = std::function<void(DirectorySnapshot&)>;

class MenuChangeTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // A dead process first, so the other shell's compaction moves every offset.
        StoreBytes store;
        store.Add({" dead"});
        const std::int32_t alpha = store.Add({" alpha"});
        const std::int32_t bravo = store.Add({" bravo"});
        WriteMenu("MAIN", "Main", {{"Alpha", alpha}, {"Bravo", bravo}});
        WriteMenu("OTHER", "Other", {});
        WriteStore(store);
    }

    // The other shell's F5 of Charlie and the compaction after it.
    static void CompactAndAddCharlie(DirectorySnapshot& files)
    {
        StoreBytes store;
        const std::int32_t alpha = store.Add({" alpha"});
        const std::int32_t bravo = store.Add({" bravo"});
        const std::int32_t charlie = store.Add({" charlie"});
        files["MAIN.MNU"] = MenuFileBytes("Main", {{"Alpha", alpha}, {"Bravo", bravo}, {"Charlie", charlie}});
        files["QBK72.DAT"] = store.bytes;
    }

    // Runs the shell on MAIN with keys, the other shell's change made at the
    // point "|" of them. Returns the run; expected is what the directory holds
    // after the other shell alone.
    ProgramRun RunWithOtherShell(const std::string& keys, const OtherChange& change, DirectorySnapshot& expected)
    {
        expected = TypeWithOtherShell(keys, change);
        return RunShellWith({"MAIN"});
    }

    // Types keys, the other shell's change made at the point "|" of them.
    // Returns what the directory holds after the other shell alone.
    DirectorySnapshot TypeWithOtherShell(const std::string& keys, const OtherChange& change)
    {
        const std::size_t cut = keys.find('|');
        DirectorySnapshot expected = SnapshotDirectory(directory);
        change(expected);
        const std::string folder = directory;
        host.Type(keys.substr(0, cut));
        host.Do([folder, after = expected] { PutInPlace(folder, after); });
        host.Type(keys.substr(cut + 1));
        return expected;
    }

    // Checks each case from the directory as it stands now, on a host of its
    // own; a fatal failure in one ends the run.
    template <typename Cases, typename Check> void ForEachCaseFromHere(const Cases& cases, const Check& check)
    {
        const DirectorySnapshot start = SnapshotDirectory(directory);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            RestoreDirectory(directory, start);
            NewHost();
            check(c);
            if (HasFatalFailure())
                return;
        }
    }

    // Each file that differs is replaced by a rename, each one gone erased.
    static void PutInPlace(const std::string& folder, const DirectorySnapshot& files)
    {
        const DirectorySnapshot now = SnapshotDirectory(folder);
        for (const auto& [name, bytes] : now)
            if (files.count(name) == 0)
                std::remove((folder + "/" + name).c_str());
        for (const auto& [name, bytes] : files) {
            const auto found = now.find(name);
            if (found != now.end() && found->second == bytes)
                continue;
            const std::string staged = folder + "/.other-" + name;
            FILE* file = std::fopen(staged.c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
            std::rename(staged.c_str(), (folder + "/" + name).c_str());
        }
    }

    // The first command line of each entry's process, in the menu's order.
    static std::vector<std::string> EntryProcesses(const DirectorySnapshot& files, const std::string& menu)
    {
        std::vector<std::string> found;
        const std::string& bytes = files.at(menu);
        const std::string& store = files.at("QBK72.DAT");
        for (std::size_t at = 50; at + 50 <= bytes.size(); at += 50) {
            std::uint32_t offset = 0;
            for (int i = 0; i < 4; ++i)
                offset |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 46 + i])) << (8 * i);
            const std::string description = bytes.substr(at + 1, static_cast<std::uint8_t>(bytes[at]));
            const std::size_t end = store.find('\x01', offset);
            found.push_back(description.substr(0, description.find_last_not_of(' ') + 1) + "=" +
                            store.substr(offset, end - offset));
        }
        return found;
    }
};

TEST_F(MenuChangeTest, AChangeFromAnOldReadingLandsOnTheMenusAsTheyAreNow)
{
    struct Case
    {
        const char* what;
        std::string keys;
        std::string titleRecord;
        std::vector<std::string> processes;   // of MAIN's entries afterwards
    };
    const Case cases[] = {
        {"F1 writes the title onto the other shell's entries",
         "{F3}{F3}{F1}" + Erase(4) + "Renamed|{Enter}",
         MenuRecordBytes(Padded("Renamed"), 0),
         {"Alpha= alpha", "Bravo= bravo", "Charlie= charlie"}},
        {"F2 renames the same entry, found by its description",
         "{F3}{F3}{Down}{F2}" + Erase(5) + "Zulu|{Enter}",
         MenuRecordBytes("Main", 0),
         {"Alpha= alpha", "Charlie= charlie", "Zulu= bravo"}},
        {"F3 gives the same entry its new process",
         "{F3}{F3}{Down}{F3}{F6}echo hi{Enter}|{F2}",
         MenuRecordBytes("Main", 0),
         {"Alpha= alpha", "Bravo=C:", "Charlie= charlie"}},
        {"F5 adds its entry to the new reading",
         "{F3}{F3}{F5}Delta{Enter}|{Esc}",
         MenuRecordBytes("Main", 0),
         {"Alpha= alpha", "Bravo= bravo", "Charlie= charlie", "Delta=CD\\"}},
        {"F6 deletes the tagged entry alone",
         "{F3}{Down}\x14{F3}|{F6}",
         MenuRecordBytes("Main", 0),
         {"Alpha= alpha", "Charlie= charlie"}},
        {"F7 moves the tagged entry alone",
         "{F3}\x14{F3}{F7}OTHER|{Enter}",
         MenuRecordBytes("Main", 0),
         {"Bravo= bravo", "Charlie= charlie"}},
    };
    ForEachCaseFromHere(cases, [&](const Case& c) {
        DirectorySnapshot otherAlone;
        const ProgramRun run = RunWithOtherShell(c.keys, CompactAndAddCharlie, otherAlone);
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode) << run.output;
        const DirectorySnapshot found = SnapshotDirectory(directory);
        EXPECT_FALSE(HasChangeLeftovers(directory));
        EXPECT_EQ(CheckProcessOffsets(found), "");
        ASSERT_EQ(found.count("MAIN.MNU"), 1u);
        EXPECT_EQ(found.at("MAIN.MNU").substr(0, 50), c.titleRecord);
        EXPECT_EQ(EntryProcesses(found, "MAIN.MNU"), c.processes) << DescribeDifference(otherAlone, found);
    });
    if (HasFatalFailure())
        return;
    // The moved entry is in the target with its own process.
    EXPECT_EQ(EntryProcesses(SnapshotDirectory(directory), "OTHER.MNU"), std::vector<std::string>{"Alpha= alpha"});
}

// A field another shell saved since this one read it is not saved over
// without a word: a box shows theirs, F2 saves this shell's text over it,
// Escape keeps theirs. An entry the other shell renamed is still found.
TEST_F(MenuChangeTest, AFieldAnotherShellSavedMeanwhileIsSavedOverOnlyWhenTheUserSaysSo)
{
    // The other shell's saves: a title, Alpha renamed, Alpha given a new
    // process (its store compacted).
    const OtherChange theirTitle = [](DirectorySnapshot& files) {
        files["MAIN.MNU"].replace(0, 50, MenuRecordBytes(Padded("Theirs"), 0));
    };
    const OtherChange theirName = [](DirectorySnapshot& files) {
        StoreBytes store;
        store.Add({" dead"});
        const std::int32_t alpha = store.Add({" alpha"});
        const std::int32_t bravo = store.Add({" bravo"});
        files["MAIN.MNU"] = MenuFileBytes("Main", {{"Able", alpha}, {"Bravo", bravo}});
    };
    const OtherChange theirProcess = [](DirectorySnapshot& files) {
        StoreBytes store;
        const std::int32_t alpha = store.Add({" theirs"});
        const std::int32_t bravo = store.Add({" bravo"});
        files["MAIN.MNU"] = MenuFileBytes("Main", {{"Alpha", alpha}, {"Bravo", bravo}});
        files["QBK72.DAT"] = store.bytes;
    };
    struct Case
    {
        const char* what;
        std::string keys;   // the other shell's change at '|'; the decision after
        OtherChange change;
        std::string shown;   // on row 12 of the box; empty: no box
        std::string title;
        std::vector<std::string> processes;
    };
    const Case cases[] = {
        {"F1, saved over",
         "{F3}{F3}{F1} Mine|{Enter}{F2}",
         theirTitle,
         " Theirs",
         "Main Mine",
         {"Alpha= alpha", "Bravo= bravo"}},
        {"F1, theirs kept",
         "{F3}{F3}{F1} Mine|{Enter}{Esc}",
         theirTitle,
         " Theirs",
         "Theirs",
         {"Alpha= alpha", "Bravo= bravo"}},
        {"F2, saved over",
         "{F3}{F3}{F2}" + Erase(5) + "Mine|{Enter}{F2}",
         theirName,
         " Able",
         "Main",
         {"Bravo= bravo", "Mine= alpha"}},
        {"F2, theirs kept",
         "{F3}{F3}{F2}" + Erase(5) + "Mine|{Enter}{Esc}",
         theirName,
         " Able",
         "Main",
         {"Able= alpha", "Bravo= bravo"}},
        {"F3, saved over",
         "{F3}{F3}{F3}{F6}echo mine{Enter}|{F2}{F2}",
         theirProcess,
         " theirs",
         "Main",
         {"Alpha=C:", "Bravo= bravo"}},
        {"F3, theirs kept",
         "{F3}{F3}{F3}{F6}echo mine{Enter}|{F2}{Esc}",
         theirProcess,
         " theirs",
         "Main",
         {"Alpha= theirs", "Bravo= bravo"}},
        {"F3 of an entry the other shell renamed lands on it",
         "{F3}{F3}{F3}{F6}echo mine{Enter}|{F2}",
         theirName,
         "",
         "Main",
         {"Able=C:", "Bravo= bravo"}},
    };
    ForEachCaseFromHere(cases, [&](const Case& c) {
        // The box as it shows, caught before the decision is typed.
        const std::size_t decision = c.shown.empty() ? c.keys.size() : c.keys.rfind('{');
        const DirectorySnapshot expected = TypeWithOtherShell(c.keys.substr(0, decision), c.change);
        // The shell runs in a child: the page it shows then comes back in a file.
        const std::string boxFile = directory + ".box";
        std::filesystem::remove(boxFile);
        host.Pause(100).Do([boxFile] {
            WriteHostFile(boxFile, std::string(reinterpret_cast<const char*>(ShownTextPage()), pageBytes));
        });
        host.Type(c.keys.substr(decision));
        const ProgramRun run = RunShellWith({"MAIN"});
        ScreenPicture shown;
        shown.cells = ReadHostFile(boxFile);
        std::filesystem::remove(boxFile);
        if (!c.shown.empty()) {
            EXPECT_EQ(shown.Text(11, 21, 58), fieldTakenMessage.View());
            EXPECT_EQ(shown.Text(12, 21, 58), Padded(c.shown).substr(0, 38));
            EXPECT_EQ(shown.Text(14, 21, 58), fieldChoiceMessage.View());
        }
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode) << run.output;
        const DirectorySnapshot found = SnapshotDirectory(directory);
        EXPECT_FALSE(HasChangeLeftovers(directory));
        EXPECT_EQ(CheckProcessOffsets(found), "");
        const std::string titleRecord =
            c.title == "Main" ? expected.at("MAIN.MNU").substr(0, 50) : MenuRecordBytes(Padded(c.title), 0);
        EXPECT_EQ(found.at("MAIN.MNU").substr(0, 50), titleRecord);
        EXPECT_EQ(EntryProcesses(found, "MAIN.MNU"), c.processes);
        EXPECT_EQ(found.at("QBK72.DAT").find("echo mine") != std::string::npos,
                  c.processes.front().find("=C:") != std::string::npos);
        EXPECT_EQ(run.screen.Text(11, 21, 58) == fieldTakenMessage.View(), false) << "the box is gone after it";
        EXPECT_EQ(run.screen.Text(17, 3, 47), Padded(c.title)) << "the panel shows the title on disk";
    });
}

TEST_F(MenuChangeTest, AChangeThatNoLongerMeansTheSameWritesNothingAndSaysWhy)
{
    const auto removeBravo = [](DirectorySnapshot& files) {
        StoreBytes store;
        const std::int32_t alpha = store.Add({" alpha"});
        files["MAIN.MNU"] = MenuFileBytes("Main", {{"Alpha", alpha}});
        files["QBK72.DAT"] = store.bytes;
    };
    struct Case
    {
        const char* what;
        std::string keys;
        OtherChange change;
        std::string message;
    };
    const Case cases[] = {
        {"F2 on an entry that is gone", "{F3}{F3}{Down}{F2}Zulu|{Enter}", removeBravo, S(entryGoneMessage)},
        {"F3 on an entry that is gone", "{F3}{F3}{Down}{F3}{F6}echo hi{Enter}|{F2}", removeBravo, S(entryGoneMessage)},
        {"F6 with a tagged entry gone", "{F3}{Down}\x14{F3}|{F6}", removeBravo, S(taggedGoneMessage)},
        {"F7 with a tagged entry gone", "{F3}{Down}\x14{F3}{F7}OTHER|{Enter}", removeBravo, S(taggedGoneMessage)},
        {"F1 on a menu that is gone", "{F3}{F3}{F1}New|{Enter}",
         [](DirectorySnapshot& files) { files.erase("MAIN.MNU"); }, S(menuGoneMessage)},
        {"F4 with a name made meanwhile", "{F3}{F3}{F4}NEWER|{Enter}",
         [](DirectorySnapshot& files) { files["NEWER.MNU"] = MenuFileBytes("Theirs", {}); }, S(nameTakenMessage)},
        {"F7 onto a menu that is gone", "{F3}\x14{F3}{F7}OTHER|{Enter}",
         [](DirectorySnapshot& files) { files.erase("OTHER.MNU"); }, "          Menu Was Not Found          "},
        {"F5 into a menu filled to the last entry meanwhile", "{F3}{F3}{F5}Omega{Enter}|{Esc}",
         [](DirectorySnapshot& files) {
             std::vector<MenuEntryBytes> entries;
             for (int n = 1; n <= maxEntries; ++n)
                 entries.push_back({"Entry " + std::to_string(n), 0});
             files["MAIN.MNU"] = MenuFileBytes("Main", entries);
         },
         S(menuFullMessage)},
    };
    ForEachCaseFromHere(cases, [&](const Case& c) {
        DirectorySnapshot otherAlone;
        const ProgramRun run = RunWithOtherShell(c.keys, c.change, otherAlone);
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode) << "waiting on the box, not stopped: " << run.output;
        EXPECT_EQ(run.screen.Text(12, 21, 58), c.message.substr(0, 38));
        EXPECT_EQ(run.TonesOf(500), 1);
        EXPECT_EQ(SnapshotDirectory(directory), otherAlone);
        EXPECT_FALSE(HasChangeLeftovers(directory));
    });
}

// After a reading again the highlight and the panel stay on the entries they
// were on, wherever those stand now; a panel whose entry is gone shows one
// that is there.
TEST_F(MenuChangeTest, TheHighlightAndThePanelFollowTheirEntriesIntoTheNewReading)
{
    StoreBytes store;
    store.Add({" dead"});
    const std::int32_t alpha = store.Add({" alpha"});
    const std::int32_t bravo = store.Add({" bravo"});
    const OtherChange swap = [=](DirectorySnapshot& files) {
        files["MAIN.MNU"] = MenuFileBytes("Main", {{"Bravo", bravo}, {"Alpha", alpha}});
    };
    const OtherChange removeBravo = [=](DirectorySnapshot& files) {
        files["MAIN.MNU"] = MenuFileBytes("Main", {{"Alpha", alpha}});
    };
    const std::string renameTitle = "{F1}" + Erase(4) + "Renamed|{Enter}";
    struct Case
    {
        const char* what;
        std::string keys;
        OtherChange change;
        const char* panelEntry;   // the panel's entry line at the end
    };
    // The panel opens on the highlighted entry, so it shows where the
    // highlight went too.
    const Case cases[] = {
        {"the highlight on an entry that moved up", "{F3}{Down}{Up}{Down}|{F3}", swap, "1- Bravo"},
        {"the highlight on an entry that moved down", "{F3}{Down}{Up}|{F3}", swap, "2- Alpha"},
        {"the highlight on an entry that is gone", "{F3}{Down}{Up}{Down}|{F3}", removeBravo, "1- Alpha"},
        {"the panel on an entry that moved up", "{F3}{Down}{F3}" + renameTitle, swap, "1- Bravo"},
        {"the panel on an entry that moved down", "{F3}{F3}" + renameTitle, swap, "2- Alpha"},
        {"the panel on an entry that is gone", "{F3}{Down}{F3}" + renameTitle, removeBravo, "1- Alpha"},
    };
    ForEachCaseFromHere(cases, [&](const Case& c) {
        DirectorySnapshot otherAlone;
        const ProgramRun run = RunWithOtherShell(c.keys, c.change, otherAlone);
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode) << run.output;
        EXPECT_EQ(run.screen.Text(20, 4, 11), c.panelEntry);
    });
}

// An entry pushed below the list's last row by the new reading is shown on
// that row, the list scrolled just as far as it takes.
TEST_F(MenuChangeTest, AHighlightPushedBelowTheListScrollsItJustFarEnough)
{
    StoreBytes store;
    store.Add({" dead"});
    const std::int32_t alpha = store.Add({" alpha"});
    const std::int32_t bravo = store.Add({" bravo"});
    const OtherChange thirtyBefore = [=](DirectorySnapshot& files) {
        std::vector<MenuEntryBytes> entries;
        for (int n = 10; n < 40; ++n)
            entries.push_back({"Added " + std::to_string(n), alpha});
        entries.push_back({"Bravo", bravo});
        files["MAIN.MNU"] = MenuFileBytes("Main", entries);
    };
    DirectorySnapshot otherAlone;
    const ProgramRun run = RunWithOtherShell("{F3}{Down}{Up}{Down}|{F3}{Esc}", thirtyBefore, otherAlone);
    EXPECT_EQ(run.exitCode, scriptUsedUpExitCode) << run.output;
    const int lastRow = ListScreenRow(entryListRows);
    EXPECT_EQ(run.screen.Text(lastRow, listFirstColumn, listFirstColumn + 9), " 31- Bravo");
    EXPECT_EQ(run.screen.Attr(listFirstColumn, lastRow), currentEntryAttr);
    EXPECT_EQ(run.screen.Text(ListScreenRow(1), listFirstColumn, listFirstColumn + 12), " 13- Added 22");
}

TEST_F(MenuChangeTest, ATouchOrTheSameBytesWrittenAgainIsNoChange)
{
    const std::string folder = directory;
    // Bravo highlighted and tagged, then the other shell touches the menu and
    // writes the store again with the same bytes.
    host.Type("{F3}{Down}\x14{Up}{Down}");
    host.Do([folder] {
        utimensat(AT_FDCWD, (folder + "/MAIN.MNU").c_str(), nullptr, 0);
        const std::string store = ReadHostFile(folder + "/QBK72.DAT");
        FILE* file = std::fopen((folder + "/NEW.TMP").c_str(), "wb");
        std::fwrite(store.data(), 1, store.size(), file);
        std::fclose(file);
        std::rename((folder + "/NEW.TMP").c_str(), (folder + "/QBK72.DAT").c_str());
    });
    host.Type("{F3}");
    host.Pause(100);
    host.Do([] {
        // The panel opened on the highlighted entry, tag mark and all.
        const ScreenPicture screen = VideoPicture();
        if (screen.Text(20, 2, 12) != "  2-\x04"
                                      "Bravo ")
            _exit(90);
    });
    host.Type("{F6}");
    const ProgramRun run = RunShellWith({"MAIN"});
    EXPECT_EQ(run.exitCode, scriptUsedUpExitCode) << run.screen.Text(20);
    const DirectorySnapshot found = SnapshotDirectory(directory);
    EXPECT_EQ(EntryProcesses(found, "MAIN.MNU"), std::vector<std::string>{"Alpha= alpha"});
}

TEST_F(MenuChangeTest, AProcessEditorLeftUnsavedWritesNothing)
{
    struct stat before = {};
    ASSERT_EQ(stat((directory + "/QBK72.DAT").c_str(), &before), 0);
    struct stat menuBefore = {};
    ASSERT_EQ(stat((directory + "/MAIN.MNU").c_str(), &menuBefore), 0);
    host.Type("{F3}{F3}{F3}{F6}echo hi{Enter}{Esc}{Esc}");
    const ProgramRun run = RunShellWith({"MAIN"});
    EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
    struct stat after = {};
    ASSERT_EQ(stat((directory + "/QBK72.DAT").c_str(), &after), 0);
    struct stat menuAfter = {};
    ASSERT_EQ(stat((directory + "/MAIN.MNU").c_str(), &menuAfter), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the store was made again";
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(menuAfter.st_ino, menuBefore.st_ino) << "the menu was made again";
}

// The other shell's lock, held from inside the shell's own process at a point
// of its script: flock keeps apart two opens of the directory in one process
// as in two.
int heldLock = -1;

void HoldLock(const std::string& folder)
{
    heldLock = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    flock(heldLock, LOCK_EX);
}

void ReleaseLock()
{
    close(heldLock);
    heldLock = -1;
}

TEST_F(MenuChangeTest, ASaveWaitsForTheLockWithABoxAndEscapeGivesUp)
{
    const std::string folder = directory;
    const std::string menu = HostFile("MAIN.MNU");
    struct Case
    {
        const char* what;
        std::function<void()> after;   // the script after the title is typed
        bool box;                      // the run ends while the box shows
        std::string title;             // on disk afterwards; empty: the old one
    };
    const Case cases[] = {
        {"the script ends during the wait", [] {}, true, ""},
        {"the other shell lets go", [this] { host.Pause(1000).Do(ReleaseLock); }, false, "Main New"},
        {"Escape gives up", [this] { host.Pause(1000).Keys("{Esc}").Pause(200).Do(ReleaseLock); }, false, ""},
        {"keys typed during the wait act after it",
         [this] { host.Pause(1000).Keys("{F1} Two{Enter}").Pause(200).Do(ReleaseLock); }, false, "Main New Two"},
        {"keys typed before Escape act after it",
         [this] { host.Pause(1000).Keys("{F1} Two{Enter}{Esc}").Pause(200).Do(ReleaseLock); }, false, "Main Two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteHostFile(directory + "/MAIN.MNU", menu);
        NewHost();
        host.Do([folder] { HoldLock(folder); });
        host.Type("{F3}{F3}{F1} New{Enter}");
        c.after();
        const ProgramRun run = RunShellWith({"MAIN"});
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode);
        EXPECT_EQ(run.screen.Text(11, 21, 58) == lockWaitMessage.View(), c.box) << run.screen.Text(11);
        EXPECT_EQ(run.screen.Text(13, 21, 58) == lockEscapeMessage.View(), c.box);
        if (!c.box) {
            EXPECT_EQ(run.screen.Text(17, 3, 47), Padded(c.title.empty() ? "Main" : c.title))
                << "the panel shows the title on disk";
        }
        const std::string record = c.title.empty() ? menu.substr(0, 50) : MenuRecordBytes(Padded(c.title), 0);
        EXPECT_EQ(HostFile("MAIN.MNU").substr(0, 50), record);
        EXPECT_EQ(HostFile("MAIN.MNU").substr(50), menu.substr(50));
    }
}

}   // namespace

namespace
{

// Another shell decided its change and stopped while putting it in place,
// holding the lock: this one browses, opens the panel and the process editor
// and launches as if it were in place; only its own save waits, with the box,
// and Escape there gives up at once.
TEST_F(MenuChangeTest, AShellStoppedInItsDecidedChangeHaltsNoReader)
{
    StoreBytes store;
    const std::int32_t alpha = store.Add({" alpha decided"});
    const std::int32_t bravo = store.Add({" bravo decided"});
    const std::string before = HostFile("MAIN.MNU");
    const std::string folder = directory;
    struct Case
    {
        const char* keys;
        int exitCode;
        std::string panelTitle;   // row 17 at the end; empty: not the panel
        std::string batch;        // in RN.BAT; empty: none written
    };
    const Case cases[] = {
        {"{Down}{F3}{F3}{Down}{Up}{F3}{Esc}", scriptUsedUpExitCode, "Main Decided", ""},
        {"{F3}{F3}{F1} X{Enter}|{Esc}", scriptUsedUpExitCode, "Main Decided", ""},
        {"{Down}{Up}{Enter}", 0, "", "\r\n alpha decided\r\n"},
        // Decided at '#', once the panel shows: after the box it shows the
        // change at once, not at the next key.
        {"{F3}{F3}#{F1} X{Enter}|{Esc}", scriptUsedUpExitCode, "Main Decided", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        std::filesystem::remove_all(directory + "/.qbk-change");
        std::filesystem::remove(directory + "/RN.BAT");
        const std::string staging = directory + "/.qbk-change";
        const std::string menuBytes = MenuFileBytes("Main Decided", {{"Alpha", alpha}, {"Bravo", bravo}});
        const std::string storeBytes = store.bytes;
        // Written as the other shell writes them: this shell's reading stays
        // what it read.
        const auto Decide = [staging, menuBytes, storeBytes] {
            std::filesystem::create_directory(staging);
            std::ofstream(staging + "/S1", std::ios::binary) << menuBytes;
            std::ofstream(staging + "/S2", std::ios::binary) << storeBytes;
            std::ofstream(staging + "/COMMIT", std::ios::binary)
                << RecordText({{'P', "S1", "MAIN.MNU"}, {'P', "S2", "QBK72.DAT"}});
        };
        NewHost();
        std::string keys = c.keys;
        const std::size_t decided = keys.find('#');
        if (decided == std::string::npos) {
            Decide();
        } else {
            host.Type(keys.substr(0, decided)).Do(Decide);
            keys = keys.substr(decided + 1);
        }
        const std::size_t cut = keys.find('|');
        host.Type(keys.substr(0, cut));
        if (cut != std::string::npos)
            host.Pause(1000).Type(keys.substr(cut + 1));
        const ProgramRun run = Run([folder] {
            // Held from before the start, so the start-up cannot finish the
            // change either; a shell that waited for it would be ended here.
            HoldLock(folder);
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::minutes(2));
                _exit(97);
            }).detach();
            std::string word = "qbkshell";
            std::string menu = "MAIN";
            char* argv[] = {word.data(), menu.data()};
            SetCommandLine(2, argv);
            RunShell();
        });
        EXPECT_EQ(run.exitCode, c.exitCode) << run.screen.Text(11);
        EXPECT_NE(run.screen.Text(11, 21, 58), lockWaitMessage.View());
        if (!c.panelTitle.empty()) {
            EXPECT_EQ(run.screen.Text(17, 3, 47), Padded(c.panelTitle));
        }
        if (!c.batch.empty()) {
            EXPECT_NE(HostFile("RN.BAT").find(c.batch), std::string::npos) << HostFile("RN.BAT");
        }
        EXPECT_EQ(HostFile("MAIN.MNU"), before) << "the stopped shell's change is its own to put in place";
    }
}

TEST_F(MenuChangeTest, StepToAMenuAnotherShellRemovedShowsOneThatIsThere)
{
    for (const char* keys : {"|+", "|-", "{F3}|+"}) {
        SCOPED_TRACE(keys);
        WriteMenu("OTHER", "Other", {});
        NewHost();
        // Once the shell has read its catalogue.
        host.Pause(startUpMs);
        DirectorySnapshot otherAlone;
        const ProgramRun run = RunWithOtherShell(
            keys, [](DirectorySnapshot& files) { files.erase("OTHER.MNU"); }, otherAlone);
        EXPECT_EQ(run.exitCode, scriptUsedUpExitCode) << "not stopped";
        const std::string screen = [&] {
            std::string text;
            for (int row = 1; row <= 25; ++row)
                text += run.screen.Text(row) + "\n";
            return text;
        }();
        EXPECT_NE(screen.find("Main"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("OTHER"), std::string::npos) << screen;
    }
}

}   // namespace
