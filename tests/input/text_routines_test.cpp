// Trimming, upper-casing, padding and the other shared text routines, and the wait
// for a key or a left click.
#include "input/text_routines.h"

#include <gtest/gtest.h>

#include <string>

#include "console/keyboard.h"
#include "console/mouse.h"
#include "console/mouse_driver.h"
#include "console/screen.h"
#include "machine/text.h"
#include "support/machine_fixture.h"

namespace
{

// Compares the shared text routines with fixed expected strings, then runs the key-or-click wait
// against scripted input. Results pass through Str where a plain string comparison is enough,
// while long runs and high characters are compared as Text. Several cases ask for more than 255
// characters to pin the length at which a Text is cut. The wait tests queue their whole script on
// the host before the call, because the wait returns only once a key or the left button turns up.
std::string Str(const Text& text)
{
    return std::string(text.View());
}

struct TextCase
{
    const char* input;
    const char* expected;
};

TEST(TextRoutinesTest, TrimRemovesOnlySpacesAtTheEnds)
{
    // Only the space character counts as blank: "\tA " loses its trailing space but keeps the tab.
    constexpr TextCase trimSpaces[] = {{"  A B  ", "A B"}, {"   ", ""}, {"", ""}, {"AB", "AB"}, {"\tA ", "\tA"}};
    for (const TextCase& c : trimSpaces) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Str(TrimSpaces(c.input)), c.expected);
    }
    EXPECT_EQ(Str(TrimLeading("  A B  ")), "A B  ");
    EXPECT_EQ(Str(TrimTrailing("  A B  ")), "  A B");
    EXPECT_EQ(Str(TrimLeading("    ")), "");
    EXPECT_EQ(Str(TrimTrailing("    ")), "");
}

TEST(TextRoutinesTest, UpperTextChangesOnlyLettersAToZ)
{
    // The characters { ` @ [ are the direct neighbours of a-z and A-Z in ASCII, so a range that is
    // one too wide would change them.
    EXPECT_EQ(Str(UpperText("sales-2.mnu az{`@[")), "SALES-2.MNU AZ{`@[");
    // Code page 437 letters (a with umlaut, e acute) and box characters stay as they are.
    const Text high("\x84\x82\xBA\xDB");
    EXPECT_EQ(UpperText(high), high);
}

TEST(TextRoutinesTest, PaddingFillsToWidthAndLeavesLongerTextAlone)
{
    EXPECT_EQ(Str(PadLeftTo("12345", 10)), "     12345");
    EXPECT_EQ(Str(PadRightTo("COMMAND", 9)), "COMMAND  ");
    EXPECT_EQ(Str(PadRightTo("AUTOEXEC.BAT", 9)), "AUTOEXEC.BAT");
    EXPECT_EQ(Str(PadLeftTo("AUTOEXEC.BAT", 9)), "AUTOEXEC.BAT");
    EXPECT_EQ(PadRightTo("", 300).Length(), 255);
}

TEST(TextRoutinesTest, ZeroPaddedWritesDecimalWithLeadingZeros)
{
    struct ZeroCase
    {
        int number;
        int width;
        const char* expected;
    };
    // The width is a minimum: 123 at width 2 keeps its three digits, and width 0 adds no zeros.
    constexpr ZeroCase cases[] = {{7, 2, "07"},      {93, 2, "93"}, {123, 2, "123"}, {0, 2, "00"},
                                  {1980, 4, "1980"}, {5, 0, "5"},   {-42, 0, "-42"}, {65535, 0, "65535"}};
    for (const ZeroCase& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Str(ZeroPadded(c.number, c.width)), c.expected);
    }
}

TEST(TextRoutinesTest, RunsAreCutAt255AndEmptyForNoCount)
{
    EXPECT_EQ(Str(SpaceRun(3)), "   ");
    EXPECT_TRUE(SpaceRun(0).IsEmpty());
    EXPECT_TRUE(SpaceRun(-4).IsEmpty());
    EXPECT_EQ(SpaceRun(1000), Text(std::string(255, ' ')));

    const Text line = RepeatText("\xCD", 77);
    EXPECT_EQ(line, Text(std::string(77, '\xCD')));
    EXPECT_EQ(Str(RepeatText("ab", 3)), "ababab");
    EXPECT_TRUE(RepeatText("ab", 0).IsEmpty());
    EXPECT_EQ(RepeatText("abc", 100).Length(), 255);
    // At counts from 1, so 255 is the last character; 85 whole repeats of "abc" fill 255 exactly
    // and end in 'c'.
    EXPECT_EQ(RepeatText("abc", 100).At(255), 'c');
}

TEST(TextRoutinesTest, CharRangeGivesSpacesBehindTheEnd)
{
    struct RangeCase
    {
        const char* text;
        int from;
        int to;
        const char* expected;
    };
    // Positions count from 1 and both ends are included: 2..5 of "abc" is four characters, "bc"
    // and two spaces, while 3..2 is empty.
    constexpr RangeCase cases[] = {
        {"abc", 2, 5, "bc  "}, {"abc", 1, 3, "abc"}, {"abc", 3, 2, ""}, {"", 1, 3, "   "}, {"abcdef", 4, 4, "d"}};
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.from << ".." << c.to);
        EXPECT_EQ(Str(CharRange(c.text, c.from, c.to)), c.expected);
    }
    EXPECT_EQ(CharRange("x", 1, 100000).Length(), 255);
}

// ---- Waiting for a key or a click ----

class WaitKeyOrClickTest : public MachineTest
{
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        StartConsoleLayer();
        TakeOverMouse();
    }
};

TEST_F(WaitKeyOrClickTest, AWaitingKeyEndsTheWaitAndIsDropped)
{
    host.Keys("{F1}x");
    WaitKeyOrClick();
    // Both bytes of the extended key are gone; the next key is still there.
    EXPECT_FALSE(keyboard.scanCodePending);
    ASSERT_TRUE(KeyAvailable());
    EXPECT_EQ(GetKey(), 'x');
}

TEST_F(WaitKeyOrClickTest, AHeldLeftButtonEndsTheWaitWithoutWaitingForTheRelease)
{
    // The button stays down for 500 ms, so it still reads as down afterwards only if the wait did
    // not sit out the release.
    host.MouseTo(40, 12).Buttons(1).Pause(500).Buttons(0);
    WaitKeyOrClick();
    EXPECT_TRUE(LeftButtonDown());
}

TEST_F(WaitKeyOrClickTest, OnlyTheLeftButtonCounts)
{
    // The right button goes down and up during the first 600 ms and the key follows, so returning
    // before 600 ms would mean the right button had ended the wait.
    host.MouseTo(40, 12).Buttons(2).Pause(300).Buttons(0).Pause(300).Keys("k");
    WaitKeyOrClick();
    EXPECT_GE(host.NowMs(), 600);
    EXPECT_FALSE(KeyAvailable());
}

}   // namespace
