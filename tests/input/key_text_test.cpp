// Key words named once and read as key texts: every key a screen compares with
// must arrive from the keyboard as exactly the text its word names.
#include "input/key_text.h"

#include <gtest/gtest.h>

#include "console/screen.h"
#include "input/input_field.h"
#include "support/machine_fixture.h"

namespace
{

using KeyTextTest = MachineTest;

TEST_F(KeyTextTest, PressedKeysReadAsTheTextOfTheirWord)
{
    StartConsoleLayer();
    struct Case
    {
        const char* pressed;
        std::uint16_t word;
        const char* text;
        int length;
    };
    constexpr Case cases[] = {
        {"{Enter}", keyEnter, "\r", 1},
        {"{Esc}", keyEscape, "\x1B", 1},
        {"{Backspace}", keyBackspace, "\x08", 1},
        {"{Ctrl-T}", CtrlKey('T'), "\x14", 1},
        {"{F7}", keyF7, "\0\x41", 2},
        {"{S-F2}", keyShiftF2, "\0\x55", 2},
        {"{Up}", keyUp, "\0\x48", 2},       // grey block: E0h filed, 0 read
        {"{Pad-Up}", keyUp, "\0\x48", 2},   // its number-pad twin reads the same
        {"{PgDn}", keyPageDown, "\0\x51", 2},
        {"{Del}", keyDelete, "\0\x53", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressed);
        EXPECT_EQ(KeyTextOf(c.word), Text(std::string_view(c.text, c.length)));
        host.Keys(c.pressed);
        const Text read = PollKeyText();
        EXPECT_TRUE(IsKey(read, c.word));
        EXPECT_EQ(ExtendedScanCode(read), c.length == 2 ? KeyScanCode(c.word) : 0);
    }
}

}   // namespace
