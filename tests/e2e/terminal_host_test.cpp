// The shell in terminals of every kind: sizes around 80 x 25, the wheel, the
// progressive keyboard protocol, terminal answers, and a locale that is not UTF-8,
// read back through an independent emulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "hosts/terminal_guard.h"
#include "support/alpha_menu.h"
#include "support/pty_terminal.h"
#include "support/terminal_answers.h"

namespace
{

const TerminalRgb black{0x00, 0x00, 0x00};
const TerminalRgb cyan{0x00, 0xAA, 0xAA};

std::string Click(int column, int row)
{
    const std::string at = std::to_string(column) + ";" + std::to_string(row);
    return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
}

std::string WheelDown(int column, int row)
{
    return "\x1b[<65;" + std::to_string(column) + ";" + std::to_string(row) + "M";
}

class TerminalHostTest : public AlphaMenuTest
{
protected:
    TerminalHostTest()
        : AlphaMenuTest("/tmp/qbk-terminal-host-XXXXXX",
                        {"Alpha entry 1", "Alpha entry 2", "Alpha entry 3", "Alpha entry 4"})
    {}

    bool Start(PtyOptions options = {}, const char* program = "qbkshell")
    {
        options.colorTerm = "truecolor";
        return StartIn(terminal, program, options);
    }

    // The first picture can arrive in pieces; it is drawn from the top, so the last
    // button, low on the page, tells that the rows the tests look at are there.
    bool WaitForMainScreen()
    {
        return terminal.WaitForText("Availible Menus:") && terminal.WaitForText("Alpha entry 4") &&
               terminal.WaitForText("\u00bbQuit\u00ab");
    }

    // The page's entry row (4 is the first entry) is highlighted, with the page's
    // top left cell at terminal cell (left + 1, top + 1).
    bool EntryHighlighted(int pageRow) const
    {
        const TerminalCell cell = terminal.Cell(left + 6, top + pageRow);
        return cell.foreground == black && cell.background == cyan;
    }

    // The terminal row that shows the page's row with text on it.
    int RowOf(const std::string& text) const
    {
        for (int row = 1; row <= terminal.Rows(); ++row)
            if (terminal.RowText(row).find(text) != std::string::npos)
                return row;
        return 0;
    }

