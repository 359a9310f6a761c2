#include "console/sound.h"

#include "machine/machine.h"

constexpr int msPerTick = 55;
constexpr long timerClockHz = 1193180;

void DelayMs(int ms)
{
    const int duration = ms & 0xFFFF;
    // 100 ms gives n = 2: a nonzero first reading takes one, so the wait ends at the next tick
    // change, within about 55 ms.
    int n = duration / msPerTick + (duration % msPerTick != 0 ? 1 : 0);
    // last starts at 0, so the first reading normally counts as a change.
    std::uint16_t last = 0;
    while (n > 0) {
        const std::uint16_t now = BiosTicks();
        if (now != last) {
            last = now;
            --n;
        }
    }
}

void RestMs(int ms)
{
    if (ms <= 0)
        return;
    const std::uint32_t micros = static_cast<std::uint32_t>(ms) * 1000;
    Registers r;
    r.ax = HighLow(0x86, 0);
    r.cx = static_cast<std::uint16_t>(micros >> 16);
    r.dx = static_cast<std::uint16_t>(micros);
    Interrupt(0x15, r);
}

static void LoadTimerTwo(std::uint16_t divisor)
{
    // B6h selects channel 2 as a square wave and expects the divisor's low byte before its high
    // byte.
    PortOut(0x43, 0xB6);
    PortOut(0x42, static_cast<std::uint8_t>(divisor));
    PortOut(0x42, static_cast<std::uint8_t>(divisor >> 8));
}

void ToneOn(int hz)
{
    const long frequency = hz & 0xFFFF;
    // 0 loads divisor 0, which the timer counts as 65536.
    const std::uint16_t divisor = frequency == 0 ? 0 : static_cast<std::uint16_t>(timerClockHz / frequency);
    LoadTimerTwo(divisor);
    PortOut(0x61, static_cast<std::uint8_t>(PortIn(0x61) | 0x03));
}

void ToneOff()
{
    // Clearing bit 1 cuts off the speaker; bit 0 keeps the channel counting.
    PortOut(0x61, static_cast<std::uint8_t>((PortIn(0x61) & 0xFD) | 0x01));
    LoadTimerTwo(0);
}
