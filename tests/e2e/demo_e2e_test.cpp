// The demo menus as a user runs them: made by demo/build_demo.sh in a fresh
// directory, started through the real starter in a pseudo-terminal, entries
// launched with Enter and the shell expected back afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/menu_directory.h"
#include "support/pty_terminal.h"

namespace
{

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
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
        const std::string command =
            "bash '" QBK_SOURCE_DIR "/demo/build_demo.sh' '" + directory + "' >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    bool Start(const std::string& menu)
    {
        PtyOptions options;
        options.workingDirectory = directory;
        options.environment.push_back("QBK_DRIVES=C=" + directory);
        return terminal.Start(ProgramPath("qbk"), {menu}, options);
    }

    bool WaitForMainScreen(const std::string& title)
    {
        return terminal.WaitForText("Availible Menus:") && terminal.WaitForText(title);
    }

    // Highlights entry number entry of the menu on screen and runs it.
    void Launch(int entry)
    {
        for (int n = 1; n < entry; ++n)
            terminal.Write(TerminalKey("Down"));
        terminal.Write(TerminalKey("Enter"));
    }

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
    for (const Case& c : cases)
    {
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
            return loading != std::string::npos && since.find("Press Enter to go back", loading) != std::string::npos;
        })) << terminal.ScreenText();
        EXPECT_EQ(printed().find("not found"), std::string::npos) << printed();
        ASSERT_TRUE(terminal.WaitUntil([&] { return CountOf(terminal.ScreenText(), "Press Enter to go back") == pauses; }))
            << terminal.ScreenText();
        terminal.Write("\r");
    }
    ASSERT_TRUE(WaitForMainScreen("The machine this shell runs on"));
}

} // namespace
