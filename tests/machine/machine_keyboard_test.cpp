// The keyboard side of the machine: key words by name and character, the BIOS
// buffer behind the default vector 09h handler, interrupt 16h, and a program hook
// chained in front of the BIOS handler.
#include <vector>

#include <gtest/gtest.h>

#include "machine/bios_keys.h"
#include "machine/machine.h"
#include "support/machine_fixture.h"

namespace
{

Registers Keyboard(std::uint16_t ax)
{
    Registers r;
    r.ax = ax;
    Interrupt(0x16, r);
    return r;
}

// Takes every key the BIOS buffer holds through function 10h.
std::vector<std::uint16_t> DrainBiosBuffer()
{
    std::vector<std::uint16_t> words;
    while (!Keyboard(0x1100).zeroFlag)
        words.push_back(Keyboard(0x1000).ax);
    return words;
}

TEST(BiosKeysTest, CharactersBecomeTheKeysThatTypeThem)
{
    struct CharacterCase
    {
        std::uint8_t character;
        std::uint16_t word;
    };
    constexpr CharacterCase cases[] = {
        {'a', 0x1E61},  {'A', 0x1E41},  {'z', 0x2C7A},  {'1', 0x0231},  {'!', 0x0221},  {'0', 0x0B30},
        {' ', 0x3920},  {'~', 0x297E},  {'`', 0x2960},  {'/', 0x352F},  {'?', 0x353F},  {'\\', 0x2B5C},
        {'|', 0x2B7C},  {'"', 0x2822},  {'\r', 0x1C0D}, {0x1B, 0x011B}, {0x08, 0x0E08}, {'\t', 0x0F09},
        {0x01, 0x1E01}, {0x1A, 0x2C1A}, {0xE0, 0x00E0}, {0x82, 0x0082}, {0xFF, 0x00FF},
    };
    for (const CharacterCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.character));
        EXPECT_EQ(BiosKeyForCharacter(c.character), c.word);
    }
}

TEST(BiosKeysTest, ScriptNamesGiveEnhancedKeyWords)
{
    struct NameCase
    {
        const char* name;
        std::uint16_t word;
    };
    constexpr NameCase cases[] = {
        {"Down", 0x50E0},      {"up", 0x48E0},         {"Left", 0x4BE0},      {"Right", 0x4DE0},  {"Home", 0x47E0},
        {"End", 0x4FE0},       {"PgUp", 0x49E0},       {"PgDn", 0x51E0},      {"Ins", 0x52E0},    {"Del", 0x53E0},
        {"Pad-Up", 0x4800},    {"Enter", 0x1C0D},      {"Esc", 0x011B},       {"Tab", 0x0F09},    {"S-Tab", 0x0F00},
        {"Backspace", 0x0E08}, {"F1", 0x3B00},         {"F10", 0x4400},       {"F11", 0x8500},    {"F12", 0x8600},
        {"S-F1", 0x5400},      {"Shift-F10", 0x5D00},  {"S-F12", 0x8800},     {"C-F1", 0x5E00},   {"A-F2", 0x6900},
        {"Alt-X", 0x2D00},     {"alt-a", 0x1E00},      {"Ctrl-A", 0x1E01},    {"C-Z", 0x2C1A},    {"Alt-1", 0x7800},
        {"Alt-0", 0x8100},     {"Ctrl-Break", 0x0000}, {"Ctrl-Left", 0x73E0}, {"0x4B00", 0x4B00},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint16_t word = 0xFFFF;
        EXPECT_TRUE(BiosKeyByName(c.name, word));
        EXPECT_EQ(word, c.word);
    }
    constexpr const char* unknown[] = {"", "F0", "F13", "Alt-", "S-A", "Ctrl-1", "Downn", "0x", "0x12345", "Alt-XY"};
    for (const char* name : unknown) {
        std::uint16_t word = 0;
        EXPECT_FALSE(BiosKeyByName(name, word)) << name;
    }
}

using MachineKeyboardTest = MachineTest;

int BiosBufferCount()
{
    const int head = PeekWord(biosDataSegment, bdaKeyBufferHead);
    const int tail = PeekWord(biosDataSegment, bdaKeyBufferTail);
    return (tail - head + 32) % 32 / 2;
}