    PtyTerminal terminal;
    int left = 0;
    int top = 0;
};

TEST_F(TerminalHostTest, At24RowsThePageShowsFromItsSecondRowAndClicksMapToIt)
{
    PtyOptions options;
    options.rows = 24;
    ASSERT_TRUE(Start(options));
    ASSERT_TRUE(WaitForMainScreen()) << terminal.ScreenText();
    top = -1;
    // Page row 2 (the title) on terminal row 1, page row 24 (the buttons) on 23.
    EXPECT_NE(terminal.RowText(1).find("Quintelbrookery #7.2"), std::string::npos) << terminal.ScreenText();
    EXPECT_NE(terminal.RowText(23).find("\u00bbExecute\u00ab"), std::string::npos) << terminal.ScreenText();
    EXPECT_EQ(terminal.ScreenText().find("80 x 24"), std::string::npos);
    EXPECT_TRUE(EntryHighlighted(4));

    terminal.Write(Click(10, 5));   // terminal row 5 is page row 6: the third entry
    ASSERT_TRUE(terminal.WaitUntil([&] { return EntryHighlighted(6) && !EntryHighlighted(4); }))
        << terminal.ScreenText();

    // Growing to 25 rows shows the whole page; back at 24 the top row goes again.
    terminal.Resize(80, 25);
    top = 0;
    ASSERT_TRUE(terminal.WaitUntil([&] {
        return RowOf("Quintelbrookery #7.2") == 2 && EntryHighlighted(6) && RowOf("\u00bbExecute\u00ab") == 24;
    })) << terminal.ScreenText();
    terminal.Resize(80, 24);
    top = -1;
    ASSERT_TRUE(terminal.WaitUntil([&] { return RowOf("Quintelbrookery #7.2") == 1 && EntryHighlighted(6); }))
        << terminal.ScreenText();
    terminal.Write("\x1b");
    ASSERT_TRUE(terminal.WaitExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
}

TEST_F(TerminalHostTest, InALargerTerminalThePageStandsCentredOnBlack)
{
    PtyOptions options;
    options.columns = 120;
    options.rows = 40;
    ASSERT_TRUE(Start(options));
    ASSERT_TRUE(WaitForMainScreen()) << terminal.ScreenText();
    left = 20;
    top = 7;
    EXPECT_EQ(RowOf("Quintelbrookery #7.2"), top + 2);
    EXPECT_EQ(RowOf("\u00bbExecute\u00ab"), top + 24);
    EXPECT_EQ(terminal.Cell(left + 58, top + 2).character, U'Q');   // written at page column 58
    EXPECT_TRUE(EntryHighlighted(4));
    for (const auto& [column, row] : {std::pair{1, 1}, {120, 40}, {20, 20}, {101, 20}, {60, 7}, {60, 33}}) {
        SCOPED_TRACE(testing::Message() << column << "," << row);
        EXPECT_EQ(terminal.Cell(column, row).background, black);
        EXPECT_EQ(terminal.Cell(column, row).character, U' ');
    }
    terminal.Write(Click(left + 10, top + 6));
    ASSERT_TRUE(terminal.WaitUntil([&] { return EntryHighlighted(6) && !EntryHighlighted(4); }))
        << terminal.ScreenText();
}

// The pointer stands where the mouse is: when a resize moves the page in the
// terminal, the pointer goes to the page cell now under the mouse at once,
// without waiting for the mouse to move.
TEST_F(TerminalHostTest, ALiveResizeTakesThePointerToTheCellNowUnderTheMouse)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForMainScreen()) << terminal.ScreenText();
    // In the empty part of the entry list, where every cell has the same colours.
    const auto pointerAt = [&](int column, int row) {
        const TerminalCell cell = terminal.Cell(column, row);
        const TerminalCell beside = terminal.Cell(column + 1, row);
        return cell.background != beside.background;
    };
    terminal.Write("\x1b[<35;30;15M");   // a move with no button held
    ASSERT_TRUE(terminal.WaitUntil([&] { return pointerAt(30, 15); })) << terminal.ScreenText();
    const TerminalCell pointer = terminal.Cell(30, 15);

    terminal.Resize(100, 30);   // the page now starts at terminal cell (11, 3)
    ASSERT_TRUE(terminal.WaitUntil([&] { return RowOf("Quintelbrookery #7.2") == 4; })) << terminal.ScreenText();
    ASSERT_TRUE(terminal.WaitUntil([&] {
        return pointerAt(30, 15) && terminal.Cell(30, 15).background == pointer.background && !pointerAt(40, 17);
    })) << "the pointer stayed on its old page cell";
    terminal.Write("\x1b");
    ASSERT_TRUE(terminal.WaitExit());
}

TEST_F(TerminalHostTest, AWheelNotchMovesTheHighlightAndDoesNothingInTheHelpScreen)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForMainScreen());
    terminal.Write(WheelDown(20, 8));
    ASSERT_TRUE(terminal.WaitUntil([&] { return EntryHighlighted(5) && !EntryHighlighted(4); }))
        << terminal.ScreenText();

    terminal.Write("\x1bOP");
    ASSERT_TRUE(terminal.WaitForText("Help Mode:"));
    ASSERT_TRUE(terminal.WaitForText("Move Highlight Bar Down."));
    // Rows 3 and 4 lie above the last line of help, so they are drawn by now. The
    // help picture may still be arriving below; the pointer comes in a later one,
    // so once it shows, the whole help box is there.
    const TerminalCell before = terminal.Cell(70, 3);
    const TerminalCell below = terminal.Cell(70, 4);
    terminal.Write("\x1b[<35;70;3M");
    ASSERT_TRUE(terminal.WaitUntil([&] { return !(terminal.Cell(70, 3).background == before.background); }));
    std::vector<std::string> help;
    for (int row = 1; row <= 25; ++row)
        help.push_back(terminal.RowText(row));
    terminal.Write(WheelDown(20, 8) + WheelDown(20, 8));
    // The pointer showing at the next place proves the notches before it were read.
    terminal.Write("\x1b[<35;70;4M");
    ASSERT_TRUE(terminal.WaitUntil([&] { return !(terminal.Cell(70, 4).background == below.background); }));
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(terminal.RowText(row), help[static_cast<std::size_t>(row - 1)]) << row;

    // Nor did they reach the list behind the help box.
    terminal.Write("\x1b");
    ASSERT_TRUE(terminal.WaitForText("Alpha entry 4"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.ScreenText().find("Help Mode:") == std::string::npos; }));
    EXPECT_TRUE(EntryHighlighted(5)) << terminal.ScreenText();
}

