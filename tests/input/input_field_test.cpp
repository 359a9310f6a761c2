// The one-line input field: editing keys, the scrolling view, refusals with their
// tone, cancelling by Escape or a click, and the key poll and cursor shapes.
#include "input/input_field.h"
#include "input/key_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/mouse.h"
#include "console/mouse_driver.h"
#include "console/screen.h"
#include "machine/machine.h"
#include "machine/text.h"
#include "support/machine_fixture.h"

namespace
{

constexpr int fieldColumn = 5;
constexpr int fieldRow = 10;
const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

std::string Repeat(const std::string& keys, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += keys;
    return all;
}

std::string Str(const Text& text)
{
    return std::string(text.View());
}

class InputFieldTest : public MachineTest
{
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        StartConsoleLayer();
        TakeOverMouse();
        SetColours(15, 1);
    }

    // A machine just powered on for the next case of a table.
    void NewHost()
    {
        host = ScriptedBackend();
        InstallBackend(host);
        ResetConsole();
        ResetKeyboard();
        StartConsoleLayer();
        TakeOverMouse();
        SetColours(15, 1);
    }

    // Runs the field at (fieldColumn, fieldRow) on a row of '#' and returns the text.
    Text RunField(const std::string& initial, int limit, int width, std::string_view keys)
    {
        for (int column = 1; column <= 80; ++column)
            PokeWord(colourTextSegment, static_cast<std::uint16_t>((fieldRow - 1) * 160 + (column - 1) * 2),
                     HighLow(0x07, '#'));
        host.Type(keys);
        MoveCursor(fieldColumn, fieldRow);
        Text text(initial);
        cancelled = false;
        tonesBefore = host.Tones().size();
        InputField(text, limit, width, cancelled);
        return text;
    }

    // The tones the last field sounded, all of them the refusal tone.
    int RefusalTones() const
    {
        int count = 0;
        for (std::size_t i = tonesBefore; i < host.Tones().size(); ++i) {
            EXPECT_EQ(host.Tones()[i].hz, 200u);
            EXPECT_NE(host.Tones()[i].endMs, -1);
            ++count;
        }
        return count;
    }

    std::string FieldCells(int count) const { return ScreenRow(fieldRow).substr(fieldColumn - 1, count); }

    bool cancelled = false;
    std::size_t tonesBefore = 0;
};

TEST_F(InputFieldTest, EditingKeysChangeTheTextAndRefusalsSoundTheTone)
{
    struct EditCase
    {
        const char* initial;
        int limit;
        const char* keys;
        const char* result;
        int tones;
    };
    constexpr EditCase cases[] = {{"", 45, "hello{Enter}", "hello", 0},
                                  {"abc", 45, "{Enter}", "abc", 0},
                                  {"abc", 45, "{Home}X{Enter}", "Xabc", 0},
                                  {"abc", 45, "{Left}{Left}{Backspace}{Enter}", "bc", 0},
                                  {"abc", 45, "{Home}{Del}{Enter}", "bc", 0},
                                  {"abc", 45, "{Pad-Home}{Pad-Right}{Pad-Del}{Enter}", "ac", 0},
                                  {"abc", 45, "{Home}{Ins}XY{Enter}", "XYc", 0},
                                  {"abc", 45, "{Ins}XY{Enter}", "abcXY", 0},
                                  {"abc", 45, "{Home}{Ins}{Ins}X{Enter}", "Xabc", 0},
                                  {"abc", 45, "{Home}{End}Z{Enter}", "abcZ", 0},
                                  {"abc", 45, "{Right}{Right}Z{Enter}", "abcZ", 0},
                                  {"abc", 45, "{Left}{Left}{Left}{Left}{Left}Z{Enter}", "Zabc", 0},
                                  {"", 45, "\t\x84\x7F\xE0{F1}{Up}{PgDn}{Ctrl-A}a{Enter}", "a", 0},
                                  {"", 45, "{Backspace}{Enter}", "", 1},
                                  {"abc", 45, "{Home}{Backspace}{Enter}", "abc", 1},
                                  {"abc", 45, "{Del}{Enter}", "abc", 1},
                                  {"abcdefgh", 8, "x{Enter}", "abcdefgh", 1},
                                  {"abcdefgh", 8, "{Home}{Ins}Z{Enter}", "abcdefgh", 1},
                                  {"abcdefgh", 8, "{Home}{Del}{Ins}Z{Enter}", "Zcdefgh", 0}};
    for (const EditCase& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.initial << "\" + " << c.keys);
        const Text result = RunField(c.initial, c.limit, 7, c.keys);
        EXPECT_EQ(Str(result), c.result);
        EXPECT_FALSE(cancelled);
        EXPECT_EQ(RefusalTones(), c.tones);
    }
}

