// Time on the machine: the BIOS tick count on the host's (virtual) clock, the
// idle rest of a program that only polls, and the speaker behind ports 42h/43h/61h.
#include <gtest/gtest.h>

#include "machine/machine.h"
#include "support/machine_fixture.h"

namespace
{

std::uint32_t TickCount()
{
    BiosTicks();
    return PeekWord(biosDataSegment, bdaTickCount) |
           static_cast<std::uint32_t>(PeekWord(biosDataSegment, bdaTickCount + 2)) << 16;
}

HostDateTime At(int hour, int minute, int second)
{
    HostDateTime time;
    time.year = 1999;
    time.month = 12;
    time.day = 31;
    time.dayOfWeek = 5;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    return time;
}

class MachineTimerTest : public MachineTest
{
protected:
    // Powers the machine on again with the host clock at the given time.
    void StartAt(const HostDateTime& time)
    {
        host.SetStartTime(time);
        InstallBackend(host);
    }
};

TEST_F(MachineTimerTest, TickCountStartsFromTheHostClock)
{
    StartAt(At(10, 0, 0));
    EXPECT_EQ(TickCount(), 655433u) << "36000 s at 1193180/65536 Hz";
    StartAt(At(0, 0, 0));
    EXPECT_EQ(TickCount(), 0u);
    StartAt(At(23, 59, 59));
    EXPECT_EQ(TickCount(), 1573021u);
}

TEST_F(MachineTimerTest, TicksAdvanceAboutEighteenTimesASecond)
{
    StartAt(At(10, 0, 0));
    host.Pause(20000);
    const std::uint32_t start = TickCount();
    while (TickCount() < start + 182)
        ASSERT_LT(host.NowMs(), 20000) << "the tick count stopped";
    // 182 ticks are 9996 ms; the first tick came part of a period after the start.
    EXPECT_GE(host.NowMs(), 9996 - 55);
    EXPECT_LE(host.NowMs(), 9996);
    EXPECT_EQ(BiosTicks(), static_cast<std::uint16_t>(start + 182));
}

TEST_F(MachineTimerTest, MidnightWrapsTheCountAndRaisesTheFlag)
{
    StartAt(At(23, 59, 59));
    EXPECT_EQ(PeekByte(biosDataSegment, bdaMidnightFlag), 0);
    host.Pause(2000).Keys("x");
    while (host.NowMs() < 2000)
        TickCount();
    const std::uint32_t count = TickCount();
    EXPECT_LT(count, 40u) << "counts on from 0 after 1800B0h";
    EXPECT_GT(count, 10u);
    EXPECT_EQ(PeekByte(biosDataSegment, bdaMidnightFlag), 1);
}

TEST_F(MachineTimerTest, PollingWithNothingNewRestsUntilTheNextInput)
{
    host.Pause(1000).Keys("x");
    int polls = 0;
    for (;;) {
        Registers r;
        r.ax = 0x1100;
        Interrupt(0x16, r);
        ++polls;
        if (!r.zeroFlag)
            break;
        ASSERT_LT(polls, 1000) << "the machine never let the poll loop rest";
    }
    EXPECT_EQ(host.NowMs(), 1000) << "the key woke the program when it came, not at a tick";
    // About 18 rests a second, each after two polls that found nothing.
    EXPECT_GE(host.WaitCount(), 15);
    EXPECT_LE(host.WaitCount(), 25);
    EXPECT_LE(polls, 3 * host.WaitCount() + 3);
}

TEST_F(MachineTimerTest, PeekingAtAKeyItNeverTakesStillRests)
{
    host.Keys("k").Pause(10000);
    for (int i = 0; i < 400; ++i) {
        Registers r;
        r.ax = 0x1100;
        Interrupt(0x16, r);
        ASSERT_FALSE(r.zeroFlag);
    }
    EXPECT_GE(host.WaitCount(), 15);
}

TEST_F(MachineTimerTest, BusyProgramsNeverRest)
{
    for (int i = 0; i < 300; ++i) {
        Registers r;
        r.ax = 0x0300;
        Interrupt(0x10, r);
    }
    EXPECT_EQ(host.WaitCount(), 0) << "video calls never rest";

    // A program that draws between polls is working, not waiting.
    for (int i = 0; i < 300; ++i) {
        PokeByte(colourTextSegment, 0, static_cast<std::uint8_t>(i));
        AllowInterrupts();
    }
    EXPECT_EQ(host.WaitCount(), 0);
    EXPECT_EQ(host.NowMs(), 0);
}

// The AT BIOS wait lasts what it is asked, a part of a tick included, and keys
// typed meanwhile still reach the keyboard buffer.
TEST_F(MachineTimerTest, TheBiosWaitRestsItsMicrosecondsWhileKeysArrive)
{
    struct Case
    {
        std::uint32_t micros;
        std::int64_t endsAtMs;
    };
    constexpr Case cases[] = {{30000, 30}, {10000, 40}, {400000, 440}, {0, 440}};
    host.Pause(20).Keys("k").Pause(10000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.micros);
        Registers r;
        r.ax = 0x8600;
        r.cx = static_cast<std::uint16_t>(c.micros >> 16);
        r.dx = static_cast<std::uint16_t>(c.micros);
        Interrupt(0x15, r);
        EXPECT_EQ(host.NowMs(), c.endsAtMs);
    }
    Registers peek;
    peek.ax = 0x1100;
    Interrupt(0x16, peek);
    EXPECT_FALSE(peek.zeroFlag) << "the key typed during the first wait";
    EXPECT_EQ(peek.al(), 'k');