TEST_F(TerminalHostTest, ATerminalWithTheKeyboardProtocolGetsItAndEscapeActsWithoutWaiting)
{
    PtyOptions options;
    options.keyboardProtocol = true;
    ASSERT_TRUE(Start(options));
    ASSERT_TRUE(WaitForMainScreen());
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.Output().find("\x1b[>1u") != std::string::npos; }));
    // Keys in the protocol's form are the keys they name.
    terminal.Write("\x1b[57420u");   // Down on the keypad
    ASSERT_TRUE(terminal.WaitUntil([&] { return EntryHighlighted(5); }));
    terminal.Write("\x1b[27u");
    ASSERT_TRUE(terminal.WaitExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
    const std::string& out = terminal.Output();
    const std::size_t on = out.find("\x1b[>1u");
    const std::size_t off = out.rfind("\x1b[<u");
    ASSERT_NE(off, std::string::npos);
    EXPECT_GT(off, on);
    // Undone before the alternate screen is left: the mode belongs to that screen.
    EXPECT_LT(off, out.rfind("\x1b[?1049l"));
    // Alt comes as a sequence of its own: the ESC prefix setting, which such a
    // terminal may not know, is never sent.
    EXPECT_EQ(out.find("1036"), std::string::npos);
}

TEST_F(TerminalHostTest, ATerminalThatAnswersOnlyTheSentinelKeepsTheEscapeWait)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForMainScreen());
    // The query went out, with the attributes request behind it, which the emulator answers.
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.Output().find("\x1b[?u\x1b[c") != std::string::npos; }));
    terminal.Write(TerminalKey("Down"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return EntryHighlighted(5); }));
    terminal.Write("\x1b");
    ASSERT_TRUE(terminal.WaitExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
    const std::string& out = terminal.Output();
    EXPECT_EQ(out.find("\x1b[>1u"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[<u"), std::string::npos);
    // Alt as an ESC prefix, asked for once the answer said the terminal needs it,
    // and put back as it was on the way out.
    const std::size_t on = out.find("\x1b[?1036s\x1b[?1036h");
    ASSERT_NE(on, std::string::npos);
    EXPECT_GT(on, out.find("\x1b[?u\x1b[c"));
    EXPECT_EQ(out.find("\x1b[?1036h", on + 9), std::string::npos);
    EXPECT_NE(out.find("\x1b[?1036r", on), std::string::npos);
    EXPECT_LT(out.find("\x1b[?1036r", on), out.rfind("\x1b[?1049l"));
}

// Whatever form a terminal's answer takes, the shell hears it as the answer
// and tells the starter at once, so no launch or quit waits for it.
TEST_F(TerminalHostTest, EveryRealTerminalsAnswerIsHeardAndReportedToTheStarter)
{
    for (const RealAttributesAnswer& answer : realAttributesAnswers) {
        for (const bool protocol : {false, true}) {
            SCOPED_TRACE(testing::Message() << answer.terminal << (protocol ? " with the protocol" : ""));
            int report[2];
            ASSERT_EQ(pipe2(report, O_NONBLOCK), 0);
            PtyTerminal own;
            PtyOptions options;
            options.environment = {std::string(answerReportVariable) + "=" + std::to_string(report[1])};
            options.keyboardProtocol = protocol;
            options.attributesAnswer = answer.bytes;
            const bool started = StartIn(own, "qbkshell", options);
            close(report[1]);
            std::string reported;
            const auto heard = [&] {
                char bytes[64];
                for (ssize_t got; (got = read(report[0], bytes, sizeof bytes)) > 0;)
                    reported.append(bytes, static_cast<std::size_t>(got));
                return !reported.empty() && (reported.back() == answerPlain || reported.back() == answerProtocol);
            };
            EXPECT_TRUE(started && own.WaitUntil(heard)) << reported;
            close(report[0]);
            EXPECT_EQ(reported.back(), protocol ? answerProtocol : answerPlain) << reported;
            own.Write("\x1b");
            ASSERT_TRUE(own.WaitExit());
            EXPECT_EQ(own.ExitCode(), 0);
        }
    }
}

TEST_F(TerminalHostTest, QbkMouseTurnsTheMouseReportsOnOrOffAndEscapeActsEitherWay)
{
    // Whether the tests run inside a multiplexer is not theirs to know: the
    // setting decides here, as it does over whatever was found.
    struct MouseCase
    {
        std::vector<std::string> environment;
        bool mouse;
    };
    const MouseCase cases[] = {
        {{"QBK_MOUSE=on"}, true},
        {{"QBK_MOUSE=off"}, false},
    };
    for (const MouseCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.environment));
        PtyTerminal own;
        PtyOptions options;
        options.environment = c.environment;
        ASSERT_TRUE(StartIn(own, "qbkshell", options));
        ASSERT_TRUE(own.WaitForText("\u00bbQuit\u00ab"));
        EXPECT_EQ(own.MouseMode(), c.mouse ? TerminalMouseMode::move : TerminalMouseMode::none);
        EXPECT_EQ(own.Output().find("\x1b[?1000h") != std::string::npos, c.mouse);
        own.Write("\x1b");
        ASSERT_TRUE(own.WaitExit());
        EXPECT_EQ(own.ExitCode(), 0);
    }
}

TEST_F(TerminalHostTest, TerminalAnswersAtTheFindPromptAreNotTyped)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForMainScreen());
    terminal.Write("w");
    ASSERT_TRUE(terminal.WaitForText("Find>"));
    const int row = RowOf("Find>");
    const std::size_t at = terminal.RowText(row).find("Find>");
    terminal.Write("\x1b]11;rgb:0000/0000/0000\x1b\\");
    terminal.Write("\x1bP1+r636f6c6f7273=323536\x1b\\");
    terminal.Write("\x1b[?62;22c");
    terminal.Write("o");
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.RowText(row).find("Find> wo") != std::string::npos; }))
        << terminal.RowText(row);
    EXPECT_EQ(terminal.RowText(row).substr(at, 10), "Find> wo  ") << terminal.RowText(row);
}

