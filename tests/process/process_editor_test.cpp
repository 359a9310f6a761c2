// The process editor as a user works it through the scripted host: its screen
// and panel, picking programs and typing commands, the limits of the step list,
// leaving with and without saving, and what a save appends to the store.
#include "process/process_editor.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "menus/catalogue.h"
#include "menus/menu_file.h"
#include "process/editor_fixture.h"
#include "screens/command_tokens.h"
#include "support/menu_bytes.h"

namespace
{

// Cuts blanks at the end alone. Leading blanks stay, because the panel puts one before each line
// and a typed command brings another, so "  dir" and " dir" are different results.
std::string Trimmed(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// A test calls StartIn first, since Store and MenuFile read through the menuHost it sets. It then
// queues keys, clicks and callbacks on host, and EditProcess plays them. Expectations after that
// call read the screen, the shared state and the files as the editor left them, while what is
// visible midway has to be captured by a queued callback.
class ProcessEditorTest : public EditorTest
{
protected:
    // MAIN.MNU in the menu directory (C:\ or a directory below it, which is
    // then current), its first entry's process stored there, and the menu loaded.
    void StartIn(const std::string& menuDir, const std::vector<std::string>& process, bool reload = true,
                 const std::string& description = "Word Processing")
    {
        menuHost = Host(menuDir);
        std::filesystem::create_directories(menuHost);
        StoreBytes store;
        // This record takes up the start of the store, so the process under test gets a later
        // offset and a read from the start of the file would show the wrong steps.
        store.Add({"C:", "CD \\"});
        const std::int32_t offset = store.Add(process, reload);
        ::WriteHostFile(menuHost + "/QBK72.DAT", store.bytes);
        ::WriteHostFile(menuHost + "/MAIN.MNU", MenuFileBytes("Main", {{description, offset}, {"Other", 0}}));
        // "C" has nothing after its second character and becomes C:\, while "C/MENUS" becomes
        // C:\MENUS. Just the first slash is converted, so a path two levels deep would keep a
        // forward slash.
        const std::string dos = "C:\\" + (menuDir.size() > 2 ? menuDir.substr(2) : std::string());
        // A failed ASSERT returns from StartIn alone. The calling test carries on, without a
        // loaded menu.
        ASSERT_EQ(TryChangeDirectory(Text(dos)), 0);
        ScanMenuCatalogue();
        LoadMenu(CurrentMenuName());
    }

    // Reads the file afresh at each call, so a copy taken before EditProcess can be compared with
    // one taken after it.
    std::string Store() const { return ::ReadHostFile(menuHost + "/QBK72.DAT"); }
    std::string MenuFile() const { return ::ReadHostFile(menuHost + "/MAIN.MNU"); }

    // The panel's lines, from row 6 down to its last written one.
    std::vector<std::string> Panel() const
    {
        std::vector<std::string> lines;
        for (int row = 6; row <= 21; ++row)
            lines.push_back(Trimmed(ScreenText(row, 49, 77)));
        // Blank rows are dropped from the end alone. One between two written lines stays as an
        // empty string, so the index of a line plus 6 is still its screen row.
        while (!lines.empty() && lines.back().empty())
            lines.pop_back();
        return lines;
    }

    // Left untrimmed: the 24 columns hold the title with the blank on either side of it, and the
    // expected strings include both.
    std::string PanelTitle() const { return ScreenText(2, 50, 73); }

    // Reads the panel while the editor waits for the next key.
    void CapturePanel(std::vector<std::string>& panel)
    {
        // The callback runs later, inside EditProcess, and keeps a reference. The vector must
        // therefore outlive that call, and it is still empty until then.
        host.Pause(700).Do([this, &panel] { panel = Panel(); });
    }

    // Host path of the menu directory without a trailing slash, empty until StartIn has run.
    std::string menuHost;
};

using Lines = std::vector<std::string>;

// The processOffset of entry n of a menu file.
std::int32_t LittleEndianOffset(const std::string& menu, int entry)
{
    std::uint32_t value = 0;
    // Goes from the highest byte down to the lowest. For entry 1 these are bytes 99 down to 96,
    // and 10 02 00 00 in file order gives 0x210, or 528. The cast to an unsigned byte matters
    // where char is signed: a byte of 0x80 or more would otherwise extend its sign over the bits
    // already gathered.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(menu[static_cast<std::size_t>(entry * 50 + 46 + i)]);
    return static_cast<std::int32_t>(value);
}

// A row of the screen as columns 1..79 with texts put at their columns.
std::string RowWith(std::string row, const std::vector<std::pair<int, std::string>>& texts)
{
    // Replaces as many characters as the text has, so the row keeps its length as long as the text
    // fits. A six-character button at column 13 fills indexes 12 to 17. A text running past the
    // end would lengthen the row, and a start beyond the end throws.
    for (const auto& [column, text] : texts)
        row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    return row;
}

// ---- The screen ----

TEST_F(ProcessEditorTest, StartsAtTheRootOfTheCurrentDriveWithTheStoredProcessBeside)
{
    MakeDirectory("C/UTIL");
    // The description is longer than one panel row of 29 characters, and passing false for reload
    // accounts for the panel's last line, "Don't Reload QBK".
    StartIn("C/MENUS", {"C:", "CD \\UTIL", "EDIT.COM README.TXT", " DIR"}, false,
            "Word Processing And Desktop Publishing 1994");
    host.Keys("{Escape}");
    EditProcess(1);

    EXPECT_EQ(ScreenText(2, 2, 19), "Directory of  C:\\ ");
    // C:\MENUS is current at this point, yet the listing is that of C:\.
    EXPECT_EQ(ListedNames(), (Names{"MENUS", "UTIL"}));
    EXPECT_EQ(ListingRow(1).substr(0, 10), " MENUS    ");
    EXPECT_EQ(PanelTitle(), " Old Execution Process: ");
    // ScreenAttr takes the column first and then the row, the reverse of ScreenText. 0x1E is
    // yellow on blue.
    EXPECT_EQ(ScreenAttr(50, 2), 0x1E);
    // The text breaks after exactly 29 characters, columns 50 to 78, even in the middle of a word.
    EXPECT_EQ(ScreenText(4, 50, 78), "Word Processing And Desktop P");
    EXPECT_EQ(Trimmed(ScreenText(5, 50, 78)), "ublishing 1994");
    // The panel puts one blank before a stored line, so " DIR", which already starts with one,
    // appears with two.
    EXPECT_EQ(Panel(), (Lines{" C:", " CD \\UTIL", " EDIT.COM README.TXT", "  DIR", " Don't Reload QBK"}));
    EXPECT_EQ(ScreenAttr(49, 6), 0x17);

    // Some literals are split after \xAF because a hex escape takes in every hex digit that
    // follows. The E of Enter, F of Forget, D of Drive and Dos, and A of All-Files would become
    // part of the number. Quit and Save need no split.
    const std::string buttons = RowWith(std::string(79, ' '), {{1, "\xBA\xDB\xAFQuit\xAE"},
                                                               {13, "\xAFSave\xAE"},
                                                               {23, "\xAF"
                                                                    "Enter\xAE"},
                                                               {34, "\xAF"
                                                                    "Forget\xAE"},
                                                               {46, "\xAF"
                                                                    "Drive\xAE"},
                                                               {57, "\xAF"
                                                                    "All-Files\xAE"},
                                                               {72, "\xAF"
                                                                    "Dos?\xAE"},
                                                               {79, "\xBA"}});
    EXPECT_EQ(ScreenText(24, 1, 79), buttons);
    EXPECT_EQ(ScreenText(23, 54, 78), " \xAF"
                                      "Help\xAE    \xAF"
                                      "Auto-Reload\xAE ");
    EXPECT_EQ(ScreenAttr(13, 24), 0x1E);
    EXPECT_EQ(ScreenText(4, 2, 2), "\x18");
    EXPECT_EQ(ScreenText(22, 2, 2), "\x19");

    EXPECT_EQ(shared.commandToken, noSaveToken);
    // Browsing began at the root, but the menu directory is the current one again after leaving.
    EXPECT_EQ(GetDirectory(0), Text("C:\\MENUS"));
    EXPECT_FALSE(shared.allFiles);
}

TEST_F(ProcessEditorTest, TheHelpPageShowsTheEditorsKeysAndGivesTheEditorBack)
{
    StartIn("C", {"CD\\"});
    std::vector<std::string> page;
    // Rows 3 to 23 give 21 lines, so page[n] is screen row n + 3.
    host.Keys("{F1}").Pause(700).Do([&] {
        for (int row = 3; row <= 23; ++row)
            page.push_back(Trimmed(ScreenText(row, 5, 78)));
    });
    // The first Escape closes the help page and the second quits the editor. The panel title found
    // afterwards shows that the editor's screen was put back in between.
    host.Keys("{Escape}").Pause(700).Keys("{Escape}");
    EditProcess(1);

    ASSERT_EQ(page.size(), 21u);
    EXPECT_EQ(page[0], " Help Mode:");
    EXPECT_EQ(page[2], "  Special Keys:         Mouse:  Functions:");
    EXPECT_EQ(page[4], "             F1         \xAF"
                       "Help\xAE  Help Mode.");
    EXPECT_EQ(page[10], "             F7  \xAF"
                        "Auto-Reload\xAE  Toggle Auto-Reload.");
    EXPECT_EQ(page[12], "         Escape         \xAFQuit\xAE  Leave Edit Exec (No Changes).");
    EXPECT_EQ(page[13], "          Enter        \xAF"
                        "Enter\xAE  Put A Program In The Exec.");
    EXPECT_EQ(page[14], "                 Or Change Directorys.");
    EXPECT_EQ(page[16], "              -   Scroll Bar \x18  Load Last Menu.");
    EXPECT_EQ(page[20], "                   Left Button  Move Highlight Bar.");
    EXPECT_EQ(PanelTitle(), " Old Execution Process: ");
    EXPECT_EQ(shared.commandToken, noSaveToken);
}

TEST_F(ProcessEditorTest, AStoreThatCannotBeOpenedLeavesThePanelEmptyAndReloadOn)
{
    // The stored process says not to reload, so the true expected at the end cannot have come from
    // it.
    StartIn("C", {"CD\\"}, false);
    std::filesystem::remove(menuHost + "/QBK72.DAT");
    host.Keys("{Escape}");
    EditProcess(1);
    EXPECT_EQ(Panel(), Lines{});
    EXPECT_TRUE(processEditor.reload);
}

// ---- Steps ----

TEST_F(ProcessEditorTest, PicksAndTypedCommandsKeepTheCaseTheyWereTypedIn)
{
    MakeFile("C/TOOL.EXE");
    MakeFile("C/CHECK.BAT");
    StartIn("C", {"CD\\"});
    std::vector<std::string> panel;
    // One Down reaches CHECK.BAT, so the EXE is listed ahead of it. The blanks around readme.txt
    // are dropped from the parameters.
    host.Type("{Down}{Enter}  readme.txt {Enter}{F6}ls -l{Enter}");
    CapturePanel(panel);
    host.Keys("{Escape}");
    EditProcess(1);

    // Both steps belong to C:\, so the drive and CD lines appear once, ahead of the first. The
    // typed command has an empty program, and the blank between program and parameters still
    // precedes it.
    EXPECT_EQ(panel, (Lines{" C:", " CD \\", " CALL CHECK.BAT readme.txt", "  ls -l"}));
    // Steps are numbered from 1. The ASSERT stops the test before the elements below are read if
    // the count is wrong.
    ASSERT_EQ(processEditor.stepCount, 2);
    EXPECT_EQ(processEditor.steps[1].dir, Text("C:\\"));
    // A batch file gets CALL in front. In DOS, a batch file started from another one without CALL
    // does not return to it.
    EXPECT_EQ(processEditor.steps[1].program, Text("CALL CHECK.BAT"));
    EXPECT_EQ(processEditor.steps[1].parameters, Text("readme.txt"));
    EXPECT_EQ(processEditor.steps[2].program, Text());
    EXPECT_EQ(processEditor.steps[2].parameters, Text("ls -l"));
    EXPECT_EQ(PanelTitle(), " New Execution Process: ");
}

TEST_F(ProcessEditorTest, EscapeAtTheParametersStillAddsTheProgramButAnEmptyOrCancelledCommandAddsNothing)
{
    MakeFile("C/TOOL.EXE");
    StartIn("C", {"CD\\"});
    const std::string storeBefore = Store();
    std::vector<std::string> prompt;
    // Captured while the prompt is open, as it is gone once EditProcess returns. 112 is 0x70, dark
    // on light for the question, and 7 is light on dark for the input field.
    host.Type("{Enter}/p").Pause(300).Do([&] {
        prompt = {ScreenText(11, 21, 58), ScreenText(14, 21, 58)};
        prompt.push_back(std::to_string(ScreenAttr(22, 11)) + " " + std::to_string(ScreenAttr(22, 14)));
    });
    // Four prompts end here: Escape at the parameters, Enter on an empty command, Enter on blanks
    // alone, and Escape after typing dir. The first one alone leaves a step.
    host.Type("{Escape}{F6}{Enter}{F6}   {Enter}{F6}dir{Escape}{F2}");
    EditProcess(1);

    EXPECT_EQ(prompt, (Lines{"  Please Enter the Command Line:      ", "/p" + std::string(36, ' '), "112 7"}));
    EXPECT_EQ(shared.commandToken, Text());
    ASSERT_EQ(processEditor.stepCount, 1);
    // Lines in the store end with \x01, and a line holding \x02 closes the process. The blank
    // after TOOL.EXE stays even though its parameters are empty.
    EXPECT_EQ(Store(), storeBefore + "C:\x01"
                                     "CD \\\x01TOOL.EXE \x01\x02\x01");
}

TEST_F(ProcessEditorTest, AFileThatIsNotAProgramBeepsAndAddsNothing)
{
    MakeFile("C/TOOL.EXE");
    MakeFile("C/NOTES.TXT");
    StartIn("C", {"CD\\"});
    std::vector<Names> listed;
    // F5 turns the listing of all files on, and the later F5 turns it off again. NOTES.TXT can be
    // highlighted only in between.
    host.Type("{F5}").Pause(300).Do([&] { listed.push_back(ListedNames()); });
    host.Type("{Down}{Enter}").Pause(700).Do([&] { listed.push_back(ListedNames()); });
    host.Type("{F5}").Pause(300).Do([&] { listed.push_back(ListedNames()); });
    host.Keys("{Escape}");
    EditProcess(1);

    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0], (Names{"MAIN.MNU", "NOTES.TXT", "QBK72.DAT", "TOOL.EXE"}));
    EXPECT_EQ(listed[2], (Names{"TOOL.EXE"}));
    EXPECT_EQ(BeepCount(), 1);
    EXPECT_EQ(processEditor.stepCount, 0);
    EXPECT_FALSE(shared.allFiles);
}

