#include "console/mouse_driver.h"

#include "console/console_state.h"
#include "machine/machine.h"

void ChooseMouseShift(std::uint8_t modeByte)
{
    switch (modeByte) {
    case 0x00:
    case 0x01:
    case 0x0D:
    case 0x13:
        console.mouseShiftColumns = 4;
        console.mouseShiftRows = 3;
        break;
    case 0x02:
    case 0x03:
    case 0x07:
    case 0x0E:
        console.mouseShiftColumns = 3;
        console.mouseShiftRows = 3;
        break;
    case 0x0F:
    case 0x10:
    case 0x11:
    case 0x12:
        console.mouseShiftColumns = 3;
        console.mouseShiftRows = 4;
        break;
    default: break;
    }
}

static void MouseCall(Registers& r)
{
    Interrupt(0x33, r);
}

void ResetMouseDriver()
{
    Registers r;
    r.ax = 0x0000;
    MouseCall(r);
    console.mousePresent = r.ax != 0;
    console.buttonCount = r.bx;
}

void ShowDriverPointer()
{
    Registers r;
    r.ax = 0x0001;
    MouseCall(r);
}

void ReadMouse(std::int16_t& col, std::int16_t& row, std::int16_t& buttons)
{
    Registers r;
    r.ax = 0x0003;
    r.bx = 0;
    MouseCall(r);
    col = static_cast<std::int16_t>((r.cx >> console.mouseShiftColumns) + 1);
    row = static_cast<std::int16_t>((r.dx >> console.mouseShiftRows) + 1);
    buttons = static_cast<std::int16_t>(r.bx);
}

void PlaceMouse(int col, int row)
{
    // Column or row 0 gives a negative pixel position, which the driver clamps to
    // the top-left corner.
    Registers r;
    r.ax = 0x0004;
    r.cx = static_cast<std::uint16_t>((col - 1) * (1 << console.mouseShiftColumns));
    r.dx = static_cast<std::uint16_t>((row - 1) * (1 << console.mouseShiftRows));
    MouseCall(r);
}

void TakeOverMouse()
{
    if (console.mousePresent) {
        Registers r;
        r.ax = 0x0002;
        MouseCall(r);
    }
    console.mouseWanted = false;
    console.mousePresent = false;
    console.buttonCount = 0;
}