TEST_F(InputFieldTest, TheViewScrollsOneCharacterWhenTheCursorWouldLeaveIt)
{
    struct ViewCase
    {
        std::string initial;
        int limit;
        int width;
        std::string keys;
        std::string cells;   // the field's span + 1 cells and the cell after them
        int cursorColumn;
        int tones;
    };
    const std::string text45 = alphabet.substr(0, 45);
    const ViewCase cases[] = {
        // Command line: 38 cells; the 38th character scrolls the view.
        {"", 126, 37, alphabet.substr(0, 37) + "{Enter}", alphabet.substr(0, 37) + " #", 42, 0},
        {"", 126, 37, alphabet.substr(0, 38) + "{Enter}", alphabet.substr(1, 37) + " #", 42, 0},
        // Menu name: 8 cells; the first character scrolls out, the ninth is refused.
        {"", 8, 7, "abcdefg{Enter}", "abcdefg #", 12, 0},
        {"", 8, 7, "abcdefghi{Enter}", "bcdefgh #", 12, 1},
        // A full description opens with its first character hidden; Home shows it again.
        {text45, 45, 44, "{Enter}", alphabet.substr(1, 44) + " #", 49, 0},
        {text45, 45, 44, "{Home}{Enter}", text45 + "#", 5, 0},
        {text45, 45, 44, "{Home}{End}{Enter}", alphabet.substr(1, 44) + " #", 49, 0},
        // Search text: 16 cells; walking left scrolls back only past the first one shown.
        {alphabet.substr(0, 20), 45, 15, "{Enter}", alphabet.substr(5, 15) + " #", 20, 0},
        {alphabet.substr(0, 20), 45, 15, Repeat("{Left}", 15) + "{Enter}", alphabet.substr(5, 15) + " #", 5, 0},
        {alphabet.substr(0, 20), 45, 15, Repeat("{Left}", 16) + "{Enter}", alphabet.substr(4, 16) + "#", 5, 0}};
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limit << "/" << c.width << " \"" << c.initial << "\" + " << c.keys);
        RunField(c.initial, c.limit, c.width, c.keys);
        EXPECT_EQ(FieldCells(static_cast<int>(c.cells.size())), c.cells);
        EXPECT_EQ(ScreenChar(fieldColumn - 1, fieldRow), '#');
        EXPECT_EQ(CursorX(), c.cursorColumn);
        EXPECT_EQ(CursorY(), fieldRow);
        EXPECT_EQ(RefusalTones(), c.tones);
    }
}

TEST_F(InputFieldTest, TheFieldDrawsInTheCurrentColours)
{
    RunField("ab", 45, 15, "{Enter}");
    EXPECT_EQ(ScreenAttr(fieldColumn, fieldRow), 0x1F);
    EXPECT_EQ(ScreenAttr(fieldColumn + 15, fieldRow), 0x1F);
    EXPECT_EQ(ScreenAttr(fieldColumn + 16, fieldRow), 0x07);
}

TEST_F(InputFieldTest, EscapeOrALeftClickCancelsAndKeepsTheCallersText)
{
    struct CancelCase
    {
        const char* name;
        bool click;
    };
    constexpr CancelCase cases[] = {{"Escape", false}, {"left click", true}};
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.name);
        host.Keys("{Home}{Del}xyz");
        if (c.click)
            host.Pause(100).Click(60, 20);
        else
            host.Keys("{Esc}");
        const Text result = RunField("kept", 45, 15, "");
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(Str(result), "kept");
        EXPECT_EQ(FieldCells(8), "xyzept  ");   // the last drawn state stays on screen
        EXPECT_EQ(RefusalTones(), 0);
        WaitButtonsReleased();
    }
}

TEST_F(InputFieldTest, TheHeldButtonThatOpenedTheFieldDoesNotCancelIt)
{
    host.MouseTo(5, 5).Buttons(1).Keys("ok{Enter}").Pause(300).Buttons(0);
    const Text result = RunField("", 45, 15, "");
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(Str(result), "ok");
}

