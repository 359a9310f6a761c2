// Changing menus as a user does it, through the real starter and shell in a
// pseudo-terminal: a menu added, entries added, moved and deleted, the moved one
// launched from its new menu; then the shell killed in the middle of a
// compaction, and a restart that finds every entry as it was before or after.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/change_check.h"
#include "support/menu_directory.h"
#include "support/pty_terminal.h"

namespace
{

class ChangeEndToEnd : public MenuDirectoryTest
{
protected:
    ChangeEndToEnd() : MenuDirectoryTest("/tmp/qbk-change-e2e-XXXXXX") {}

    bool Start(PtyTerminal& terminal)
    {
        PtyOptions options;
        options.colorTerm = "truecolor";
        options.workingDirectory = directory;
        options.environment.push_back("QBK_DRIVES=C=" + directory);
        return terminal.Start(ProgramPath("qbk"), {"MAIN"}, options);
    }

    static bool RowHas(const PtyTerminal& terminal, int row, const std::string& text)
    {
        return terminal.RowText(row).find(text) != std::string::npos;
    }

    // The shell that qbk started: its only child.
    static int ShellPid(int starterPid)
    {
        std::ifstream children("/proc/" + std::to_string(starterPid) + "/task/" + std::to_string(starterPid) +
                               "/children");
        int pid = 0;
        children >> pid;
        return pid;
    }
};

TEST_F(ChangeEndToEnd, AddMoveDeleteAndLaunchTheMovedEntryFromItsNewMenu)
{
    StoreBytes store;
    WriteMenu("MAIN", "Main", {{"Apple", store.Add({" true"})}});
    WriteStore(store);
    PtyTerminal terminal;
    ASSERT_TRUE(Start(terminal));
    ASSERT_TRUE(terminal.WaitForText("Menu Title:  Main")) << terminal.ScreenText();
    terminal.Write(TerminalKey("F3"));
    ASSERT_TRUE(terminal.WaitForText("EDITING MODE")) << terminal.ScreenText();
    terminal.Write(TerminalKey("F3"));
    ASSERT_TRUE(terminal.WaitForText("F1 - Edit Menu Title.")) << terminal.ScreenText();

    // F4: a new menu, current at once, without entries.
    terminal.Write(TerminalKey("F4"));
    ASSERT_TRUE(terminal.WaitForText("New Menu's Name:")) << terminal.ScreenText();
    terminal.Write("games");
    terminal.Write(TerminalKey("Enter"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return RowHas(terminal, 17, "New Menu; No Title; GAMES"); }))
        << terminal.ScreenText();

