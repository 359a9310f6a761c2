// The process editor as a user works it, through the real starter and shell in a
// pseudo-terminal: from editing mode to the panel and the editor, over to a second
// drive, a host script picked and a command typed, saved, and then launched from
// the main menu, with the shell back afterwards.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/menu_directory.h"
#include "support/pty_terminal.h"

namespace
{

class ProcessEditorEndToEnd : public MenuDirectoryTest
{
protected:
    ProcessEditorEndToEnd() : MenuDirectoryTest("/tmp/qbk-editor-e2e-XXXXXX") {}

    void SetUp() override
    {
        MenuDirectoryTest::SetUp();
        if (HasFatalFailure())
            return;
        tools = MakeHostDirectory();
        ASSERT_FALSE(tools.empty());
        StoreBytes store;
        const auto offset = store.Add({"CD\\"});
        WriteStore(store);
        WriteMenu("MAIN", "Tools", {{"Run the tool", offset}});

        std::filesystem::create_directory(tools + "/sub");
        // The script notes where it ran and what it was given.
        WriteHostFile(tools + "/runme", "#!/bin/sh\npwd > ran.txt\necho \"$@\" >> ran.txt\n");
        chmod((tools + "/runme").c_str(), 0755);
    }

    // Types a key and waits until the screen shows what it leads to.
    bool Press(const std::string& key, const std::string& thenShown)
    {
        terminal.Write(key);
        return terminal.WaitForText(thenShown);
    }

    // Types text into the open command line one key at a time, as a person
    // types, each key seen in the field before the next.
    bool TypeIntoField(const std::string& text)
    {
        for (std::size_t n = 1; n <= text.size(); ++n) {
            terminal.Write(text.substr(n - 1, 1));
            if (!terminal.WaitUntil([&] { return terminal.RowText(14).find(text.substr(0, n)) != std::string::npos; }))
                return false;
        }
        return true;
    }

    std::string tools;
    PtyTerminal terminal;
};

TEST_F(ProcessEditorEndToEnd, AScriptPickedOnAnotherDriveAndATypedCommandRunWhenTheEntryIsLaunched)
{
    PtyOptions options;
    options.workingDirectory = directory;
    options.environment.push_back("QBK_DRIVES=C=" + directory + ":D=" + tools);
    ASSERT_TRUE(terminal.Start(ProgramPath("qbk"), {"MAIN"}, options));
    ASSERT_TRUE(terminal.WaitForText("Run the tool"));

    ASSERT_TRUE(Press(TerminalKey("F3"), "EDITING MODE"));
    ASSERT_TRUE(Press(TerminalKey("F3"), "F3 - Edit Program Execution Process."));
    ASSERT_TRUE(Press(TerminalKey("F3"), "Directory of  C:\\")) << terminal.ScreenText();
    ASSERT_TRUE(terminal.WaitForText("Old Execution Process:"));

    ASSERT_TRUE(Press(TerminalKey("F4"), "Select A Drive Letter:"));
    ASSERT_TRUE(Press("d", "Directory of  D:\\")) << terminal.ScreenText();
    ASSERT_TRUE(terminal.WaitForText("RUNME    .EXE"));
    // The subdirectory comes first; in it "." and "..", and ".." leads back.
    ASSERT_TRUE(Press(TerminalKey("Enter"), "Directory of  D:\\SUB")) << terminal.ScreenText();
    terminal.Write(TerminalKey("Down"));
    ASSERT_TRUE(Press(TerminalKey("Enter"), "RUNME    .EXE")) << terminal.ScreenText();
    ASSERT_TRUE(terminal.WaitForText("Directory of  D:\\ "));

    terminal.Write(TerminalKey("Down"));
    ASSERT_TRUE(Press(TerminalKey("Enter"), "Please Enter the Command Line:"));
    ASSERT_TRUE(TypeIntoField("Hello World"));
    ASSERT_TRUE(Press(TerminalKey("Enter"), "RUNME.EXE Hello World")) << terminal.ScreenText();
    ASSERT_TRUE(terminal.WaitForText("New Execution Process:"));
    ASSERT_TRUE(Press(TerminalKey("F6"), "Please Enter the Command Line:"));
    ASSERT_TRUE(TypeIntoField("printf Done > done.txt")) << terminal.ScreenText();
    ASSERT_TRUE(Press(TerminalKey("Enter"), " printf Done > done.txt")) << terminal.ScreenText();

    // Saved and back in the panel, which shows the process from the store.
    ASSERT_TRUE(Press(TerminalKey("F2"), "F3 - Edit Program Execution Process.")) << terminal.ScreenText();
    ASSERT_TRUE(terminal.WaitForText("RUNME.EXE Hello World")) << terminal.ScreenText();
    ASSERT_TRUE(Press(TerminalKey("Esc"), "EDITING MODE"));
    terminal.Write(TerminalKey("Esc"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.ScreenText().find("EDITING MODE") == std::string::npos; }));
    ASSERT_TRUE(terminal.WaitForText("Run the tool"));