    // Another function of interrupt 15h is no wait.
    Registers other;
    other.ax = 0x8800;
    other.dx = 1000;
    Interrupt(0x15, other);
    EXPECT_EQ(host.NowMs(), 440);
}

// The port sequence a program uses to sound a divisor and to stop.
void SpeakerOn(std::uint16_t divisor)
{
    PortOut(0x43, 0xB6);
    PortOut(0x42, static_cast<std::uint8_t>(divisor));
    PortOut(0x42, static_cast<std::uint8_t>(divisor >> 8));
    PortOut(0x61, PortIn(0x61) | 0x03);
}

void SpeakerOff()
{
    PortOut(0x61, (PortIn(0x61) & 0xFD) | 0x01);
    PortOut(0x43, 0xB6);
    PortOut(0x42, 0);
    PortOut(0x42, 0);
}

void WaitMs(ScriptedBackend& host, int ms)
{
    const std::int64_t until = host.NowMs() + ms;
    host.Pause(static_cast<int>(until - host.NowMs()) + 1000).Keys("x");
    while (host.NowMs() < until)
        BiosTicks();
}

TEST_F(MachineTimerTest, SpeakerGateSoundsTheDivisorsFrequency)
{
    struct ToneCase
    {
        std::uint16_t divisor;
        unsigned hz;
    };
    constexpr ToneCase cases[] = {{2386, 500}, {5965, 200}, {11931, 100}, {0, 18}, {1, 1193180}};
    for (const ToneCase& c : cases)
        SpeakerOn(c.divisor), SpeakerOff();
    ASSERT_EQ(host.Tones().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].divisor);
        EXPECT_EQ(host.Tones()[i].hz, cases[i].hz);
        EXPECT_GE(host.Tones()[i].endMs, 0) << "stopped";
    }
    EXPECT_EQ(PortIn(0x61) & 0x03, 0x01) << "gate left on, speaker off";
}

TEST_F(MachineTimerTest, ToneIsHeardOncePerChange)
{
    SpeakerOn(2386);
    PortOut(0x61, PortIn(0x61) | 0x03);   // on again: no new tone
    WaitMs(host, 500);
    SpeakerOn(5965);   // new divisor while sounding
    SpeakerOff();
    SpeakerOff();
    ASSERT_EQ(host.Tones().size(), 2u);
    EXPECT_EQ(host.Tones()[0].hz, 500u);
    EXPECT_EQ(host.Tones()[0].startMs, 0);
    EXPECT_GE(host.Tones()[0].endMs, 500);
    EXPECT_EQ(host.Tones()[1].hz, 200u);

    // Only both gate bits together sound.
    PortOut(0x61, 0x01);
    PortOut(0x61, 0x02);
    EXPECT_EQ(host.Tones().size(), 2u);
    EXPECT_EQ(PortIn(0x61), 0x02) << "reads back the last value written";
}

}   // namespace
