// The key queue behind KeyAvailable and GetKey: what each kind of key arrives as,
// on enhanced and older keyboards, the 16-event limit and the queue's order.
#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen.h"
#include "machine/bios_keys.h"
#include "machine/machine.h"
#include "shell/all_state.h"
#include "support/machine_fixture.h"

namespace
{

// Every byte GetKey delivers until the queue and the pending scan code are empty.
std::vector<int> DrainKeys()
{
    std::vector<int> bytes;
    while (KeyAvailable() || keyboard.scanCodePending)
        bytes.push_back(GetKey());
    return bytes;
}

std::string Typed(const std::vector<int>& bytes)
{
    std::string text;
    for (int b : bytes)
        text += static_cast<char>(b);
    return text;
}

class KeyboardTest : public MachineTest, public testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        if (!GetParam()) {
            std::uint8_t flags = PeekByte(biosDataSegment, bdaKeyboardFlags);
            PokeByte(biosDataSegment, bdaKeyboardFlags, static_cast<std::uint8_t>(flags & ~0x10));
        }
        StartConsoleLayer();
        ASSERT_EQ(keyboard.enhancedKeyboard, GetParam());
    }
};

struct KeyCase
{
    const char* script;
    std::vector<int> bytes;
};

TEST_P(KeyboardTest, EachKeyArrivesAsItsCharacterOrAsZeroAndItsScanCode)
{
    const KeyCase cases[] = {{"a", {0x61}},
                             {"A", {0x41}},
                             {"{Enter}", {0x0D}},
                             {"{Esc}", {0x1B}},
                             {"{Backspace}", {0x08}},
                             {"{F1}", {0, 0x3B}},
                             {"{F10}", {0, 0x44}},
                             {"{Alt-X}", {0, 0x2D}},
                             {"{S-F2}", {0, 0x55}},
                             {"{Up}", {0, 0x48}},
                             {"{Pad-Up}", {0, 0x48}},
                             {"{Del}", {0, 0x53}},
                             {"{Pad-Del}", {0, 0x53}},
                             {"{End}", {0, 0x4F}},
                             {"{Ctrl-A}", {0x01}},
                             {"\x84", {0x84}},
                             {"{Ctrl-Break}", {0, 0}}};
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.script);
        host.Keys(c.script);
        EXPECT_EQ(DrainKeys(), c.bytes);
    }
    // The character E0h typed with Alt on the number pad: on an enhanced keyboard it
    // reads like a grey key without a scan code.
    host.Keys("\xE0");
    const std::vector<int> expected = GetParam() ? std::vector<int>{0, 0} : std::vector<int>{0xE0};
    EXPECT_EQ(DrainKeys(), expected);
}

TEST_P(KeyboardTest, TheScanCodeOfAnExtendedKeyWaitsOutsideTheQueue)
{
    host.Keys("{F1}");
    ASSERT_TRUE(KeyAvailable());
    EXPECT_EQ(GetKey(), 0);
    // Callers take the second byte with GetKey directly; KeyAvailable does not see it.
    EXPECT_FALSE(KeyAvailable());
    EXPECT_EQ(GetKey(), 0x3B);
    EXPECT_FALSE(KeyAvailable());
}

TEST_P(KeyboardTest, SixteenKeysWaitInTheQueueAndTheRestWaitInTheMachineInOrder)
{
    host.Keys("abcdefghijklmnopq");
    AllowInterrupts();   // the keys that fit raise their interrupts while nothing reads
    EXPECT_EQ(keyboard.queue.pending, 16);
    EXPECT_EQ(Typed(DrainKeys()), "abcdefghijklmnopq");

    // The queue itself still refuses a seventeenth event.
    for (int i = 0; i < keyQueueSlots; ++i)
        EXPECT_TRUE(PutKeyEvent(KeyEvent{}));
    EXPECT_FALSE(PutKeyEvent(KeyEvent{}));
    EmptyKeyQueue();
    host.Keys("r");
    EXPECT_EQ(Typed(DrainKeys()), "r");
}

TEST_P(KeyboardTest, ThePastedRestArrivesAsTheProgramReadsAndRunawayInputIsBounded)
{
    std::string paste;
    for (int i = 0; i < 5000; ++i)
        paste += static_cast<char>('a' + i % 26);
    host.Keys(paste).Pause(100).Keys("{Enter}");
    // A program that reads one key now and then, with other work between.
    std::string got;
    while (got.empty() || got.back() != '\r') {
        ASSERT_LE(keyboard.queue.pending, keyQueueSlots);
        got += static_cast<char>(GetKey());
        BiosTicks();
    }
    // Sixteen in the queue and as many again as the machine holds; the rest was
    // lost at once, and the key typed after the paste still comes.
    const std::size_t kept = 16 + 4096;
    ASSERT_EQ(got.size(), kept + 1);
    EXPECT_EQ(got.substr(0, kept), paste.substr(0, kept));
}

TEST_P(KeyboardTest, TheQueueKeepsItsOrderAcrossTheWrapFromSlotSixteenToOne)
{
    host.Keys("0123456789");
    EXPECT_EQ(Typed(DrainKeys()), "0123456789");
    host.Keys("ABCDEFGHIJKLMNOP");
    AllowInterrupts();
    EXPECT_EQ(keyboard.queue.pending, 16);
    EXPECT_EQ(Typed(DrainKeys()), "ABCDEFGHIJKLMNOP");
}

TEST_P(KeyboardTest, GetKeyWaitsForAKeyTypedLater)
{
    host.Pause(2000).Keys("{Ctrl-Break}z");
    EXPECT_EQ(GetKey(), 0);
    EXPECT_EQ(GetKey(), 0);
    EXPECT_EQ(GetKey(), 'z');
    EXPECT_GE(host.NowMs(), 2000);
}

INSTANTIATE_TEST_SUITE_P(EnhancedAndOlder, KeyboardTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Enhanced" : "Older"; });

using KeyEventTest = MachineTest;

TEST_F(KeyEventTest, EachEventRecordsItsKindShiftStateAndKeyWord)
{
    StartConsoleLayer();
    host.Key(keyF1, 0x0004).Key(0x1E61, 0x0003);
    AllowInterrupts();
    ASSERT_EQ(keyboard.queue.pending, 2);
    const KeyEvent& first = keyboard.queue.slots[1];
    EXPECT_EQ(EventWord(first.kind), keyEventKind);
    EXPECT_EQ(EventWord(first.shiftState), 0x0004);
    EXPECT_EQ(EventWord(first.key), 0x3B00);
    EXPECT_EQ(EventWord(first.spare), 0);
    const KeyEvent& second = keyboard.queue.slots[2];
    EXPECT_EQ(EventWord(second.shiftState), 0x0003);
    EXPECT_EQ(EventWord(second.key), 0x0061);   // an ordinary character drops its scan code
}

}   // namespace