TEST_F(InputFieldTest, AHundredKeysArrivingAtOnceAllReachTheFieldInOrder)
{
    // A paste: every key in the same instant, far more than the key queue holds.
    const std::string pasted = Repeat(alphabet, 2).substr(0, 98) + "{Left}{Del}!";
    host.Keys(pasted + "{Enter}");
    MoveCursor(fieldColumn, fieldRow);
    Text text;
    InputField(text, 126, 70, cancelled);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(Str(text), Repeat(alphabet, 2).substr(0, 97) + "!");
}

// Keys that arrive together and do not fit ring once for the lot, so a long
// paste does not hold the field for a tone per key; keys typed one by one are
// each refused with their own tone, also when one comes while a tone sounds.
TEST_F(InputFieldTest, APasteThatDoesNotFitRingsOnceAndEachTypedKeyRingsAgain)
{
    struct PasteCase
    {
        const char* what;
        std::vector<std::string> pastes;   // each arrives at once, 500 ms after the one before
        std::string typed;                 // then typed key by key
        int tones;
    };
    const std::string long300 = Repeat(alphabet, 12).substr(0, 300);
    const PasteCase cases[] = {
        {"a paste that fits", {alphabet.substr(0, 45)}, "", 0},
        {"300 characters", {long300}, "", 1},
        {"two pastes that do not fit", {long300, "xyz"}, "", 2},
        {"a paste, then three typed keys", {long300}, "abc", 4},
        {"Backspace and Delete refused in one paste", {"{Home}{Backspace}{Backspace}{End}{Del}{Del}"}, "", 1},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.what);
        NewHost();
        for (const std::string& paste : c.pastes)
            host.Keys(paste).Pause(500);
        host.Type(c.typed + "{Enter}", 60);   // each key while the tone before still sounds
        MoveCursor(fieldColumn, fieldRow);
        Text text;
        tonesBefore = host.Tones().size();
        const std::int64_t startMs = host.NowMs();
        InputField(text, 45, 44, cancelled);
        EXPECT_FALSE(cancelled);
        EXPECT_EQ(RefusalTones(), c.tones);
        const std::string first = c.pastes.front();
        if (first[0] != '{') {
            EXPECT_EQ(Str(text), first.substr(0, 45));
        }
        // Each tone lasts a tick or two; the keys themselves take no time.
        EXPECT_LE(host.NowMs() - startMs, 500 * static_cast<std::int64_t>(c.pastes.size()) + 200 * (c.tones + 1) +
                                              200 * static_cast<std::int64_t>(c.typed.size() + 1));
    }
}

TEST_F(InputFieldTest, TheFieldEndsWithTheNormalCursor)
{
    for (const char* keys : {"{Enter}", "{Ins}{Enter}", "{Ins}{Ins}{Enter}", "{Esc}"}) {
        SCOPED_TRACE(keys);
        RunField("abc", 45, 15, keys);
        EXPECT_EQ(PeekWord(biosDataSegment, bdaCursorShape), normalCursorShape);
    }
}

// ---- Key poll and cursor shapes ----

TEST_F(InputFieldTest, PollKeyTextGivesOneOrTwoCharactersOrNothing)
{
    EXPECT_TRUE(PollKeyText().IsEmpty());
    host.Keys("{F1}{Enter}a{Alt-X}");
    EXPECT_EQ(PollKeyText(), Text(std::string_view("\x00\x3B", 2)));
    EXPECT_EQ(Str(PollKeyText()), "\r");
    EXPECT_EQ(Str(PollKeyText()), "a");
    EXPECT_EQ(PollKeyText(), Text(std::string_view("\x00\x2D", 2)));
    EXPECT_TRUE(PollKeyText().IsEmpty());
}

TEST_F(InputFieldTest, CursorShapesReachTheBios)
{
    struct ShapeCase
    {
        void (*set)();
        std::uint16_t shape;
    };
    constexpr ShapeCase cases[] = {{HideCursor, 0x2000}, {InsertCursor, 0x0D11}, {NormalCursor, 0x0D0E}};
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.shape);
        c.set();
        EXPECT_EQ(PeekWord(biosDataSegment, bdaCursorShape), c.shape);
    }
}

}   // namespace