    // F5 twice: one entry with a typed command saved in the process editor,
    // one left with the default process.
    terminal.Write(TerminalKey("F5"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.CursorRow() == 20; })) << terminal.ScreenText();
    terminal.Write("Zork");
    terminal.Write(TerminalKey("Enter"));
    ASSERT_TRUE(terminal.WaitForText("Save")) << terminal.ScreenText();
    terminal.Write(TerminalKey("F6"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.CursorRow() != 20; })) << terminal.ScreenText();
    terminal.Write("touch ZORK.TXT");
    terminal.Write(TerminalKey("Enter"));
    ASSERT_TRUE(terminal.WaitForText("touch ZORK.TXT")) << terminal.ScreenText();
    terminal.Write(TerminalKey("F2"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return RowHas(terminal, 20, "1- Zork"); })) << terminal.ScreenText();
    terminal.Write(TerminalKey("F5"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.CursorRow() == 20; })) << terminal.ScreenText();
    terminal.Write("Abc");
    terminal.Write(TerminalKey("Enter"));
    ASSERT_TRUE(terminal.WaitForText("Save")) << terminal.ScreenText();
    terminal.Write(TerminalKey("Esc"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return RowHas(terminal, 20, "1- Abc"); })) << terminal.ScreenText();

    // Tag Zork in editing mode and move it into MAIN with F7.
    terminal.Write(TerminalKey("Esc"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return RowHas(terminal, 5, "2- Zork"); })) << terminal.ScreenText();
    terminal.Write(TerminalKey("Down") + TerminalKey("Ctrl-t"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.Cell(8, 5).character == U'♦'; })) << terminal.ScreenText();
    terminal.Write(TerminalKey("F3"));
    ASSERT_TRUE(terminal.WaitForText("F1 - Edit Menu Title.")) << terminal.ScreenText();
    terminal.Write(TerminalKey("F7"));
    ASSERT_TRUE(terminal.WaitForText("Move To Menu's Named:")) << terminal.ScreenText();
    terminal.Write("main");
    terminal.Write(TerminalKey("Enter"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return RowHas(terminal, 17, "Main") && RowHas(terminal, 20, "1- Apple"); }))
        << terminal.ScreenText();

    // Back to GAMES, tag Abc, F6: the menu, now empty, is gone.
    terminal.Write(TerminalKey("Esc"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return RowHas(terminal, 5, "2- Zork"); })) << terminal.ScreenText();
    terminal.Write("-");
    ASSERT_TRUE(terminal.WaitUntil([&] { return RowHas(terminal, 4, "1- Abc"); })) << terminal.ScreenText();
    terminal.Write(TerminalKey("Ctrl-t"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.Cell(8, 4).character == U'♦'; })) << terminal.ScreenText();
    terminal.Write(TerminalKey("F3"));
    ASSERT_TRUE(terminal.WaitForText("F1 - Edit Menu Title.")) << terminal.ScreenText();
    terminal.Write(TerminalKey("F6"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return RowHas(terminal, 17, "Main"); })) << terminal.ScreenText();
    EXPECT_FALSE(std::filesystem::exists(directory + "/GAMES.MNU"));

    // Out to the main menu, and Zork runs its own process from MAIN.
    terminal.Write(TerminalKey("Esc"));
    ASSERT_TRUE(terminal.WaitForText("EDITING MODE")) << terminal.ScreenText();
    terminal.Write(TerminalKey("Esc"));
    ASSERT_TRUE(terminal.WaitUntil([&] {
        return !RowHas(terminal, 25, "EDITING MODE") && RowHas(terminal, 2, "Menu Title:  Main") &&
               RowHas(terminal, 5, "2- Zork");
    })) << terminal.ScreenText();
    terminal.Write(TerminalKey("Down") + TerminalKey("Enter"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return std::filesystem::exists(directory + "/ZORK.TXT"); }))
        << terminal.ScreenText();
    ASSERT_TRUE(terminal.WaitUntil([&] { return RowHas(terminal, 2, "Menu Title:  Main"); })) << terminal.ScreenText();
    terminal.Write(TerminalKey("Esc"));
    ASSERT_TRUE(terminal.WaitExit());
    EXPECT_EQ(terminal.ExitCode(), 0);

    const DirectorySnapshot files = SnapshotDirectory(directory);
    EXPECT_EQ(files.count("GAMES.MNU"), 0u);
    EXPECT_EQ(files.at("MAIN.MNU").size(), 150u);
    EXPECT_EQ(files.at("QBK72.DAT")
                  .find(std::string("\x01"
                                    "CD\\\x01\x02\x01",
                                    7)),
              std::string::npos)
        << "no default process is left after the compactions";
    EXPECT_EQ(CheckProcessOffsets(files), "");
    EXPECT_FALSE(HasChangeLeftovers(directory));
}

// Every description with the bytes of its process, over every menu.
std::map<std::string, std::string> EntriesWithProcesses(const DirectorySnapshot& files)
{
    std::map<std::string, std::string> entries;
    const std::string& store = files.at("QBK72.DAT");
    for (const auto& [name, bytes] : files) {
        if (name.size() < 4 || name.substr(name.size() - 4) != ".MNU")
            continue;
        for (std::size_t at = 50; at + 50 <= bytes.size(); at += 50) {
            std::uint32_t offset = 0;
            for (int i = 3; i >= 0; --i)
                offset = offset << 8 | static_cast<std::uint8_t>(bytes[at + 46 + static_cast<std::size_t>(i)]);
            const std::size_t end = store.find(std::string("\x02\x01", 2), offset);
            entries[name + ":" + bytes.substr(at + 1, static_cast<std::uint8_t>(bytes[at]))] =
                end == std::string::npos ? "(none)" : store.substr(offset, end + 2 - offset);
        }
    }
    return entries;
}

