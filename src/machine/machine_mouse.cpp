// The mouse driver: interrupt 33h functions 0000h to 0004h on a 640 x 200 virtual
// screen, so that a text cell is 8 x 8 pixels and a shift by 3 gives cells.
#include "machine/machine.h"
#include "machine/machine_internal.h"

constexpr int virtualWidth = 640;
constexpr int virtualHeight = 200;
constexpr int cellPixels = 8;

static int Clamp(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

static void CentrePointer()
{
    machine.mouseX = virtualWidth / 2;
    machine.mouseY = virtualHeight / 2;
    machine.pointerCounter = -1;
}

void PowerOnMouse()
{
    machine.mousePresent = CurrentBackend().HasMouse();
    machine.mouseButtons = 0;
    CentrePointer();
}

void TakeMouseEvent(const HostEvent& event)
{
    if (!machine.mousePresent)
        return;
    machine.mouseX = (Clamp(event.column, 1, pageColumns) - 1) * cellPixels;
    machine.mouseY = (Clamp(event.row, 1, pageRows) - 1) * cellPixels;
    machine.mouseButtons = event.buttons & 7;
}

// Without a mouse the driver answers the reset with "not present", and status
// reports no button down at the last place the pointer was put.
void MouseInterrupt(Registers& r)
{
    switch (r.ax) {
    case 0x0000:
        CentrePointer();
        r.ax = machine.mousePresent ? 0xFFFF : 0x0000;
        r.bx = machine.mousePresent ? 2 : 0;
        break;
    case 0x0001:
        if (machine.pointerCounter < 0)
            ++machine.pointerCounter;
        break;
    case 0x0002: --machine.pointerCounter; break;
    case 0x0003:
        r.bx = machine.mousePresent ? machine.mouseButtons : 0;
        r.cx = static_cast<std::uint16_t>(machine.mouseX);
        r.dx = static_cast<std::uint16_t>(machine.mouseY);
        break;
    case 0x0004:
        // The registers are signed to the driver: a position left of or above the
        // screen lands on its edge.
        machine.mouseX = Clamp(static_cast<std::int16_t>(r.cx), 0, virtualWidth - 1);
        machine.mouseY = Clamp(static_cast<std::int16_t>(r.dx), 0, virtualHeight - 1);
        break;
    default: break;
    }
}