    terminal.Write(TerminalKey("Enter"));
    ASSERT_TRUE(terminal.WaitUntil(
        [&] { return std::filesystem::exists(tools + "/done.txt") && std::filesystem::exists(tools + "/ran.txt"); },
        patientWaitMs))
        << terminal.ScreenText();
    // The shell comes back on the same menu once the batch is done.
    ASSERT_TRUE(terminal.WaitForText("Availible Menus:")) << terminal.ScreenText();
    ASSERT_TRUE(terminal.WaitForText("Run the tool"));
    EXPECT_TRUE(terminal.Running());

    EXPECT_EQ(ReadHostFile(tools + "/ran.txt"), std::filesystem::canonical(tools).string() + "\nHello World\n");
    EXPECT_EQ(ReadHostFile(tools + "/done.txt"), "Done");
}

TEST_F(ProcessEditorEndToEnd, ACommandPastedIntoThePromptArrivesWhole)
{
    PtyOptions options;
    options.workingDirectory = directory;
    options.environment.push_back("QBK_DRIVES=C=" + directory);
    ASSERT_TRUE(terminal.Start(ProgramPath("qbk"), {"MAIN"}, options));
    ASSERT_TRUE(terminal.WaitForText("Run the tool"));
    ASSERT_TRUE(Press(TerminalKey("F3"), "EDITING MODE"));
    ASSERT_TRUE(Press(TerminalKey("F3"), "F3 - Edit Program Execution Process."));
    ASSERT_TRUE(Press(TerminalKey("F3"), "Old Execution Process:")) << terminal.ScreenText();
    ASSERT_TRUE(Press(TerminalKey("F6"), "Please Enter the Command Line:"));

    // Sixty characters and Enter in one write, as a terminal hands over a paste.
    const std::string command = "echo 0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQ";
    ASSERT_EQ(command.size(), 60u);
    terminal.Write(command + TerminalKey("Enter"));
    // The new step shows in the editor's window, wrapped at its right edge.
    // The window's rows, each without its margins, joined: a wrapped line reads whole.
    const auto window = [&] {
        std::string shown;
        for (int row = 2; row <= 23; ++row) {
            std::string line;
            for (int column = 47; column <= 78; ++column) {
                const char32_t c = terminal.Cell(column, row).character;
                line += c > 0x20 && c < 0x7F ? static_cast<char>(c) : ' ';
            }
            const std::size_t first = line.find_first_not_of(' ');
            if (first != std::string::npos)
                shown += line.substr(first, line.find_last_not_of(' ') + 1 - first);
        }
        return shown;
    };
    ASSERT_TRUE(terminal.WaitUntil([&] { return window().find(command) != std::string::npos; }))
        << terminal.ScreenText();
    EXPECT_TRUE(terminal.WaitForText("New Execution Process:"));
}

}   // namespace
