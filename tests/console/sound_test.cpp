// The tick-counted delay on virtual time and the tone on timer channel 2.
#include "console/sound.h"

#include <gtest/gtest.h>

#include "console/keyboard.h"
#include "console/screen.h"
#include "machine/machine.h"
#include "machine/machine_internal.h"   // the divisor timer channel 2 was loaded with
#include "support/machine_fixture.h"

namespace
{

// Reads the word in the BIOS data area directly, the same word the at-0 case pokes.
std::uint16_t TickCount()
{
    return PeekWord(biosDataSegment, bdaTickCount);
}

// Returns right after the tick count changed, so a delay starts at a tick's beginning.
void WaitForTickStart()
{
    const std::uint16_t start = BiosTicks();
    // The empty body advances nothing itself, so the loop relies on the count moving while
    // BiosTicks() is polled.
    while (BiosTicks() == start) {
    }
}

using SoundTest = MachineTest;

TEST_F(SoundTest, DelayCountsTickChangesAfterTheFirstReading)
{
    struct DelayCase
    {
        int ms;
        int tickChanges;
        bool fromZero;
    };
    // The expected changes step up just past each multiple of 55 ms: 55 gives 0 and 56 gives 1,
    // 110 gives 1 and 111 gives 2.
    constexpr DelayCase cases[] = {{0, 0, false},
                                   {10, 0, false},
                                   {30, 0, false},
                                   {55, 0, false},
                                   {56, 1, false},
                                   {100, 1, false},
                                   {110, 1, false},
                                   {111, 2, false},
                                   {500, 9, false},
                                   // A count of 0 looks like no change at the first reading.
                                   {10, 1, true}};
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "DelayMs(" << c.ms << ")" << (c.fromZero ? " at 0" : ""));
        WaitForTickStart();
        if (c.fromZero)
            PokeWord(biosDataSegment, bdaTickCount, 0);
        // Read after the poke, so the at-0 case measures from 0 and not from the count it
        // replaced.
        const std::uint16_t before = TickCount();
        DelayMs(c.ms);
        EXPECT_EQ(TickCount() - before, c.tickChanges);
    }
}

TEST_F(SoundTest, KeysTypedDuringADelayWaitInTheQueue)
{
    StartConsoleLayer();
    // The key falls due 100 ms in, well inside the 500 ms delay, so the delay itself has to play
    // the script.
    host.Pause(100).Keys("k");
    DelayMs(500);
    EXPECT_TRUE(host.ScriptDone());
    ASSERT_TRUE(KeyAvailable());
    EXPECT_EQ(GetKey(), 'k');
}

TEST_F(SoundTest, ToneOnLoadsTheDivisorForTheFrequencyAndOpensTheGate)
{
    struct ToneCase
    {
        int hz;
        std::uint16_t divisor;
        unsigned heard;
    };
    // Divisors are 1193180 / hz cut to a whole number: 1193180 / 19 = 62798.9 gives 62798. At 18
    // the quotient, 66287, no longer fits 16 bits. The timer counts a divisor of 0 as 65536, hence
    // about 18 Hz.
    constexpr ToneCase cases[] = {{500, 2386, 500}, {200, 5965, 200}, {100, 11931, 100}, {19, 62798, 19}, {0, 0, 18}};
    for (const ToneCase& c : cases) {
        SCOPED_TRACE(c.hz);
        ToneOn(c.hz);
        EXPECT_EQ(machine.channel2Divisor, c.divisor);
        // Bit 0 is the gate of timer channel 2, bit 1 lets its output reach the speaker.
        EXPECT_EQ(PortIn(0x61) & 0x03, 0x03);
        ASSERT_FALSE(host.Tones().empty());
        EXPECT_EQ(host.Tones().back().hz, c.heard);
        ToneOff();
    }
}

TEST_F(SoundTest, ToneOffClosesTheSpeakerButLeavesTheTimerGateOn)
{
    // Starts with both low bits clear and two others set: ToneOff must drop bit 1 only, leaving
    // 0x31.
    PortOut(0x61, 0x30);
    ToneOn(500);
    ToneOff();
    EXPECT_EQ(PortIn(0x61), 0x31);
    EXPECT_EQ(machine.channel2Divisor, 0);
    // The divisor of 0 left by ToneOff must not show up as a second tone.
    ASSERT_EQ(host.Tones().size(), 1u);
    EXPECT_EQ(host.Tones()[0].hz, 500u);
    EXPECT_NE(host.Tones()[0].endMs, -1);
}

}   // namespace
