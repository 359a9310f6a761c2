// The demo menus as a user runs them on a minimal machine: imported from
// demo/menus.toml with demo/bin beside them, as scripts/demo does, into a fresh
// directory, started through the real starter in a pseudo-terminal with a PATH
// that lacks the editors, the pagers, man and cal, entries launched with Enter
// and the shell expected back afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/demo_menus.h"
#include "support/menu_directory.h"
#include "support/pty_terminal.h"

namespace
{

constexpr char pausePrompt[] = "Press any key to continue . . .";
// What a minimal machine does not have; edit-note would take "editor" first.
const std::set<std::string> missingPrograms = {"vi", "nano", "man", "less", "cal", "editor"};

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A directory of links to every program on the test's own PATH but the missing ones.
bool MakeMinimalPath(const std::string& directory)
{
    std::error_code error;
    std::set<std::string> linked;
    std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin");
    for (std::string folder; std::getline(path, folder, ':');) {
        if (folder.empty())
            continue;
        for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
            const std::string name = item.path().filename().string();
            if (missingPrograms.count(name) != 0 || linked.count(name) != 0 || access(item.path().c_str(), X_OK) != 0 ||
                std::filesystem::is_directory(item.path(), error))
                continue;
            std::filesystem::create_symlink(item.path(), directory + "/" + name, error);
            if (error)
                return false;
            linked.insert(name);
        }
    }
    return linked.count("sh") != 0 && linked.count("more") != 0;
}

class DemoEndToEnd : public MenuDirectoryTest
{
protected:
    DemoEndToEnd() : MenuDirectoryTest("/tmp/qbk-demo-e2e-XXXXXX") {}

    void SetUp() override
    {
        MenuDirectoryTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(MakeDemoMenus(directory));
        // The PATH of the minimal machine, removed with the menus.
        programs = MakeHostDirectory();
        ASSERT_FALSE(programs.empty());
        ASSERT_TRUE(MakeMinimalPath(programs));
    }

    bool Start(const std::string& menu)
    {
        PtyOptions options;
        options.workingDirectory = directory;
        options.environment = {"QBK_DRIVES=C=" + directory, "PATH=" + programs, "VISUAL", "EDITOR"};
        return terminal.Start(ProgramPath("qbk"), {menu}, options);
    }

    bool Installed(const std::string& program) const { return std::filesystem::exists(programs + "/" + program); }

    bool WaitForMainScreen(const std::string& title)
    {
        return terminal.WaitForText("Availible Menus:") && terminal.WaitForText(title);
    }

    // Highlights entry number entry of a menu of count entries and runs it.
    void Launch(int entry, int count = 0)
    {
        if (count > 0 && entry - 1 > count - entry) {
            terminal.Write(TerminalKey("End"));
            for (int n = count; n > entry; --n)
                terminal.Write(TerminalKey("Up"));
        } else
            for (int n = 1; n < entry; ++n)
                terminal.Write(TerminalKey("Down"));
        terminal.Write(TerminalKey("Enter"));
    }

    std::string programs;   // the PATH of the minimal machine
    PtyTerminal terminal;
};

TEST_F(DemoEndToEnd, LeavingTheShellEntryWithAFailedLastCommandComesBackToTheMenu)
{
    ASSERT_TRUE(Start("MAIN"));
    ASSERT_TRUE(WaitForMainScreen("Demo: Enter runs"));
    Launch(3);
    // "Loading" comes from the batch, so the menu shell has let go of the terminal
    // and what is typed now reaches the shell the entry opens.
    ASSERT_TRUE(terminal.WaitForText("Loading Open a shell"));
    terminal.Write("false; exit\r");
    ASSERT_TRUE(WaitForMainScreen("Demo: Enter runs")) << terminal.ScreenText();
    EXPECT_TRUE(terminal.Running());
}