TEST_F(ChangeEndToEnd, AShellKilledInTheMiddleOfACompactionRestartsOnEveryEntryOfBeforeOrAfter)
{
    // A large store (about 16 MB), so that the walk takes a while on any
    // machine: every entry a process of its own, with a dead one before each.
    StoreBytes store;
    const std::string parameters(130, 'p');
    for (int menu = 1; menu <= 60; ++menu) {
        std::vector<MenuEntryBytes> entries;
        for (int n = 1; n <= 200; ++n) {
            store.Add({"OLD"});
            std::vector<std::string> lines = {"C:", "CD \\TOOLS"};
            for (int line = 1; line <= 10; ++line)
                lines.push_back("RUN.EXE " + std::to_string(menu * 1000 + n) + parameters);
            entries.push_back({"Entry " + std::to_string(n), store.Add(lines)});
        }
        char name[16];
        std::snprintf(name, sizeof name, "M%03d", menu);
        WriteMenu(name, name, entries);
    }
    WriteMenu("MAIN", "Main", {{"Apple", store.Add({" true"})}});
    WriteStore(store);
    const DirectorySnapshot before = SnapshotDirectory(directory);
    const std::map<std::string, std::string> entries = EntriesWithProcesses(before);

    // The compaction takes some tens of milliseconds, and the kill can come after
    // it has ended. Such a try proves nothing and is made again on the files as
    // they were.
    bool killedInside = false;
    for (int attempt = 1; attempt <= 10 && !killedInside; ++attempt) {
        RestoreDirectory(directory, before);
        PtyTerminal terminal;
        ASSERT_TRUE(Start(terminal));
        ASSERT_TRUE(terminal.WaitForText("Menu Title:  Main")) << terminal.ScreenText();
        terminal.Write(TerminalKey("F3"));
        ASSERT_TRUE(terminal.WaitForText("EDITING MODE")) << terminal.ScreenText();
        terminal.Write(TerminalKey("F3"));
        ASSERT_TRUE(terminal.WaitForText("F1 - Edit Menu Title.")) << terminal.ScreenText();
        // F6 with nothing tagged: the menu written again, then the store compacted,
        // the menus staged one by one as the walk passes them. The kill comes once
        // a few of them are; the screen is too slow a sign for so short a change.
        const int shell = ShellPid(terminal.Pid());
        ASSERT_GT(shell, 0);
        terminal.Write(TerminalKey("F6"));
        const auto compactionUnderWay = [&] {
            std::error_code error;
            int staged = 0;
            for (std::filesystem::directory_iterator file(directory + "/.qbk-change", error), end;
                 !error && file != end; file.increment(error))
                ++staged;
            return staged >= 4;
        };
        // A change that came and went unseen ends the wait too: the store has its
        // new size and nothing is staged any more. How long the walk takes on a
        // loaded machine is no reason to give up on a try.
        const std::uintmax_t storeSize = before.at("QBK72.DAT").size();
        const auto changeEnded = [&] {
            std::error_code error;
            const std::uintmax_t size = std::filesystem::file_size(directory + "/QBK72.DAT", error);
            return !error && size != storeSize && !HasChangeLeftovers(directory);
        };
        bool caught = false;
        ASSERT_TRUE(terminal.WaitUntil([&] { return (caught = compactionUnderWay()) || changeEnded(); }))
            << terminal.ScreenText();
        ASSERT_EQ(kill(shell, SIGKILL), 0);
        ASSERT_TRUE(terminal.WaitExit());
        killedInside = caught && HasChangeLeftovers(directory);
    }
    ASSERT_TRUE(killedInside) << "every kill came after the change had ended";

    PtyTerminal again;
    ASSERT_TRUE(Start(again));
    ASSERT_TRUE(again.WaitForText("Menu Title:  Main")) << again.ScreenText();
    again.Write(TerminalKey("Esc"));
    ASSERT_TRUE(again.WaitExit());
    DirectorySnapshot found = SnapshotDirectory(directory);
    found.erase("RN.BAT");   // the good-bye batch of leaving
    EXPECT_FALSE(HasChangeLeftovers(directory));
    EXPECT_EQ(CheckProcessOffsets(found), "");
    EXPECT_EQ(EntriesWithProcesses(found), entries) << "every entry with its own process";
    const bool asBefore = found == before;
    const bool compacted = found.at("QBK72.DAT").find("OLD\x01") == std::string::npos;
    EXPECT_TRUE(asBefore || compacted) << DescribeDifference(before, found);
}