TEST_F(ProcessEditorTest, WithAHundredStepsNothingIsAddedButDirectoriesAreStillEntered)
{
    MakeDirectory("C/SUB");
    MakeFile("C/TOOL.EXE");
    StartIn("C", {"CD\\"});
    std::string keys;
    // Fills the step list to its limit, each round opening the prompt, typing x and confirming.
    for (int i = 1; i <= maxProcessSteps; ++i)
        keys += "{F6}x{Enter}";
    host.Type(keys);
    // »Enter« on the program and »Dos?« ask nothing; the "y" would be typed into a prompt.
    host.Type("{Down}{Enter}{F6}y{Up}{Enter}{F2}");
    EditProcess(1);

    EXPECT_EQ(processEditor.stepCount, maxProcessSteps);
    EXPECT_EQ(browser.browseDir, Text("C:\\SUB"));
    // Reaching the limit is silent, unlike picking a file that is not a program.
    EXPECT_EQ(BeepCount(), 0);
    std::string expected = "C:\x01"
                           "CD \\\x01";
    for (int i = 1; i <= maxProcessSteps; ++i)
        expected += " x\x01";
    expected += "\x02\x01";
    const std::string store = Store();
    // The sizes are unsigned, so with a store shorter than the expected text the subtraction below
    // would wrap round and substr would throw.
    ASSERT_GE(store.size(), expected.size());
    EXPECT_EQ(store.substr(store.size() - expected.size()), expected);
}