TEST_F(DemoEndToEnd, EntriesWithAFallbackRunOneOfTheirProgramsWithoutAHostError)
{
    struct Case
    {
        int entry;
        const char* loading;
    };
    const Case cases[] = {
        {2, "Loading Memory in use"},
        {4, "Loading Today's calendar and the time"},
    };
    ASSERT_TRUE(Start("SYSTEM"));
    int pauses = 0;   // the user's screen keeps what earlier entries printed
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loading);
        ASSERT_TRUE(WaitForMainScreen("The machine this shell runs on"));
        // A fallback can print more than a screen holds, so what the entry printed
        // is read from the output, where nothing scrolls away.
        const std::size_t launchedAt = terminal.Output().size();
        const auto printed = [&] { return terminal.Output().substr(launchedAt); };
        Launch(c.entry);
        ++pauses;
        ASSERT_TRUE(terminal.WaitUntil([&] {
            const std::string since = printed();
            const std::size_t loading = since.find(c.loading);
            return loading != std::string::npos && since.find(pausePrompt, loading) != std::string::npos;
        })) << terminal.ScreenText();
        EXPECT_EQ(printed().find("not found"), std::string::npos) << printed();
        ASSERT_TRUE(terminal.WaitUntil([&] { return CountOf(terminal.ScreenText(), pausePrompt) == pauses; }))
            << terminal.ScreenText();
        terminal.Write("\r");
    }
    ASSERT_TRUE(WaitForMainScreen("The machine this shell runs on"));
}