// Two shells on one menu directory: one compacts the store or adds an entry
// while the other still holds the menu it read before. That one never runs a
// process or writes a menu from the old reading.
class TwoShellsEndToEnd : public ChangeEndToEnd
{
protected:
    void SetUp() override
    {
        ChangeEndToEnd::SetUp();
        if (HasFatalFailure())
            return;
        // A dead process first, so a compaction moves every offset.
        StoreBytes store;
        store.Add({" touch DEAD.RAN"});
        const std::int32_t alpha = store.Add({" touch ALPHA.RAN"});
        const std::int32_t bravo = store.Add({" touch BRAVO.RAN"});
        WriteMenu("MAIN", "Main", {{"Alpha", alpha}, {"Bravo", bravo}});
        WriteStore(store);
        storeBytes = store.bytes.size();
    }

    bool StartOnMain(PtyTerminal& terminal) { return Start(terminal) && terminal.WaitForText("Menu Title:  Main"); }

    bool OpenPanel(PtyTerminal& terminal)
    {
        terminal.Write(TerminalKey("F3"));
        if (!terminal.WaitForText("EDITING MODE"))
            return false;
        terminal.Write(TerminalKey("F3"));
        return terminal.WaitForText("F1 - Edit Menu Title.");
    }

    // In the open panel: F1, the text typed behind the title, and Enter to save it.
    bool AppendToTitle(PtyTerminal& terminal, const std::string& text)
    {
        terminal.Write(TerminalKey("F1"));
        if (!terminal.WaitUntil([&] { return terminal.CursorRow() == 17; }))
            return false;
        terminal.Write(text);
        terminal.Write(TerminalKey("Enter"));
        return true;
    }

    bool Exists(const std::string& name) const { return std::filesystem::exists(directory + "/" + name); }

    std::size_t storeBytes = 0;
};

TEST_F(TwoShellsEndToEnd, ALaunchAfterTheOtherShellCompactedReadsTheMenuAgainFirst)
{
    PtyTerminal first;
    ASSERT_TRUE(StartOnMain(first)) << first.ScreenText();
    {
        // F6 with nothing tagged: the menu written again and the store compacted.
        PtyTerminal second;
        ASSERT_TRUE(StartOnMain(second)) << second.ScreenText();
        ASSERT_TRUE(OpenPanel(second)) << second.ScreenText();
        second.Write(TerminalKey("F6"));
        ASSERT_TRUE(second.WaitUntil([&] {
            std::error_code error;
            return std::filesystem::file_size(directory + "/QBK72.DAT", error) < storeBytes && !error &&
                   !HasChangeLeftovers(directory);
        }));
    }
    // Enter on Alpha: the menu is read again and shown, with a beep, and
    // nothing runs; Enter once more runs Alpha's own process.
    const std::size_t before = first.Output().size();
    first.Write(TerminalKey("Enter"));
    ASSERT_TRUE(first.WaitUntil([&] { return first.Output().find('\a', before) != std::string::npos; }))
        << first.ScreenText();
    EXPECT_FALSE(Exists("ALPHA.RAN") || Exists("BRAVO.RAN") || Exists("DEAD.RAN"));
    EXPECT_TRUE(RowHas(first, 4, "1- Alpha")) << first.ScreenText();
    first.Write(TerminalKey("Enter"));
    ASSERT_TRUE(first.WaitUntil([&] { return Exists("ALPHA.RAN"); })) << first.ScreenText();
    ASSERT_TRUE(first.WaitForText("Menu Title:  Main")) << first.ScreenText();
    EXPECT_FALSE(Exists("BRAVO.RAN") || Exists("DEAD.RAN"));
}

