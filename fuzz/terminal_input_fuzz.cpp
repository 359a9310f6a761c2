// Arbitrary bytes into the terminal input decoder, in chunks of arbitrary size with
// the escape wait running out at arbitrary points: it must never crash, every key
// must be a word a BIOS could file, every mouse cell must lie inside the page
// wherever the page stands in the terminal, and once the wait has run out after
// the last byte nothing may be left pending.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hosts/terminal_input.h"
#include "machine/bios_keys.h"

static bool IsGreyScan(std::uint8_t scan)
{
    constexpr std::uint8_t greyScans[] = {0x47, 0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53,
                                          0x73, 0x74, 0x75, 0x76, 0x77, 0x84, 0x8D, 0x91, 0x92, 0x93};
    for (std::uint8_t s : greyScans)
        if (s == scan)
            return true;
    return false;
}

static void Check(const HostEvent& event)
{
    if (event.kind == HostEventKind::mouse) {
        if (event.column < 1 || event.column > pageColumns || event.row < 1 || event.row > pageRows ||
            (event.buttons & ~7) != 0)
            std::abort();
        return;
    }
    const std::uint8_t scan = static_cast<std::uint8_t>(event.keyWord >> 8);
    const std::uint8_t character = static_cast<std::uint8_t>(event.keyWord);
    if (character == 0) {
        if (scan == 0)
            std::abort();   // only Ctrl-Break files 0000h, and no terminal sends it
    } else if (character == 0xE0) {
        if (scan != 0 && !IsGreyScan(scan))
            std::abort();
    } else if (event.keyWord != BiosKeyForCharacter(character)) {
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TerminalInput input;
    input = TerminalInput{};
    // The page where it stands in the terminal: all of it, at 24 rows, or centred.
    const std::size_t placement = size % 3;
    input.pageTop = placement == 1 ? -1 : placement == 2 ? 7 : 0;
    input.pageLeft = placement == 2 ? 20 : 0;
    std::size_t at = 0;
    while (at < size) {
        // Each chunk: one control byte (length and whether the wait runs out), then bytes.
        const std::uint8_t control = data[at++];
        std::size_t length = control & 0x3F;
        if (length > size - at)
            length = size - at;
        const int room = TerminalInputRoom(input);
        if (length > static_cast<std::size_t>(room))
            length = static_cast<std::size_t>(room);
        FeedTerminalInput(input, data + at, static_cast<int>(length));
        at += length;
        const bool waitedOut = (control & 0x40) != 0;
        HostEvent event;
        int budget = (control & 0x80) != 0 ? 1 : terminalInputCapacity + 1;
        while (budget-- > 0) {
            const TerminalDecode result = NextTerminalEvent(input, waitedOut, event);
            if (result != TerminalDecode::event)
                break;
            Check(event);
        }
        if (input.count < 0 || input.count > terminalInputCapacity)
            std::abort();
    }
    HostEvent event;
    for (int i = 0; i <= terminalInputCapacity; ++i) {
        if (NextTerminalEvent(input, true, event) != TerminalDecode::event)
            break;
        Check(event);
    }
    if (input.count != 0)
        std::abort();
    return 0;
}
