// The console layer in a real pseudo-terminal, read back through libvterm: what
// the terminal host draws, what it makes of the bytes terminals send, and that the
// terminal is given back as it was on every way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <termios.h>

#include "machine/bios_keys.h"
#include "machine/cp437.h"
#include "support/pty_terminal.h"

namespace
{

constexpr int fieldRow = 12;   // where console_check draws its parts
constexpr int labelRow = 14;
constexpr int pickRow = 16;
constexpr int echoRow = 20;

class TerminalConsoleTest : public testing::Test
{
protected:
    void Start(const std::vector<std::string>& arguments = {}, PtyOptions options = {})
    {
        ASSERT_TRUE(terminal.Start(ProgramPath("console_check"), arguments, options));
        ASSERT_TRUE(WaitForWholePicture(terminal)) << terminal.ScreenText();
    }

    // The picture is drawn from the top and may arrive in pieces; the labels are
    // the lowest part of it, so once they show, the rows above them are there.
    static bool WaitForWholePicture(PtyTerminal& on)
    {
        return on.WaitForText("Console check") &&
               on.WaitUntil([&] { return on.ScreenText().find("\u00bbQuit\u00ab") != std::string::npos; });
    }

    // The field is left and the pick has begun. The cursor alone does not tell:
    // it is hidden while any picture is drawn.
    bool WaitForPick()
    {
        return terminal.WaitUntil([&] {
            return !terminal.CursorVisible() && terminal.RowText(pickRow).find("Pick a word") != std::string::npos;
        });
    }

    // Nothing of the program's modes is left on: what a shell prompt needs.
    void ExpectTerminalGivenBack()
    {
        EXPECT_FALSE(terminal.AltScreen());
        EXPECT_EQ(terminal.MouseMode(), TerminalMouseMode::none);
        EXPECT_FALSE(terminal.PrivateModeSet(1006));
        EXPECT_FALSE(terminal.PrivateModeSet(1003));
        EXPECT_FALSE(terminal.PrivateModeSet(1000));
        EXPECT_TRUE(terminal.CursorVisible());
        EXPECT_TRUE(terminal.PenIsDefault());
        EXPECT_EQ(terminal.ScreenText().find("Console check"), std::string::npos);
    }

    PtyTerminal terminal;
};

TEST_F(TerminalConsoleTest, EveryCodePageByteShowsAsItsGlyph)
{
    Start();
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const TerminalCell cell = terminal.Cell(9 + b % 64, 3 + b / 64);
        EXPECT_EQ(cell.character, Cp437ToUnicode(static_cast<std::uint8_t>(b)));
    }
    EXPECT_TRUE(terminal.AltScreen());
    EXPECT_EQ(terminal.MouseMode(), TerminalMouseMode::move);
    EXPECT_TRUE(terminal.PrivateModeSet(1006));
}

TEST_F(TerminalConsoleTest, ColoursArriveAsTheTerminalAsksForThem)
{
    struct ColourCase
    {
        const char* term;
        const char* colorTerm;
        bool rgb;
        int brownIndex;
    };
    constexpr ColourCase cases[] = {
        {"xterm-256color", "truecolor", true, -1},
        {"xterm-256color", "", false, 130},
        {"xterm", "", false, 3},
        {"linux", "", false, 3},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.term << " " << c.colorTerm);
        PtyTerminal own;
        PtyOptions options;
        options.term = c.term;
        options.colorTerm = c.colorTerm;
        ASSERT_TRUE(own.Start(ProgramPath("console_check"), {}, options));
        ASSERT_TRUE(WaitForWholePicture(own)) << own.ScreenText();
        const TerminalCell brown = own.Cell(1, 10);
        if (c.rgb) {
            EXPECT_EQ(RgbText(brown.foreground), "#AA5500");
            EXPECT_EQ(RgbText(own.Cell(31, 9).background), "#AA5500");   // background colour 6
            EXPECT_EQ(RgbText(own.Cell(1, 1).background), "#0000AA");
            EXPECT_EQ(RgbText(own.Cell(2, 1).foreground), "#FFFFFF");
            EXPECT_EQ(RgbText(own.Cell(46, 8).foreground), "#5555FF");   // light blue, colour 9
        } else {
            EXPECT_EQ(brown.foregroundIndex, c.brownIndex);
        }
        // The Linux console gets its own cursor sizes, never the common form.
        if (std::strcmp(c.term, "linux") == 0) {
            ASSERT_TRUE(own.WaitUntil([&] { return own.Output().find("\x1b[?8c") != std::string::npos; }));
            EXPECT_EQ(own.Output().find(" q"), std::string::npos);
        }
        const TerminalCell blink = own.Cell(10, 10);
        EXPECT_TRUE(blink.blink);
        EXPECT_FALSE(brown.blink);
    }
}