TEST_F(TwoShellsEndToEnd, AnEditFromTheOldReadingIsMadeOnTheMenuAsItIsNow)
{
    PtyTerminal first;
    ASSERT_TRUE(StartOnMain(first)) << first.ScreenText();
    ASSERT_TRUE(OpenPanel(first)) << first.ScreenText();
    {
        // F5: an entry added, left with the default process.
        PtyTerminal second;
        ASSERT_TRUE(StartOnMain(second)) << second.ScreenText();
        ASSERT_TRUE(OpenPanel(second)) << second.ScreenText();
        second.Write(TerminalKey("F5"));
        ASSERT_TRUE(second.WaitUntil([&] { return second.CursorRow() == 20; })) << second.ScreenText();
        second.Write("Charlie");
        second.Write(TerminalKey("Enter"));
        ASSERT_TRUE(second.WaitForText("Save")) << second.ScreenText();
        second.Write(TerminalKey("Esc"));
        ASSERT_TRUE(second.WaitUntil([&] {
            return ReadHostFile(directory + "/MAIN.MNU").find("Charlie") != std::string::npos &&
                   !HasChangeLeftovers(directory);
        })) << second.ScreenText();
    }

    // The first shell, still showing its reading of two entries, renames Alpha:
    // the rename lands on the menu of three, and Charlie stays.
    first.Write(TerminalKey("F2"));
    ASSERT_TRUE(first.WaitUntil([&] { return first.CursorRow() == 20; })) << first.ScreenText();
    first.Write(" A");
    first.Write(TerminalKey("Enter"));
    ASSERT_TRUE(first.WaitUntil([&] {
        const std::string menu = ReadHostFile(directory + "/MAIN.MNU");
        return menu.find("Alpha A") != std::string::npos && !HasChangeLeftovers(directory);
    })) << first.ScreenText();
    const std::string menu = ReadHostFile(directory + "/MAIN.MNU");
    EXPECT_NE(menu.find("Bravo"), std::string::npos);
    EXPECT_NE(menu.find("Charlie"), std::string::npos);
    EXPECT_EQ(menu.size(), 4u * 50u);
    // Still running, with the menu as it is now.
    first.Write(TerminalKey("Down"));
    first.Write(TerminalKey("Down"));
    ASSERT_TRUE(first.WaitUntil([&] { return RowHas(first, 20, "Charlie"); })) << first.ScreenText();
}