TEST_F(MachineKeyboardTest, BiosBufferHoldsFifteenKeysAndTheRestWaitInOrder)
{
    PressKeys("abcdefghijklmnopq");   // 17 keys arrive before the program looks
    AllowInterrupts();
    EXPECT_EQ(BiosBufferCount(), 15);
    const std::vector<std::uint16_t> words = DrainBiosBuffer();
    ASSERT_EQ(words.size(), 17u);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(words[i], BiosKeyForCharacter(static_cast<std::uint8_t>('a' + i))) << i;

    // Emptied, it takes keys again, across the ring's wrap.
    PressKeys("xyz");
    AllowInterrupts();
    EXPECT_EQ(DrainBiosBuffer(), (std::vector<std::uint16_t>{0x2D78, 0x1579, 0x2C7A}));
}

TEST_F(MachineKeyboardTest, OldFunctionsTurnGreyKeysIntoNumberPadKeys)
{
    struct ReadCase
    {
        std::uint16_t filed;
        std::uint16_t enhanced;
        std::uint16_t old;
    };
    constexpr ReadCase cases[] = {
        {keyUp, 0x48E0, 0x4800},  {keyDelete, 0x53E0, 0x5300},
        {keyF11, 0x8500, 0x8500}, {0x00E0, 0x00E0, 0x00E0},   // E0h typed on the number pad has no scan code
        {0x1E61, 0x1E61, 0x1E61},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.filed);
        host.Key(c.filed).Key(c.filed);
        AllowInterrupts();
        const Registers peekEnhanced = Keyboard(0x1100);
        EXPECT_FALSE(peekEnhanced.zeroFlag);
        EXPECT_EQ(peekEnhanced.ax, c.enhanced);
        const Registers peekOld = Keyboard(0x0100);
        EXPECT_EQ(peekOld.ax, c.old);
        EXPECT_EQ(Keyboard(0x1000).ax, c.enhanced);
        EXPECT_EQ(Keyboard(0x0000).ax, c.old);
        EXPECT_TRUE(Keyboard(0x1100).zeroFlag);
        EXPECT_TRUE(Keyboard(0x0100).zeroFlag);
    }
}

TEST_F(MachineKeyboardTest, WaitingForAKeyRestsUntilItArrives)
{
    host.Pause(700).Keys("{F1}");
    EXPECT_EQ(Keyboard(0x1000).ax, keyF1);
    EXPECT_EQ(host.NowMs(), 700);
    EXPECT_GT(host.WaitCount(), 0);
}

struct HookLog
{
    int calls = 0;
    std::vector<std::uint16_t> keys;
    std::vector<std::uint16_t> shifts;
    InterruptHandler previous = nullptr;
};
HookLog hookLog;

// A program's hook as a PC program writes one: the old handler first, then one key
// out of the BIOS buffer.
void TestHook()
{
    ++hookLog.calls;
    hookLog.previous();
    Registers r;
    r.ax = 0x1100;
    Interrupt(0x16, r);
    if (r.zeroFlag)
        return;
    r.ax = 0x1000;
    Interrupt(0x16, r);
    hookLog.keys.push_back(r.ax);
    hookLog.shifts.push_back(PeekWord(biosDataSegment, bdaShiftFlags));
}

TEST_F(MachineKeyboardTest, HookSeesEveryKeyOnceInOrder)
{
    hookLog = HookLog{};
    hookLog.previous = GetInterruptVector(0x09);
    ASSERT_NE(hookLog.previous, nullptr);
    SetInterruptVector(0x09, TestHook);

    std::vector<std::uint16_t> expected;
    for (int i = 0; i < 20; ++i)   // more than the BIOS buffer holds
    {
        const std::uint16_t word = BiosKeyForCharacter(static_cast<std::uint8_t>('A' + i));
        host.Key(word, static_cast<std::uint16_t>(i % 2 == 0 ? 0x0002 : 0x0000));
        expected.push_back(word);
    }
    host.Keys("{Down}{Ctrl-Break}");
    expected.push_back(keyDown);
    expected.push_back(keyCtrlBreak);
    AllowInterrupts();

    EXPECT_EQ(hookLog.calls, 22);
    EXPECT_EQ(hookLog.keys, expected);
    ASSERT_EQ(hookLog.shifts.size(), 22u);
    EXPECT_EQ(hookLog.shifts[0], 0x0002) << "left shift with the first key";
    EXPECT_EQ(hookLog.shifts[1], 0x0000);
    EXPECT_TRUE(DrainBiosBuffer().empty());

    SetInterruptVector(0x09, hookLog.previous);
    PressKeys("q");
    AllowInterrupts();
    EXPECT_EQ(hookLog.calls, 22) << "restored vector: the hook is out of the chain";
    EXPECT_EQ(DrainBiosBuffer(), (std::vector<std::uint16_t>{0x1071}));
}

