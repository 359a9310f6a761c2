// The BIOS tick count, driven by the host's clock, and timer channel 2 with the
// speaker gate: the host hears a tone whenever both gate bits of port 61h are set.
#include "machine/machine.h"
#include "machine/machine_internal.h"

constexpr std::int64_t microsPerSecond = 1000000;
constexpr std::int64_t tickDivisor = 65536;

// Ticks since the virtual midnight; 128 bits so long uptimes cannot overflow.
static std::int64_t TicksAt(std::int64_t micros)
{
    const __int128 elapsed = micros - machine.midnightMicros;
    return static_cast<std::int64_t>(elapsed * timerHz / (tickDivisor * microsPerSecond));
}

void PowerOnTimer()
{
    Backend& backend = CurrentBackend();
    const HostDateTime time = backend.LocalTime();
    const std::int64_t sinceMidnight =
        ((time.hour * 60LL + time.minute) * 60 + time.second) * microsPerSecond + time.hundredths * 10000LL;
    machine.midnightMicros = backend.Microseconds() - sinceMidnight;
    machine.ticksSeen = TicksAt(backend.Microseconds());
    PokeWord(biosDataSegment, bdaTickCount, static_cast<std::uint16_t>(machine.ticksSeen));
    PokeWord(biosDataSegment, bdaTickCount + 2, static_cast<std::uint16_t>(machine.ticksSeen >> 16));
    PokeByte(biosDataSegment, bdaMidnightFlag, 0);
}

bool CatchUpTicks()
{
    machine.caughtUpAt = CurrentBackend().Microseconds();
    const std::int64_t now = TicksAt(machine.caughtUpAt);
    if (now <= machine.ticksSeen)
        return false;
    // Added to what 0040:006C holds, as the timer interrupt would, so a program that
    // set the count keeps counting from its own value.
    std::uint64_t count = PeekWord(biosDataSegment, bdaTickCount) |
                          static_cast<std::uint64_t>(PeekWord(biosDataSegment, bdaTickCount + 2)) << 16;
    count += static_cast<std::uint64_t>(now - machine.ticksSeen);
    if (count >= ticksPerDay) {
        count %= ticksPerDay;
        PokeByte(biosDataSegment, bdaMidnightFlag, 1);
    }
    machine.ticksSeen = now;
    PokeWord(biosDataSegment, bdaTickCount, static_cast<std::uint16_t>(count));
    PokeWord(biosDataSegment, bdaTickCount + 2, static_cast<std::uint16_t>(count >> 16));
    return true;
}

std::int64_t NextTickMicros()
{
    const __int128 next = static_cast<__int128>(machine.ticksSeen + 1) * tickDivisor * microsPerSecond;
    // Rounded up, so the host clock at that moment really shows the next tick.
    return machine.midnightMicros + static_cast<std::int64_t>((next + timerHz - 1) / timerHz);
}

// ---- Ports ----

static void UpdateSpeaker()
{
    const bool sounding = (machine.port61 & 0x03) == 0x03;
    unsigned hz = 0;
    if (sounding)
        hz = static_cast<unsigned>(timerHz / (machine.channel2Divisor == 0 ? 65536 : machine.channel2Divisor));
    if (hz == machine.toneHz)
        return;
    machine.toneHz = hz;
    CurrentBackend().Tone(hz);
}

static void LoadDivisor(std::uint16_t divisor)
{
    machine.channel2Divisor = divisor;
    UpdateSpeaker();
}

std::uint8_t PortIn(std::uint16_t port)
{
    if (port == 0x61)
        return machine.port61;
    return 0xFF;
}

void PortOut(std::uint16_t port, std::uint8_t value)
{
    switch (port) {
    case 0x43: {
        const int channel = value >> 6;
        const int access = (value >> 4) & 3;
        if (channel == 2 && access != 0)   // access 0 latches the count: nothing to hear
        {
            machine.channel2Access = static_cast<std::uint8_t>(access);
            machine.channel2HighNext = false;
        }
        break;
    }
    case 0x42:
        if (machine.channel2Access == 1)
            LoadDivisor(value);
        else if (machine.channel2Access == 2)
            LoadDivisor(HighLow(value, 0));
        else if (!machine.channel2HighNext) {
            machine.channel2Low = value;
            machine.channel2HighNext = true;
        } else {
            machine.channel2HighNext = false;
            LoadDivisor(HighLow(value, machine.channel2Low));
        }
        break;
    case 0x61:
        machine.port61 = value;
        UpdateSpeaker();
        break;
    default: break;
    }
}