// Every entry of every menu either does what it says with what the machine has,
// or says in one line what to install; either way what it printed stands until a
// key is pressed, once, and no entry meets a bare "not found" of the host.
TEST_F(DemoEndToEnd, OnAMinimalMachineEveryEntryRunsOrSaysWhatToInstallAndWaits)
{
    enum class Ending
    {
        waits,        // ends in the prompt for a key: its own PAUSE, or the starter's after a failure
        shell,        // an interactive shell, left with exit
        quitsWithQ,   // a full-screen program where it is installed, else the prompt; q ends either
    };
    struct EntryCase
    {
        int number;
        std::string loading;
        std::string shows;   // what it printed before the prompt
        Ending ending = Ending::waits;
    };
    struct MenuCase
    {
        std::string key;   // that brings the menu from the one before
        std::string title;
        int count;
        std::vector<EntryCase> entries;
    };
    const std::string note = "Quintelbrookery demo note";
    std::vector<EntryCase> numbers;
    for (int n = 1; n <= 25; ++n) {
        std::string counted = "1";
        for (int k = 2; k <= n; ++k)
            counted += " " + std::to_string(k);
        numbers.push_back({n, (n < 10 ? "Count to  " : "Count to ") + std::to_string(n), counted + "\r\n"});
    }
    // The catalogue's order from DOCS on; MAIN's good-bye entry ends qbk, so it comes last.
    const std::vector<MenuCase> menus = {
        {"",
         "Reading: manual pages and notes",
         4,
         {{1, "Count the words in the demo note", "NOTES.TXT"},
          {2, "Manual page of bash", "apt-get install man-db"},
          {3, "Manual page of top", "apt-get install man-db"},
          {4, "Page through the demo note", "apt-get install less"}}},
        {"+", "A menu without entries", 0, {}},
        {"+",
         "Demo: Enter runs, F1 helps, +/- menus",
         7,
         {{1, "Edit the demo note in your text editor", "apt-get install nano"},
          {2, "List this menu directory", "NOTES.TXT"},
          {3, "Open a shell", "", Ending::shell},
          {4, "Read the manual page of ls", "apt-get install man-db"},
          {6, "Show the launch batch that ran this", "Qbk MAIN"},
          {7, "Watch the processes with top", Installed("top") ? "" : "apt-get install procps", Ending::quitsWithQ}}},
        {"+", "Twenty-five entries", 25, numbers},
        {"+",
         "The machine this shell runs on",
         5,
         {{1, "Disk space of every mounted drive", "Filesystem"},
          {2, "Memory in use", "Mem"},
          {3, "Processes of this terminal", Installed("ps") ? "PID" : "apt-get install procps"},
          {4, "Today's calendar and the time", "apt-get install ncal"},
          {5, "Who and where am I", "uid="}}},
    };

    ASSERT_TRUE(Start("DOCS"));
    for (const MenuCase& menu : menus) {
        SCOPED_TRACE(menu.title);
        if (!menu.key.empty())
            terminal.Write(menu.key);
        ASSERT_TRUE(WaitForMainScreen(menu.title)) << terminal.ScreenText();
        for (const EntryCase& entry : menu.entries) {
            SCOPED_TRACE(entry.loading);
            ASSERT_TRUE(WaitForMainScreen(menu.title)) << terminal.ScreenText();
            const std::size_t launchedAt = terminal.Output().size();
            const auto printed = [&] { return terminal.Output().substr(launchedAt); };
            Launch(entry.number, menu.count);
            const std::string loading = "Loading " + entry.loading;
            ASSERT_TRUE(terminal.WaitUntil([&] { return printed().find(loading) != std::string::npos; })) << printed();
            if (entry.ending == Ending::shell)
                terminal.Write("exit\r");
            else {
                const std::string mark = entry.ending == Ending::quitsWithQ ? "load average" : pausePrompt;
                ASSERT_TRUE(terminal.WaitUntil([&] {
                    const std::string since = printed();
                    return since.find(mark) != std::string::npos || since.find(pausePrompt) != std::string::npos;
                })) << printed();
                const std::string since = printed();
                if (!entry.shows.empty()) {
                    EXPECT_LT(since.find(entry.shows, since.find(loading) + loading.size()), since.find(pausePrompt))
                        << since;
                }
                terminal.Write(entry.ending == Ending::quitsWithQ ? "q" : " ");
            }
            // Back to the menu, or a second prompt that nobody should need to answer.
            ASSERT_TRUE(terminal.WaitUntil([&] {
                return CountOf(printed(), pausePrompt) > 1 ||
                       (terminal.AltScreen() && terminal.ScreenText().find(menu.title) != std::string::npos);
            })) << printed();
            EXPECT_LE(CountOf(printed(), pausePrompt), 1) << printed();
            EXPECT_EQ(printed().find("not found"), std::string::npos) << printed();
        }
    }
    ASSERT_TRUE(WaitForMainScreen("The machine this shell runs on"));
    terminal.Write("--");
    ASSERT_TRUE(WaitForMainScreen("Demo: Enter runs"));
    Launch(5);
    ASSERT_TRUE(terminal.WaitExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
    EXPECT_NE(terminal.Output().find("Left the menus"), std::string::npos);
}

// The good-bye entry ends qbk and names the ways back in full: the command that
// returns to the menus as they are works from anywhere, and the one that
// starts the demo afresh is this clone's scripts/demo.
TEST_F(DemoEndToEnd, TheGoodbyeEntryPrintsCommandsThatLeadBackFromAnywhere)
{
    ASSERT_TRUE(Start("MAIN"));
    ASSERT_TRUE(WaitForMainScreen("Demo: Enter runs"));
    Launch(5);
    ASSERT_TRUE(terminal.WaitExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
    const std::string output = terminal.Output();
    const auto lineAfter = [&output](const std::string& lead) {
        const std::size_t at = output.find(lead);
        if (at == std::string::npos)
            return std::string();
        const std::size_t start = at + lead.size();
        return output.substr(start, output.find("\r\n", start) - start);
    };
    EXPECT_NE(output.find("Left the menus."), std::string::npos) << output;
    EXPECT_EQ(lineAfter("The demo afresh, its menus made again:  "), "bash '" QBK_SOURCE_DIR "/scripts/demo'");
    const std::string back = lineAfter("Back to them as you left them:  ");
    EXPECT_EQ(back, "cd '" + directory + "' && '" QBK_BUILD_DIR "/qbk' MAIN");

    // Typed where the user stands after the demo, with no mapping of drives
    // (scripts/demo makes the demo directory drive C: by leaving it unset).
    PtyTerminal again;
    PtyOptions options;
    options.workingDirectory = "/";
    options.environment = {"QBK_DRIVES", "PATH=" + programs};
    ASSERT_TRUE(again.Start("/bin/sh", {"-c", back}, options));
    ASSERT_TRUE(again.WaitForText("Availible Menus:") && again.WaitForText("Demo: Enter runs")) << again.ScreenText();
    again.Write(TerminalKey("Esc"));
    ASSERT_TRUE(again.WaitExit());
    EXPECT_EQ(again.ExitCode(), 0);
}

}   // namespace