// Another shell's change, held by holding its lock as it does.
class HeldLock
{
public:
    explicit HeldLock(const std::string& directory)
        : descriptor(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (descriptor >= 0 && flock(descriptor, LOCK_EX) != 0) {
            close(descriptor);
            descriptor = -1;
        }
    }
    ~HeldLock() { Release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool Held() const { return descriptor >= 0; }
    void Release()
    {
        if (descriptor >= 0)
            close(descriptor);
        descriptor = -1;
    }

private:
    int descriptor;
};

TEST_F(TwoShellsEndToEnd, ASaveWaitsForTheOtherShellWithABoxThatFollowsTheTerminal)
{
    PtyTerminal first;
    ASSERT_TRUE(StartOnMain(first)) << first.ScreenText();
    ASSERT_TRUE(OpenPanel(first)) << first.ScreenText();
    const std::string menu = ReadHostFile(directory + "/MAIN.MNU");

    HeldLock other(directory);
    ASSERT_TRUE(other.Held());
    ASSERT_TRUE(AppendToTitle(first, " Two")) << first.ScreenText();
    ASSERT_TRUE(first.WaitForText("Another Shell Is Saving A Change")) << first.ScreenText();
    EXPECT_EQ(ReadHostFile(directory + "/MAIN.MNU"), menu);

    // The box is drawn again for a terminal that changes its size meanwhile.
    // Centred: page row 11 is the terminal's row 13.
    first.Resize(100, 30);
    ASSERT_TRUE(first.WaitUntil([&] { return RowHas(first, 13, "Another Shell Is Saving A Change"); }))
        << first.ScreenText();

    other.Release();
    ASSERT_TRUE(first.WaitUntil([&] {
        return ReadHostFile(directory + "/MAIN.MNU").find("Main Two") != std::string::npos &&
               !HasChangeLeftovers(directory);
    })) << first.ScreenText();
    ASSERT_TRUE(first.WaitUntil([&] { return first.ScreenText().find("Another Shell") == std::string::npos; }))
        << first.ScreenText();
    EXPECT_EQ(ReadHostFile(directory + "/MAIN.MNU").substr(50), menu.substr(50));
}

TEST_F(TwoShellsEndToEnd, EscapeGivesUpTheWaitAndWritesNothing)
{
    PtyTerminal first;
    ASSERT_TRUE(StartOnMain(first)) << first.ScreenText();
    ASSERT_TRUE(OpenPanel(first)) << first.ScreenText();
    const std::string menu = ReadHostFile(directory + "/MAIN.MNU");
    const std::string store = ReadHostFile(directory + "/QBK72.DAT");

    HeldLock other(directory);
    ASSERT_TRUE(other.Held());
    ASSERT_TRUE(AppendToTitle(first, " Two")) << first.ScreenText();
    ASSERT_TRUE(first.WaitForText("Escape Stops The Waiting")) << first.ScreenText();
    first.Write(TerminalKey("Esc"));
    ASSERT_TRUE(first.WaitUntil([&] { return first.ScreenText().find("Another Shell") == std::string::npos; }))
        << first.ScreenText();
    ASSERT_TRUE(first.WaitForText("F1 - Edit Menu Title.")) << first.ScreenText();
    other.Release();

    // The panel goes on; the next change of the title is saved.
    ASSERT_TRUE(AppendToTitle(first, " Three")) << first.ScreenText();
    ASSERT_TRUE(first.WaitUntil([&] {
        return ReadHostFile(directory + "/MAIN.MNU").find("Main Three") != std::string::npos &&
               !HasChangeLeftovers(directory);
    })) << first.ScreenText();
    EXPECT_EQ(ReadHostFile(directory + "/MAIN.MNU").find("Two"), std::string::npos);
    EXPECT_EQ(ReadHostFile(directory + "/QBK72.DAT"), store);
}

// The other shell is stopped after its record is on the disk, still holding
// the lock (a stalled client on a share): this one reads the decided change
// through the record, browses, opens the panel and launches without waiting;
// only its own save waits, and Escape gives that up at once.
TEST_F(TwoShellsEndToEnd, AShellStoppedInsideItsDecidedChangeHoldsUpNoReader)
{
    HeldLock other(directory);
    ASSERT_TRUE(other.Held());
    StoreBytes store;
    const std::int32_t alpha = store.Add({" touch DECIDED.RAN"});
    const std::int32_t bravo = store.Add({" touch BRAVO.RAN"});
    const std::string staging = directory + "/.qbk-change";
    std::filesystem::create_directory(staging);
    std::ofstream(staging + "/S1", std::ios::binary)
        << MenuFileBytes("Main Decided", {{"Alpha", alpha}, {"Bravo", bravo}});
    std::ofstream(staging + "/S2", std::ios::binary) << store.bytes;
    std::ofstream(staging + "/COMMIT", std::ios::binary)
        << std::string("P/S1/MAIN.MNU") + '\0' + "P/S2/QBK72.DAT" + '\0' + "END" + '\0';

    PtyTerminal first;
    ASSERT_TRUE(Start(first));
    ASSERT_TRUE(first.WaitForText("Menu Title:  Main Decided")) << first.ScreenText();
    first.Write(TerminalKey("Down"));
    ASSERT_TRUE(OpenPanel(first)) << first.ScreenText();
    first.Write(TerminalKey("Up"));
    first.Write(TerminalKey("F1"));
    ASSERT_TRUE(first.WaitUntil([&] { return first.CursorRow() == 17; })) << first.ScreenText();
    first.Write(" Two");
    first.Write(TerminalKey("Enter"));
    ASSERT_TRUE(first.WaitForText("Escape Stops The Waiting")) << first.ScreenText();
    first.Write(TerminalKey("Esc"));
    ASSERT_TRUE(first.WaitUntil([&] { return first.ScreenText().find("Another Shell") == std::string::npos; }))
        << first.ScreenText();
    ASSERT_TRUE(first.WaitForText("F1 - Edit Menu Title.")) << first.ScreenText();
    first.Write(TerminalKey("Esc"));
    ASSERT_TRUE(first.WaitForText("EDITING MODE")) << first.ScreenText();
    first.Write(TerminalKey("Esc"));
    ASSERT_TRUE(first.WaitUntil([&] { return first.ScreenText().find("EDITING MODE") == std::string::npos; }))
        << first.ScreenText();
    // Alpha's process is the one the decided change gives it.
    first.Write(TerminalKey("Home"));
    first.Write(TerminalKey("Enter"));
    ASSERT_TRUE(first.WaitUntil([&] { return Exists("DECIDED.RAN"); })) << first.ScreenText();
    ASSERT_TRUE(first.WaitForText("Menu Title:  Main Decided")) << first.ScreenText();
    EXPECT_FALSE(Exists("ALPHA.RAN"));
    EXPECT_TRUE(std::filesystem::exists(staging + "/COMMIT")) << "the stopped shell's change is its own to finish";
}

}   // namespace