TEST_F(ProcessEditorTest, ForgetDropsTheLastStepAndBeepsWhenThereIsNone)
{
    StartIn("C", {"CD \\GAMES"});
    std::vector<std::string> panel;
    // Two steps are made and one forgotten, leaving dir. The second F3 empties the list and the
    // third finds nothing to drop, which gives the single beep.
    host.Type("{F6}dir{Enter}{F6}cls{Enter}{F3}");
    CapturePanel(panel);
    // CapturePanel assigns the whole vector, so the title has to be appended by a later callback
    // or it would be overwritten.
    host.Type("{F3}").Pause(100).Do([&] { panel.push_back(PanelTitle()); });
    host.Type("{F3}").Pause(700).Keys("{Escape}");
    EditProcess(1);

    EXPECT_EQ(panel, (Lines{" C:", " CD \\", "  dir", " Old Execution Process: "}));
    // With the last step gone, the panel shows the stored process again.
    EXPECT_EQ(Panel(), (Lines{" CD \\GAMES"}));
    EXPECT_EQ(BeepCount(), 1);
}

// ---- Leaving ----

TEST_F(ProcessEditorTest, OnlyASaveWithStepsStoresAndOnlyQuitLeavesNoSave)
{
    MakeFile("C/TOOL.EXE");
    struct Case
    {
        const char* what;
        const char* keys;
        bool stored;
        const char* token;
    };
    const Case cases[] = {
        {"save without steps", "{F2}", false, ""},
        {"quit with steps", "{F6}dir{Enter}{Escape}", false, "NoSave"},
        {"save with steps", "{F6}dir{Enter}{F2}", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes the store and the menu file anew, so a case does not start from what the one
        // before it saved.
        StartIn("C", {"CD\\"});
        const std::string storeBefore = Store();
        const std::string menuBefore = MenuFile();
        host.Type(c.keys);
        EditProcess(1);
        EXPECT_EQ(shared.commandToken, Text(c.token));
        EXPECT_EQ(Store() != storeBefore, c.stored);
        // A save changes the menu file too, because the entry's offset is pointed at the newly
        // appended process.
        EXPECT_EQ(MenuFile() != menuBefore, c.stored);
        NewHost();
    }
}

TEST_F(ProcessEditorTest, AutoReloadFollowsTheStoredProcessUntilThereIsAStep)
{
    StartIn("C", {"CD\\"});
    std::vector<std::string> noSteps, withSteps, toggledBack;
    // With no steps yet, F7 leaves no mark: the panel stays as it was, and the first F7 after the
    // step still switches reloading off. The last of the three presses made with a step leaves it
    // off for the save.
    host.Type("{F7}");
    CapturePanel(noSteps);
    host.Type("{F6}dir{Enter}{F7}");
    CapturePanel(withSteps);
    host.Type("{F7}");
    CapturePanel(toggledBack);
    host.Type("{F7}{F2}");
    EditProcess(1);

    EXPECT_EQ(noSteps, (Lines{" CD\\"}));
    EXPECT_EQ(withSteps, (Lines{" C:", " CD \\", "  dir", " Don't Reload QBK"}));
    EXPECT_EQ(toggledBack, (Lines{" C:", " CD \\", "  dir"}));
    const std::string store = Store();
    // Nine bytes: four for " dir" and five for the marks. The line holding \x04 is the stored form
    // of "Don't Reload QBK".
    EXPECT_EQ(store.substr(store.size() - 9), " dir\x01\x04\x01\x02\x01");
}

TEST_F(ProcessEditorTest, MinusAndPlusDoNothing)
{
    MakeFile("C/TOOL.EXE");
    StartIn("C", {"CD\\"});
    std::string before, after;
    host.Pause(700).Do([&] { before = ScreenRow(2) + ScreenRow(4) + ScreenRow(6) + ScreenRow(24); });
    host.Type("-+");
    host.Pause(700).Do([&] { after = ScreenRow(2) + ScreenRow(4) + ScreenRow(6) + ScreenRow(24); });
    host.Keys("{F2}");
    EditProcess(1);

    // If the callbacks had not run, both strings would be empty and the comparison below would
    // pass without having compared a screen.
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(after, before);
    EXPECT_EQ(processEditor.stepCount, 0);
    EXPECT_EQ(shared.commandToken, Text());
}

TEST_F(ProcessEditorTest, LeavingAfterBrowsingAnotherDriveMakesTheMenuDirectoryCurrentAgain)
{
    MakeDirectory("D/SUB");
    StartIn("C/MENUS", {"CD\\"});
    host.Type("{F4}d").Pause(300).Type("{Enter}").Pause(300).Keys("{Escape}");
    EditProcess(1);

    EXPECT_EQ(browser.browseDir, Text("D:\\SUB"));
    EXPECT_EQ(GetDirectory(0), Text("C:\\MENUS"));
    // Drive numbers follow DOS: 0 is the current drive, 1 is A:, and so 4 is D:.
    EXPECT_EQ(GetDirectory(4), Text("D:\\SUB")) << "a drive visited keeps the browser's directory";
}

TEST_F(ProcessEditorTest, SaveAppendsTheLinesOfTwoStepsInTwoDirectories)
{
    MakeDirectory("C/UTIL");
    MakeFile("C/TOOL.EXE");
    StartIn("C", {"CD\\"});
    const std::string storeBefore = Store();
    // The bar starts on UTIL, the directory, so Down reaches TOOL.EXE. The Up in the next line
    // goes back to enter UTIL before the second step is made.
    host.Type("{Down}{Enter}a B{Enter}").Pause(300);
    host.Type("{Up}{Enter}").Pause(300);
    host.Type("{F6}dir /w{Enter}{F7}{F2}");
    EditProcess(1);

    // The second step lies on the same drive, so it gets a CD line but no second "C:". The earlier
    // contents stay in front unchanged.
    EXPECT_EQ(Store(), storeBefore + "C:\x01"
                                     "CD \\\x01TOOL.EXE a B\x01"
                                     "CD \\UTIL\x01 dir /w\x01\x04\x01\x02\x01");
    // The new process begins where the store used to end, so its offset equals the old size.
    EXPECT_EQ(LittleEndianOffset(MenuFile(), 1), static_cast<std::int32_t>(storeBefore.size()));
    EXPECT_EQ(GetDirectory(0), Text("C:\\"));
}

// The alias a saved process names stays its program's: a neighbour that comes
// later and sorts before it takes the next number, so the entry still runs
// what was picked. An editor left unsaved keeps nothing.
TEST_F(ProcessEditorTest, ASavedAliasKeepsNamingThePickedProgramAfterANeighbourAppears)
{
    MakeFile("C/Long Program Name.exe", "picked");
    struct Case
    {
        const char* what;
        const char* keys;
        bool kept;
    };
    const Case cases[] = {
        {"quit", "{Down}{Enter}{Enter}{Escape}", false},
        {"save", "{Down}{Enter}{Enter}{F2}", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The neighbour made in the previous round must be gone before the pick, or it would
        // already hold the first alias. Removing a file that does not exist is no error here.
        std::filesystem::remove(Host("C/Long Program Aaa.exe"));
        StartIn("C/MENUS", {"CD\\"});
        // Comes after StartIn, which makes C:\MENUS current. The table is looked for in that
        // directory below.
        UseAliasTableHere();
        host.Type(c.keys);
        EditProcess(1);
        ASSERT_EQ(std::filesystem::exists(Host("C/MENUS/QBKNAMES.DAT")), c.kept);
        EXPECT_EQ(Store().find("LONGPR~1.EXE") != std::string::npos, c.kept);

        // Added only after the editor has closed. "Aaa" sorts before "Name", so without a kept
        // table LONGPR~1.EXE now means this file, and with one it still means the picked program.
        MakeFile("C/Long Program Aaa.exe", "neighbour");
        std::string hostPath;
        ASSERT_TRUE(FindRegularHostFile(Text("C:\\LONGPR~1.EXE"), hostPath));
        EXPECT_EQ(hostPath.substr(hostPath.rfind('/') + 1), c.kept ? "Long Program Name.exe" : "Long Program Aaa.exe");
        NewHost();
    }
}

TEST_F(ProcessEditorTest, ADirectoryThatVanishedBeepsAndTheStepsMadeSoFarAreSaved)
{
    MakeDirectory("C/GONE");
    StartIn("C", {"CD\\"});
    // The directory is removed after it was listed, so the bar still stands on GONE when Enter is
    // pressed.
    host.Type("{F6}echo kept{Enter}").Pause(300).Do([&] { std::filesystem::remove_all(Host("C/GONE")); });
    host.Type("{Enter}").Pause(700).Keys("{F2}");
    EditProcess(1);

    EXPECT_EQ(BeepCount(), 1);
    EXPECT_EQ(browser.browseDir, Text("C:\\"));
    const std::string store = Store();
    // Thirteen bytes: ten for " echo kept" and three for the closing marks.
    EXPECT_EQ(store.substr(store.size() - 13), " echo kept\x01\x02\x01");
}

// ---- The mouse ----

TEST_F(ProcessEditorTest, AClickMovesTheBarADragFollowsAndTheArrowsStep)
{
    for (const char* name : {"A.EXE", "B.EXE", "C.EXE", "D.EXE", "E.EXE", "F.EXE", "G.EXE"})
        MakeFile(std::string("C/") + name);
    StartIn("C", {"CD\\"});
    std::vector<int> rows;
    const auto noteRow = [&] { rows.push_back(browser.cursorRow); };
    host.Pause(300).Click(10, 7).Pause(300).Do(noteRow);
    // The button goes down on row 5 and stays down through rows 6 and 8, so the bar has to follow
    // the pointer until the release.
    host.MouseTo(10, 5).Buttons(1).Pause(300).MouseTo(10, 6).Pause(300).MouseTo(10, 8).Pause(300).Buttons(0);
    host.Pause(300).Do(noteRow);
    // A held arrow repeats at the click delay's pace, to the end of the listing.
    host.MouseTo(2, 22).Buttons(1).Pause(1000).Buttons(0).Pause(300).Do(noteRow);
    host.MouseTo(2, 4).Buttons(1).Pause(1000).Buttons(0).Pause(300).Do(noteRow);
    host.Click(30, 20).Pause(300).Do(noteRow);   // below the last entry
    host.Click(14, 24);                          // »Save«
    EditProcess(1);

    // Entry 1 is on screen row 4, so cursorRow is the screen row less 3: the click on row 7 gives
    // 4 and the drag to row 8 gives 5. The held arrows then run to entry 7 and back to 1, and the
    // click on row 20 changes nothing.
    EXPECT_EQ(rows, (std::vector<int>{4, 5, 7, 1, 1}));
    EXPECT_EQ(processEditor.stepCount, 0) << "a click does not pick";
    EXPECT_EQ(shared.commandToken, Text());
    EXPECT_EQ(ScreenAttr(5, 4), 0x70);
    EXPECT_EQ(ScreenAttr(5, 8), 0x07);
}

// A held arrow of the listing steps once at the press, again 400 ms later,
// then every click delay (30 ms) while the button stays down.
TEST_F(ProcessEditorTest, AHeldArrowOfTheListingStepsAtAPaceAHandCanFollow)
{
    // Numbers from 101 to 160 have three digits throughout, so name order is number order. Sixty
    // entries leave room beyond the 56 that the longest hold reaches.
    for (int n = 1; n <= 60; ++n)
        MakeFile("C/F" + std::to_string(100 + n) + ".EXE");
    struct Case
    {
        const char* name;
        int holdMs;
        int highlighted;
    };
    // The bar starts on 1 and the press moves it to 2. In a second, repeats fall at 400, 430 and
    // so on to 970 ms, which is 20 more and gives 22. In two seconds they run to 1990 ms, 54
    // repeats, giving 56. At 390 ms none is due yet.
    constexpr Case cases[] = {
        {"a click", 50, 2},
        {"held short of the first repeat", 390, 2},
        {"held for a second", 1000, 22},
        {"held for two seconds", 2000, 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewHost();
        StartIn("C", {"CD\\"});
        // No case expects 0, so a callback that did not run shows up as a failure.
        int highlighted = 0;
        host.Pause(300).MouseTo(2, 22).Buttons(1).Pause(c.holdMs).Buttons(0).Pause(300);
        // Taken as an index into the listing, since 56 is more than the rows between the two
        // arrows and the listing has to scroll.
        host.Do([&] { highlighted = HighlightedIndex(); }).Keys("{Esc}");
        EditProcess(1);
        EXPECT_EQ(highlighted, c.highlighted);
    }
}

}   // namespace