TEST_F(TerminalHostTest, InANarrowLocaleLinesComeFromTheLineDrawingSetAndNoC1ByteIsSent)
{
    PtyOptions options;
    options.utf8 = false;
    options.environment = {"LANG=en_US.ISO-8859-1", "LC_ALL", "LC_CTYPE"};
    ASSERT_TRUE(Start(options));
    ASSERT_TRUE(terminal.WaitForText("Availible Menus:")) << terminal.ScreenText();
    ASSERT_TRUE(terminal.WaitForText(">Execute<")) << terminal.ScreenText();
    terminal.Write(TerminalKey("Down"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return EntryHighlighted(5); }));
    const std::string& out = terminal.Output();
    EXPECT_EQ(std::count_if(out.begin(), out.end(),
                            [](char c) {
                                const auto byte = static_cast<unsigned char>(c);
                                return byte >= 0x80;
                            }),
              0);
    // The frame's joints and lines in their cells, as the line-drawing set has them.
    EXPECT_EQ(terminal.Cell(1, 3).character, U'\u251C');   // the double joint as a single one
    EXPECT_EQ(terminal.Cell(2, 3).character, U'\u2500');
    EXPECT_EQ(terminal.Cell(1, 10).character, U'\u2502');
    EXPECT_EQ(RowOf(">Execute<"), 24);
    EXPECT_EQ(RowOf("Quintelbrookery #7.2"), 2);
    terminal.Write("\x1b");
    ASSERT_TRUE(terminal.WaitExit());
    // Text after the program is ASCII again, not line drawing.
    EXPECT_NE(out.rfind("\x1b(B"), std::string::npos);
    EXPECT_GT(out.rfind("\x1b(B"), out.rfind("\x1b(0"));
}

}   // namespace
