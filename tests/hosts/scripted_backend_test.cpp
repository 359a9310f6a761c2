// The scripted host: keys by name at their script times, the virtual clock and
// date, the used-up script that ends a waiting program, and the DOS failure
// countdown.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/scripted_backend.h"
#include "machine/bios_keys.h"
#include "machine/machine.h"
#include "support/machine_fixture.h"

namespace
{

// Reads one key through BIOS interrupt 16h with AH=10h, which blocks until a key is there. The
// returned word holds the scan code in the high byte and the character in the low byte. While it
// blocks, the virtual clock moves on to the next scripted key.
std::uint16_t WaitKey()
{
    Registers r;
    r.ax = 0x1000;
    Interrupt(0x16, r);
    return r.ax;
}

using ScriptedBackendTest = MachineTest;

TEST_F(ScriptedBackendTest, KeysArriveInScriptOrderAtTheirTimes)
{
    // A doubled brace is one literal brace, hence 0x1A7B. A pause delays everything scripted after
    // it, so the first three keys share time 0 and the last three share 250 ms.
    host.Keys("a{Down}{{").Pause(250).Keys("{Alt-X}{Ctrl-A}\x82");
    struct Expect
    {
        std::uint16_t word;
        std::int64_t ms;
    };
    const Expect expected[] = {
        {0x1E61, 0}, {keyDown, 0}, {0x1A7B, 0}, {0x2D00, 250}, {0x1E01, 250}, {0x0082, 250},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.word);
        EXPECT_EQ(WaitKey(), e.word);
        EXPECT_EQ(host.NowMs(), e.ms);
    }
}

TEST_F(ScriptedBackendTest, TypedKeysComeOneByOneSoNoneIsLost)
{
    // Thirty keys at once would overflow the 15-key BIOS buffer; typed, none is lost.
    const std::string text = "abcdefghijklmnopqrstuvwxyz0123";
    // Key i is due at i * 20 ms, so the thirtieth character, at index 29, arrives at 580 ms.
    host.Type(text + "{Enter}", 20);
    for (std::size_t i = 0; i < text.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(WaitKey() & 0xFF, static_cast<std::uint8_t>(text[i]));
        EXPECT_EQ(host.NowMs(), static_cast<std::int64_t>(i) * 20);
    }
    EXPECT_EQ(WaitKey(), keyEnter);
}

TEST_F(ScriptedBackendTest, UnknownKeyNameStopsTheTest)
{
    // An unclosed brace is refused with the same message as a misspelt name.
    EXPECT_DEATH(host.Keys("{Dwon}"), "no key is named \"Dwon\"");
    EXPECT_DEATH(host.Keys("{Down"), "no key is named");
}

TEST_F(ScriptedBackendTest, WaitingPastTheScriptEndsTheRun)
{
    host.Keys("q");
    // The first wait takes the q. The second can never be met, so the run ends there with its own
    // exit code instead of hanging.
    const ProgramResult result = RunProgram([] {
        WaitKey();
        WaitKey();   // nothing more comes
    });
    EXPECT_EQ(result.exitCode, scriptUsedUpExitCode);
    EXPECT_TRUE(result.scriptUsedUp);
}

TEST_F(ScriptedBackendTest, UsedUpScriptIsReportedWithTheScreen)
{
    // The word puts 'W' (0x57) with attribute 7 in the top left cell, which the expected report
    // shows behind row number 1.
    PokeWord(colourTextSegment, 0, 0x0757);
    EXPECT_EXIT(WaitKey(), testing::ExitedWithCode(scriptUsedUpExitCode), "script used up(.|\\n)* 1\\|W");
}

TEST_F(ScriptedBackendTest, LongPauseAtTheEndIsNotUsedUp)
{
    // The script lasts to 60000 ms and the program leaves at 59000, so it ends by its own exit
    // while the pause still runs.
    host.Pause(60000);
    const ProgramResult result = RunProgram([] {
        while (CurrentBackend().Microseconds() < 59000 * 1000LL)
            BiosTicks();
        ProgramExit(0);
    });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(result.scriptUsedUp);
}

