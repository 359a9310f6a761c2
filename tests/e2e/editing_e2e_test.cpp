// Editing a menu as a user does it, through the real starter and shell in a
// pseudo-terminal: tagging in editing mode by keys and by dragging, renaming an
// entry and the menu in the panel, and launching the renamed entry afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/menu_directory.h"
#include "support/pty_terminal.h"

namespace
{

const TerminalRgb black{0x00, 0x00, 0x00};
const TerminalRgb cyan{0x00, 0xAA, 0xAA};

// An SGR mouse report: code 1 is the middle button, 33 a move with it held.
std::string MouseReport(int code, int column, int row, bool release = false)
{
    return "\x1b[<" + std::to_string(code) + ";" + std::to_string(column) + ";" + std::to_string(row) +
           (release ? "m" : "M");
}

class EditingEndToEnd : public MenuDirectoryTest
{
protected:
    EditingEndToEnd() : MenuDirectoryTest("/tmp/qbk-editing-e2e-XXXXXX") {}

    void SetUp() override
    {
        MenuDirectoryTest::SetUp();
        if (HasFatalFailure())
            return;
        StoreBytes store;
        const auto nothing = store.Add({" true"});
        const auto cherry = store.Add({" touch CHERRY.TXT"});
        WriteMenu("MAIN", "Fruit", {{"Apple", nothing}, {"Banana", nothing}, {"Cherry", cherry}, {"Date", nothing}});
        WriteStore(store);
    }

    bool Start()
    {
        PtyOptions options;
        options.colorTerm = "truecolor";
        options.workingDirectory = directory;
        options.environment.push_back("QBK_DRIVES=C=" + directory);
        return terminal.Start(ProgramPath("qbk"), {"MAIN"}, options);
    }

    bool RowHas(int row, const std::string& text) const
    {
        return terminal.RowText(row).find(text) != std::string::npos;
    }

    bool Tagged(int listRow) const { return terminal.Cell(8, listRow + 3).character == U'♦'; }

    bool EntryHighlighted(int listRow) const
    {
        const TerminalCell cell = terminal.Cell(10, listRow + 3);
        return cell.foreground == black && cell.background == cyan;
    }

    PtyTerminal terminal;
};

TEST_F(EditingEndToEnd, TagRenameRetitleLeaveAndLaunchTheRenamedEntry)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(terminal.WaitForText("Menu Title:  Fruit")) << terminal.ScreenText();

    // Editing mode: two tags by key, one by dragging with the middle button.
    terminal.Write(TerminalKey("F3"));
    ASSERT_TRUE(terminal.WaitForText("EDITING MODE")) << terminal.ScreenText();
    EXPECT_TRUE(terminal.Cell(31, 25).blink);
    terminal.Write(TerminalKey("Ctrl-t") + TerminalKey("Ctrl-t"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return Tagged(1) && Tagged(2) && EntryHighlighted(3); }))
        << terminal.ScreenText();
    terminal.Write(MouseReport(1, 12, 7));
    terminal.Write(MouseReport(33, 30, 7));
    ASSERT_TRUE(terminal.WaitUntil([&] { return Tagged(4) && EntryHighlighted(4); })) << terminal.ScreenText();
    // The row under the pointer is tagged, not the entry highlighted before the press.
    EXPECT_FALSE(Tagged(3));
    terminal.Write(MouseReport(1, 30, 7, true));

    // The panel opens on entry 4; one step up is Cherry, renamed so that it sorts first.
    terminal.Write(TerminalKey("F3"));
    ASSERT_TRUE(terminal.WaitForText("F1 - Edit Menu Title.")) << terminal.ScreenText();
    ASSERT_TRUE(terminal.WaitUntil([&] { return RowHas(20, "4-♦Date"); })) << terminal.ScreenText();
    terminal.Write(TerminalKey("Up"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return RowHas(20, "3- Cherry") && RowHas(4, "touch CHERRY.TXT"); }))
        << terminal.ScreenText();
    terminal.Write(TerminalKey("F2"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.CursorRow() == 20 && terminal.CursorColumn() == 9; }))
        << terminal.ScreenText();
    std::string erase;
    for (int i = 0; i < 6; ++i)
        erase += TerminalKey("Backspace");
    terminal.Write(erase);
    terminal.Write("Aardvark");
    terminal.Write(TerminalKey("Enter"));
    // Number 3 now holds Banana, which kept its tag.
    ASSERT_TRUE(terminal.WaitUntil([&] { return RowHas(20, "3-♦Banana"); })) << terminal.ScreenText();

    terminal.Write(TerminalKey("F1"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.CursorRow() == 17 && terminal.CursorColumn() == 8; }))
        << terminal.ScreenText();
    std::string eraseTitle;
    for (int i = 0; i < 5; ++i)
        eraseTitle += TerminalKey("Backspace");
    terminal.Write(eraseTitle);
    terminal.Write("Orchard");
    terminal.Write(TerminalKey("Enter"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return RowHas(17, "Orchard"); })) << terminal.ScreenText();

    // Out of the panel, then out of editing mode: the new title and order, no tags.
    terminal.Write(TerminalKey("Esc"));
    ASSERT_TRUE(terminal.WaitForText("EDITING MODE")) << terminal.ScreenText();
    terminal.Write(TerminalKey("Esc"));
    ASSERT_TRUE(terminal.WaitUntil([&] {
        return !RowHas(25, "EDITING MODE") && RowHas(2, "Menu Title:  Orchard") && RowHas(4, "1- Aardvark") &&
               RowHas(5, "2- Apple") && RowHas(7, "4- Date");
    })) << terminal.ScreenText();
    for (int row = 1; row <= 4; ++row)
        EXPECT_FALSE(Tagged(row)) << row;

    // The renamed entry launches its own process, and the shell comes back on it.
    terminal.Write(TerminalKey("Home") + TerminalKey("Enter"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return std::filesystem::exists(directory + "/CHERRY.TXT"); }))
        << terminal.ScreenText();
    ASSERT_TRUE(terminal.WaitUntil([&] {
        return RowHas(2, "Menu Title:  Orchard") && RowHas(4, "1- Aardvark") && EntryHighlighted(1);
    })) << terminal.ScreenText();
    terminal.Write(TerminalKey("Esc"));
    ASSERT_TRUE(terminal.WaitExit());
    EXPECT_EQ(terminal.ExitCode(), 0);

    const std::string menu = ReadHostFile(directory + "/MAIN.MNU");
    ASSERT_EQ(menu.size(), 250u);
    EXPECT_EQ(menu.substr(1, 7), "Orchard");
    EXPECT_EQ(menu.substr(51, 8), "Aardvark");
    EXPECT_EQ(menu.substr(101, 5), "Apple");
}

}   // namespace