TEST_F(TerminalConsoleTest, FieldTakesTypingAndCursorShapesFollowTheMode)
{
    Start();
    // The field starts in insert mode with the text behind the preset "abc".
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.CursorVisible(); }));
    EXPECT_EQ(terminal.CursorShape(), TerminalCursorShape::block);
    EXPECT_EQ(terminal.CursorRow(), fieldRow);
    EXPECT_EQ(terminal.CursorColumn(), 10);

    terminal.Write(TerminalKey("Ins"));   // overwrite mode
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.CursorShape() == TerminalCursorShape::underline; }));
    terminal.Write(TerminalKey("Home"));
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.CursorColumn() == 7; }));
    terminal.Write("XY");   // over a and b
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.RowText(fieldRow).find("XYc") != std::string::npos; }))
        << terminal.ScreenText();
    terminal.Write("\r");
    ASSERT_TRUE(WaitForPick()) << terminal.ScreenText();
    terminal.Click(13, labelRow);
    ASSERT_TRUE(terminal.WaitExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
    EXPECT_TRUE(terminal.WaitForText("field: XYc cancelled=0")) << terminal.ScreenText();
}

TEST_F(TerminalConsoleTest, PointerFollowsTheMouseAndAClickReturnsTheWord)
{
    PtyOptions options;
    options.colorTerm = "truecolor";
    Start({}, options);
    terminal.Write("\r");   // leave the field as it is
    ASSERT_TRUE(WaitForPick()) << terminal.ScreenText();

    // The pointer shows the cell's colours swapped: yellow on blue becomes blue on brown.
    const TerminalCell before = terminal.Cell(3, labelRow);
    terminal.MoveMouse(3, labelRow);
    ASSERT_TRUE(terminal.WaitUntil([&] { return !(terminal.Cell(3, labelRow).background == before.background); }));
    EXPECT_EQ(RgbText(terminal.Cell(3, labelRow).foreground), "#0000AA");
    EXPECT_EQ(terminal.Cell(3, labelRow).character, U'l');

    // Moving on gives the old cell its colours back.
    terminal.MoveMouse(14, labelRow);
    // One picture: the old cell given back, then the new one, which may come in a later piece.
    ASSERT_TRUE(terminal.WaitUntil([&] {
        return terminal.Cell(3, labelRow).background == before.background &&
               !(terminal.Cell(14, labelRow).background == before.background);
    })) << RgbText(terminal.Cell(3, labelRow).background)
        << " " << RgbText(terminal.Cell(14, labelRow).background);

    // A right click whose press and release arrive in one read, as a quick tap
    // sends them: the program must still see the button down.
    terminal.Write("\x1b[<2;14;14M\x1b[<2;14;14m");
    ASSERT_TRUE(terminal.WaitExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
    EXPECT_TRUE(terminal.WaitForText("click: \u00bbQuit\u00ab buttons=R")) << terminal.ScreenText();
}

TEST_F(TerminalConsoleTest, RecordedKeySequencesReachTheBiosAsItsKeyWords)
{
    struct KeyCase
    {
        const char* bytes;
        std::uint16_t word;
        std::uint8_t shiftFlags;
    };
    // What real terminals sent (tmux, xterm with and without metaSendsEscape, the
    // Linux console), and the word and shift flags a keyboard BIOS files for the key.
    constexpr KeyCase cases[] = {
        {"\x1bOP", keyF1, 0},
        {"\x1b[15~", keyF5, 0},
        {"\x1b[24~", keyF12, 0},
        {"\x1b[1;2P", keyShiftF1, 2},
        {"\x1b[21;2~", keyShiftF10, 2},
        {"\x1b[1;5P", keyCtrlF1, 4},
        {"\x1b[1;3P", keyAltF1, 8},
        {"\x1b[A", keyUp, 0},
        {"\x1b[1;2A", keyUp, 2},
        {"\x1b[1;5D", keyCtrlLeft, 4},
        {"\x1b[H", keyHome, 0},
        {"\x1b[1~", keyHome, 0},
        {"\x1b[F", keyEnd, 0},
        {"\x1b[4~", keyEnd, 0},
        {"\x1b[5~", keyPageUp, 0},
        {"\x1b[6~", keyPageDown, 0},
        {"\x1b[2~", keyInsert, 0},
        {"\x1b[3~", keyDelete, 0},
        {"\x7f", keyBackspace, 0},
        {"\x08", keyBackspace, 0},
        {"\t", keyTab, 0},
        {"\x1b[Z", keyShiftTab, 2},
        {"\r", keyEnter, 0},
        {"\x1b", keyEscape, 0},
        {"\x1b"
         "a",
         keyAltA, 8},
        {"\x1bx", keyAltX, 8},
        {"\x1bX", keyAltX, 8},
        {"\x01", keyCtrlA, 4},
        {" ", keySpace, 0},
        {"5", 0x0635, 0},
        {"\xe1", keyAltA, 8},
        {"\xc3\xa1", 0x00A0, 0},
        {"\x1b[[A", keyF1, 0},
        {"\x1b[23~", keyF11, 0},
        {"\xe2\x95\x94", 0x00C9, 0},
    };
    const int count = static_cast<int>(sizeof cases / sizeof cases[0]);
    // One key more to end it, so that the last case is seen on the screen too.
    Start({"bios", std::to_string(count + 1)});
    std::string expectedReport = "bios:";
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(testing::PrintToString(std::string(cases[i].bytes)));
        char shown[32];
        std::snprintf(shown, sizeof shown, "Key %d: %04X %02X", i + 1, cases[i].word, cases[i].shiftFlags);
        terminal.Write(cases[i].bytes);
        const std::string prefix = "Key " + std::to_string(i + 1) + ":";
        ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.RowText(echoRow).find(prefix) == 0; }))
            << terminal.RowText(echoRow);
        EXPECT_EQ(terminal.RowText(echoRow).substr(0, std::strlen(shown)), shown);
        expectedReport += std::string(shown).substr(prefix.size());
    }
    terminal.Write("q");
    expectedReport += " 1071 00";
    ASSERT_TRUE(terminal.WaitExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
    // Longer than a screen row: read it from what the program wrote.
    EXPECT_NE(terminal.Output().find(expectedReport + "\r\n"), std::string::npos) << expectedReport;
}