TEST_F(ScriptedBackendTest, RunProgramBringsBackTheScreenAndTones)
{
    host.Keys("x");
    const ProgramResult result = RunProgram([] {
        PokeWord(colourTextSegment, 160 + 4, 0x1E41);   // 'A' at column 3, row 2
        Registers r;
        // Interrupt 10h counts cells from 0, the result from 1: row 4, column 9 come back as row
        // 5, column 10.
        r.ax = 0x0200;
        r.dx = HighLow(4, 9);
        Interrupt(0x10, r);
        // Timer channel 2 takes its divisor low byte first: 0x0952 is 2386, and 1193182 / 2386 is
        // about 500 Hz. Setting the low two bits of port 61h turns the speaker on, and nothing
        // turns it off before the exit.
        PortOut(0x43, 0xB6);
        PortOut(0x42, 0x52);
        PortOut(0x42, 0x09);
        PortOut(0x61, 0x03);
        WaitKey();
        ProgramExit(5);
    });
    EXPECT_EQ(result.exitCode, 5);
    EXPECT_EQ(result.CharAt(3, 2), 'A');
    EXPECT_EQ(result.AttrAt(3, 2), 0x1E);
    EXPECT_EQ(result.Row(2).substr(0, 4), "  A ");
    EXPECT_EQ(result.cursorColumn, 10);
    EXPECT_EQ(result.cursorRow, 5);
    ASSERT_EQ(result.tones.size(), 1u);
    EXPECT_EQ(result.tones[0].hz, 500u);
    EXPECT_EQ(result.tones[0].endMs, -1) << "still sounding at the end";
}

TEST_F(ScriptedBackendTest, LocalTimeRunsOnVirtualTimeAcrossDates)
{
    HostDateTime start;
    start.year = 1999;
    start.month = 12;
    start.day = 31;
    start.dayOfWeek = 5;
    start.hour = 23;
    start.minute = 59;
    start.second = 58;
    start.hundredths = 50;
    host.SetStartTime(start);
    // Waiting for the key carries the clock 3 s past 23:59:58.50, to 00:00:01.50 in the next year.
    host.Pause(3000).Keys("x");
    WaitKey();
    const HostDateTime now = host.LocalTime();
    EXPECT_EQ(now.year, 2000);
    EXPECT_EQ(now.month, 1);
    EXPECT_EQ(now.day, 1);
    EXPECT_EQ(now.dayOfWeek, 6) << "1 January 2000 was a Saturday";
    EXPECT_EQ(now.hour, 0);
    EXPECT_EQ(now.minute, 0);
    EXPECT_EQ(now.second, 1);
    EXPECT_EQ(now.hundredths, 50);

    // The time of day is still 23:59:58.50, so three seconds again cross midnight, here into 29
    // February. WaitUntil takes microseconds.
    start.year = 2024;   // leap day
    start.month = 2;
    start.day = 28;
    start.dayOfWeek = 3;
    ScriptedBackend leap;
    leap.SetStartTime(start);
    leap.Pause(3000);
    leap.WaitUntil(3000 * 1000LL);
    EXPECT_EQ(leap.LocalTime().month, 2);
    EXPECT_EQ(leap.LocalTime().day, 29);
    EXPECT_EQ(leap.LocalTime().dayOfWeek, 4);
}

TEST_F(ScriptedBackendTest, DosFailureComesOnceAfterTheCountdown)
{
    EXPECT_EQ(TakeInjectedDosFailure(), 0) << "nothing armed";
    // Two calls pass, the third gets code 5, and the failure is then spent. A countdown of 0 hits
    // the very next call.
    host.FailDosCallAfter(2, 5);
    std::vector<int> answers;
    for (int i = 0; i < 5; ++i)
        answers.push_back(TakeInjectedDosFailure());
    EXPECT_EQ(answers, (std::vector<int>{0, 0, 5, 0, 0}));
    host.FailDosCallAfter(0, 3);
    EXPECT_EQ(TakeInjectedDosFailure(), 3);
}

}   // namespace