// A hook whose own queue takes keysAllowed keys in all and has not been read:
// once that is full it leaves the key where it is, neither chaining to the old
// vector nor reading the BIOS.
int keysAllowed = 0;
void FillingHook()
{
    if (static_cast<int>(hookLog.keys.size()) >= keysAllowed)
        return;
    TestHook();
}

TEST_F(MachineKeyboardTest, KeysWaitForRoomInTheHooksQueueAndLaterEventsWaitBehindThem)
{
    hookLog = HookLog{};
    hookLog.previous = GetInterruptVector(0x09);
    SetInterruptVector(0x09, FillingHook);
    keysAllowed = 2;
    host.Keys("abcde").MouseTo(40, 10).Keys("f");
    AllowInterrupts();
    EXPECT_EQ(hookLog.keys, (std::vector<std::uint16_t>{0x1E61, 0x3062})) << "only as many as the queue takes";
    Registers mouse;
    mouse.ax = 0x0003;
    Interrupt(0x33, mouse);
    EXPECT_NE(mouse.cx, 312) << "the move waits behind the keys before it";

    keysAllowed = 5;
    AllowInterrupts();
    EXPECT_EQ(hookLog.keys.size(), 5u);
    mouse.ax = 0x0003;
    Interrupt(0x33, mouse);
    EXPECT_EQ(mouse.cx, 312);
    EXPECT_EQ(mouse.dx, 72);
    EXPECT_EQ(hookLog.keys.size(), 5u);

    keysAllowed = 100;
    AllowInterrupts();
    EXPECT_EQ(hookLog.keys, (std::vector<std::uint16_t>{0x1E61, 0x3062, 0x2E63, 0x2064, 0x1265, 0x2166}));
    EXPECT_EQ(hookLog.calls, 6) << "each key taken once";
    EXPECT_TRUE(DrainBiosBuffer().empty()) << "a key left where it was never reached the BIOS buffer";
    SetInterruptVector(0x09, hookLog.previous);
}

TEST_F(MachineKeyboardTest, ProgramGetsThroughItsQueuedKeysBeforeAnyRest)
{
    hookLog = HookLog{};
    hookLog.previous = GetInterruptVector(0x09);
    SetInterruptVector(0x09, TestHook);
    host.Keys("{Home}{Home}{Home}{Home}{Home}{Home}{Home}{Home}{Home}{Home}{Home}{Home}{Home}{Home}{Home}{Home}");
    host.Pause(5000).Keys("x");
    // A main loop that polls a few times per key and draws nothing for Home.
    std::size_t taken = 0;
    while (taken < 16) {
        AllowInterrupts();
        BiosTicks();
        Registers status;
        status.ax = 0x0003;
        Interrupt(0x33, status);
        if (taken < hookLog.keys.size()) {
            EXPECT_EQ(hookLog.keys[taken], keyHome);
            ++taken;
        }
        ASSERT_LT(host.NowMs(), 5000);
    }
    EXPECT_EQ(host.NowMs(), 0) << "no key waited for a tick behind the one before";
    EXPECT_EQ(host.WaitCount(), 0);
    SetInterruptVector(0x09, hookLog.previous);
}

TEST_F(MachineKeyboardTest, DamagedBufferPointersDoNotReachOtherMemory)
{
    PokeWord(biosDataSegment, bdaKeyBufferTail, 0x0017);   // inside the shift flags
    PokeWord(biosDataSegment, bdaShiftFlags, 0);
    PressKeys("k");
    AllowInterrupts();
    EXPECT_EQ(PeekByte(biosDataSegment, 0x0018), 0);
    EXPECT_EQ(DrainBiosBuffer(), (std::vector<std::uint16_t>{0x256B}));
}

}   // namespace