TEST_F(TerminalConsoleTest, ConsoleLayerHandsOnKeysAsKeyTexts)
{
    // Through the layer's hook: characters alone, extended keys as 0 and the
    // scan code, the grey keys like their number-pad twins.
    Start({"keys", "4"});
    const char* sequences[] = {"\x1bOP", "a", "\x1b[A"};
    const char* shown[] = {"Key 1: 00 3B", "Key 2: 61", "Key 3: 00 48"};
    for (int i = 0; i < 3; ++i) {
        terminal.Write(sequences[i]);
        ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.RowText(echoRow).find(shown[i]) == 0; }))
            << terminal.RowText(echoRow);
    }
    terminal.Write("\x1b[1;3P");
    ASSERT_TRUE(terminal.WaitExit());
    EXPECT_NE(terminal.Output().find("keys: 003B 61 0048 0068\r\n"), std::string::npos);
}

TEST_F(TerminalConsoleTest, EndingNormallyGivesTheTerminalBack)
{
    Start();
    terminal.Write("\x1b");   // Escape cancels the field, the click ends the pick
    ASSERT_TRUE(WaitForPick()) << terminal.ScreenText();
    terminal.Click(1, 25);
    ASSERT_TRUE(terminal.WaitExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
    ExpectTerminalGivenBack();
    EXPECT_TRUE(terminal.WaitForText("field: abc cancelled=1")) << terminal.ScreenText();
    EXPECT_NE(terminal.LocalModeFlags() & ECHO, 0u);
    EXPECT_NE(terminal.LocalModeFlags() & ICANON, 0u);
}

TEST_F(TerminalConsoleTest, EndingBySignalGivesTheTerminalBackAndDiesByIt)
{
    for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGSEGV}) {
        SCOPED_TRACE(signal);
        PtyTerminal own;
        ASSERT_TRUE(own.Start(ProgramPath("console_check"), {"keys", "0"}));
        ASSERT_TRUE(own.WaitForText("Console check"));
        own.Signal(signal);
        ASSERT_TRUE(own.WaitExit());
        // In a sanitizer build the sanitizer reports the fault and ends the
        // program its own way; it gets the signal after the terminal is back.
        const bool sanitizerReported = own.Output().find("AddressSanitizer") != std::string::npos;
        if (!(signal == SIGSEGV && sanitizerReported)) {
            EXPECT_EQ(own.TermSignal(), signal);
        }
        EXPECT_FALSE(own.AltScreen());
        EXPECT_EQ(own.MouseMode(), TerminalMouseMode::none);
        EXPECT_FALSE(own.PrivateModeSet(1006));
        EXPECT_TRUE(own.CursorVisible());
        EXPECT_TRUE(own.PenIsDefault());
        if (signal != SIGHUP) {
            EXPECT_NE(own.LocalModeFlags() & ECHO, 0u);
            EXPECT_NE(own.LocalModeFlags() & ICANON, 0u);
        }
    }
}

TEST_F(TerminalConsoleTest, StopGivesTheTerminalBackAndContinueRepaints)
{
    PtyOptions options;
    options.jobControl = true;
    Start({"keys", "1"}, options);
    terminal.Signal(SIGTSTP);
    ASSERT_TRUE(terminal.WaitUntil([&] { return !terminal.AltScreen() && terminal.Stopped(); }))
        << terminal.ScreenText();
    EXPECT_EQ(terminal.MouseMode(), TerminalMouseMode::none);
    EXPECT_TRUE(terminal.CursorVisible());
    // Someone else uses the screen meanwhile.
    terminal.Feed("\x1b[2J\x1b[Hshell prompt$ ");
    terminal.Signal(SIGCONT);
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.AltScreen(); }));
    ASSERT_TRUE(WaitForWholePicture(terminal)) << terminal.ScreenText();
    EXPECT_EQ(terminal.Cell(9 + 1, 3).character, Cp437ToUnicode(1));
    EXPECT_EQ(terminal.MouseMode(), TerminalMouseMode::move);
    // And it still reads keys.
    terminal.Write("q");
    ASSERT_TRUE(terminal.WaitExit());
    EXPECT_EQ(terminal.ExitCode(), 0);
    EXPECT_TRUE(terminal.WaitForText("keys: 71")) << terminal.ScreenText();
}

TEST_F(TerminalConsoleTest, SmallTerminalGetsTheNoticeUntilItGrows)
{
    PtyOptions options;
    options.columns = 60;
    options.rows = 20;
    ASSERT_TRUE(terminal.Start(ProgramPath("console_check"), {"keys", "1"}, options));
    ASSERT_TRUE(terminal.WaitForText("80 x 24")) << terminal.ScreenText();
    EXPECT_EQ(terminal.ScreenText().find("Console check"), std::string::npos);

    terminal.Resize(100, 30);
    ASSERT_TRUE(WaitForWholePicture(terminal)) << terminal.ScreenText();
    EXPECT_EQ(terminal.ScreenText().find("80 x 24"), std::string::npos);
    // Centred in the larger terminal: 10 columns and 2 rows of margin.
    EXPECT_EQ(terminal.Cell(10 + 9 + 0xC9 % 64, 2 + 3 + 0xC9 / 64).character, U'\u2554');

    terminal.Resize(79, 25);
    ASSERT_TRUE(terminal.WaitForText("80 x 24")) << terminal.ScreenText();
    terminal.Resize(80, 25);
    ASSERT_TRUE(terminal.WaitForText("Console check")) << terminal.ScreenText();
    terminal.Write("q");
    ASSERT_TRUE(terminal.WaitExit());
}

TEST_F(TerminalConsoleTest, ToneRingsTheBellOncePerTone)
{
    Start();
    const int bells = terminal.BellCount();
    // Backspace at the field's first position is refused with its tone.
    terminal.Write("\x1b[H");
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.CursorColumn() == 7; }));
    terminal.Write("\x7f");
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.BellCount() > bells; }));
    terminal.Write("\x7f");
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.BellCount() > bells + 1; }));
    // A key that shows comes out behind any tone the refusals still had to give.
    terminal.Write("Z");
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.RowText(fieldRow).find("Zabc") != std::string::npos; }))
        << terminal.RowText(fieldRow);
    EXPECT_EQ(terminal.BellCount(), bells + 2);
}

TEST_F(TerminalConsoleTest, FloodOfKeysArrivesWholeAndInOrder)
{
    // Forty keys in one read reach the machine at one poll point: the key queue
    // takes sixteen, the rest wait in the machine until it has room.
    Start({"keys", "41"});
    std::string flood;
    std::string expected = "keys:";
    constexpr char hex[] = "0123456789ABCDEF";
    for (int i = 0; i < 40; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        flood += c;
        expected += std::string(" ") + hex[c >> 4] + hex[c & 15];
    }
    terminal.Write(flood);
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.RowText(echoRow).find("Key 40: 6E") == 0; }))
        << terminal.RowText(echoRow);
    terminal.Write("!");
    ASSERT_TRUE(terminal.WaitExit());
    // The report is longer than a terminal row: read it from what the program wrote.
    EXPECT_NE(terminal.Output().find(expected + " 21\r\n"), std::string::npos) << terminal.Output();
}

TEST(TerminalWithoutTtyTest, StandardInputNotATerminalGivesOneLineAndFails)
{
    const PipedRun run = RunWithoutTerminal(ProgramPath("console_check"), {}, "q");
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1) << run.standardError;
    EXPECT_NE(run.standardError.find("not a terminal"), std::string::npos) << run.standardError;
}

}   // namespace
